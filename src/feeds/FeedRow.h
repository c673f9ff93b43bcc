#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/Instant.h"

// The forms of observation files that a source may give: the observations page with one stamp
// ("table"), and the public multi-station files whose every row has its own time in UTC.
enum class FeedFormat { Table, Ndbc, Metar, SwissMetNet };

// "table", "ndbc", "metar", "swissmetnet"; none for another name.
std::optional<FeedFormat> FeedFormatNamed(const QString& name);
QString FeedFormatName(FeedFormat format);

// One station's observation as a source gives it, in the units the record keeps.
struct FeedRow {
    QString station;
    Instant at = 0;
    std::optional<double> airTemp; // degrees C
    std::optional<double> windSpeed; // knots, unrounded
    std::optional<double> windGust; // knots; none when the file reports no gust (which is not 0)
    std::optional<double> windDirDeg; // degrees true as the file gives them; none for VRB or missing
    std::optional<double> latitude; // degrees north, where the format gives positions
    std::optional<double> longitude; // degrees east
    // The sixteen-point name of a feed that names directions only (the observations page); empty
    // otherwise, and where the name is none of the sixteen.
    QString directionName;
};

// What a file holds: its rows, or why it is not in its format ("it has no column wind_speed_kt"), the
// words that follow "The file at <address> is not in the <format> format: ".
struct FeedRows {
    std::vector<FeedRow> rows;
    QString error;
};

// The rows of a file of a per-row format (not Table), from its unpacked bytes, its columns found by the
// names of its header whatever their order; a required column missing, or no header, is an error.
FeedRows ReadFeedRows(FeedFormat format, const QByteArray& body);

// The nearest of the sixteen points to degrees true, as WindDirection names them ("N", "NNE", ...): each
// point takes the 22.5 degrees centred on it, a boundary going to the point clockwise of it (11.25 is
// NNE), any number of turns either way.
QString DirectionOfDegrees(double degrees);
// Whether name is one of the sixteen points, written exactly as WindDirection names it.
bool IsDirectionPoint(QStringView name);
