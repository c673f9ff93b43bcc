#pragma once

#include <vector>

#include "analysis/AlarmWatch.h"

class CDaoDatabase;

// The wind alarms' states kept in the database beside the observations they come from, so that whoever
// records next, after a restart too, goes on from them, and a window that does not record can mark its
// rows. Table AlarmState (Rule, Station, InAlarm, LastRaised), made by the first write.

// Every state kept; none while the table is not there. Throws CDaoException when the file cannot be read.
std::vector<AlarmState> ReadAlarmStates(CDaoDatabase& db);
// Replaces the states kept with these, in one transaction. Throws CDaoException when it cannot.
void WriteAlarmStates(CDaoDatabase& db, const std::vector<AlarmState>& states);
