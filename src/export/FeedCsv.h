#pragma once

#include <vector>

#include <QByteArray>

#include "feeds/FeedRow.h"

// What a source would record, as CSV in the export's conventions (UTF-8, CRLF, quoting where a field needs
// it, the shortest number forms): the header "Station,Time (UTC),Wind Direction,Wind Direction (deg),Wind
// Speed (kts),Wind Gust (kts),Temperature (C)", then a line for each row, by station in the export's
// order, then by time; the time in UTC as 2026-12-22T14:50:00Z, the sixteen-point name of the degrees (or
// the name a feed without degrees gives), the degrees as the file gives them, empty fields where a value
// is missing.
QByteArray FeedRowsCsv(const std::vector<FeedRow>& rows);
