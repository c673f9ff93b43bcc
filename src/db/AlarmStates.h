#pragma once

#include <vector>

#include "analysis/AlarmWatch.h"

class CDaoDatabase;

// The wind alarms' states kept in the database beside the observations they come from, so that whoever
// records next, after a restart too, goes on from them, and a window that does not record can mark its
// rows. Table AlarmState (Rule, Station, InAlarm, LastRaised, LastRaisedUtc, RunFromUtc, RunLastUtc), made
// by the first write: LastRaised is the last alarm's local time on this computer, for other programs, and
// LastRaisedUtc its instant, which the repeat limit is measured by; RunFromUtc and RunLastUtc the instants
// of a held rule's run, so that a restart goes on with it. The first write to a table of earlier versions
// adds the columns it lacks; earlier versions read the table as before and drop a row of a run alone.

// Every state kept; none while the table is not there. Throws CDaoException when the file cannot be read.
std::vector<AlarmState> ReadAlarmStates(CDaoDatabase& db);
// Brings the states kept from kept, as the database holds them, to states, in one transaction: only the
// rows that changed are written, and those of states no longer there deleted, so that a page that moves a
// few of many states costs a few rows. Throws CDaoException when it cannot.
void WriteAlarmStates(
    CDaoDatabase& db, const std::vector<AlarmState>& kept, const std::vector<AlarmState>& states);
