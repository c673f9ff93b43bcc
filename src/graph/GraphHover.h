#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "GraphDraw.h"

// What the pointer over the plot reads: the recorded time nearest to it and each series' value then.
struct GraphHover {
    DateTime time;
    int x = 0; // the time's pixel column
    QString text; // the time, then one line per series that recorded near it
};

// Names a wind direction by its identifier; empty when none is known.
using DirectionNamer = std::function<QString(int id)>;

// The read-out at pixel column x: the recorded time of any series' point nearest to x, and for each series
// its point nearest that time, unless that lies across a gap of its record or where its line breaks
// ("Tarifa Wind Speed 14.2kts", in the layout's units; directions by name, with their recorded degrees
// where known: "Tarifa Wind Direction SW 226°"). Nothing when the layout draws nothing or no
// series has a point.
std::optional<GraphHover> HoverAt(const GraphLayout& layout, const std::vector<GraphSeries>& series, int x,
    const DirectionNamer& directionName);
