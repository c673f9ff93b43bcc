#pragma once

#include <vector>

#include "analysis/AlarmWatch.h"

class CDaoDatabase;

// The wind alarms' states kept in the database beside the observations they come from, so that whoever
// records next, after a restart too, goes on from them, and a window that does not record can mark its
// rows. Table AlarmState (Rule, Station, InAlarm, LastRaised, LastRaisedUtc), made by the first write:
// LastRaised is the last alarm's local time on this computer, for other programs, and LastRaisedUtc its
// instant, which the repeat limit is measured by; the first write to a table of earlier versions adds it.

// Every state kept; none while the table is not there. Throws CDaoException when the file cannot be read.
std::vector<AlarmState> ReadAlarmStates(CDaoDatabase& db);
// Brings the states kept from kept, as the database holds them, to states, in one transaction: only the
// rows that changed are written, and those of states no longer there deleted, so that a page that moves a
// few of many states costs a few rows. Throws CDaoException when it cannot.
void WriteAlarmStates(
    CDaoDatabase& db, const std::vector<AlarmState>& kept, const std::vector<AlarmState>& states);
