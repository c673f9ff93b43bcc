#pragma once

#include "settings/GraphSeries.h"

class CDaoDatabase;
class CWindDatabase;

// What one load of a series came to.
struct SeriesLoad {
    // The series holds what this load read: its earlier points are gone.
    bool reset = false;
    // A database error, traced, ended the load.
    bool failed = false;
};

// Loads the series' reading for the calendar day of day, latest first. Without a database the series keeps
// what it had; a database error keeps the points loaded so far, with a trace.
void LoadSeriesDay(CWindDatabase& data, GraphSeries& series, const DateTime& day);
// The same over the days calendar days that end with the day of lastDay, in one query on the station's
// index; fewer than one day loads one.
void LoadSeriesDays(CWindDatabase& data, GraphSeries& series, const DateTime& lastDay, int days);
// The same on a connection of the caller's, on any thread.
SeriesLoad LoadSeriesDays(CDaoDatabase& db, GraphSeries& series, const DateTime& lastDay, int days);
