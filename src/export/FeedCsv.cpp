/*
 * Turns feed rows into one CSV text in memory: pointers to the rows are sorted by station rank and
 * then by time, and each row is formatted in that order. The caller's rows are neither copied nor
 * moved.
 */
#include "FeedCsv.h"

#include <algorithm>
#include <optional>
#include <string>

#include <QHash>
#include <QStringList>

#include "CsvFields.h"
#include "analysis/StationOrder.h"

namespace {
void AppendNumber(QByteArray& line, const std::optional<double>& value)
{
    // The comma is written even without a value, so a missing number leaves an empty field and the
    // later columns keep their places.
    line += ',';
    if (value) {
        char text[MaxNumberChars];
        line.append(text, WriteShortestNumber(text, *value) - text);
    }
}
} // namespace

QByteArray FeedRowsCsv(const std::vector<FeedRow>& rows)
{
    QStringList names;
    for (const FeedRow& row : rows)
        names << row.station;
    names.removeDuplicates();
    // Names are put in station order once and replaced by their index, so the row sort below
    // compares integers.
    QHash<QString, int> rank;
    const QStringList sorted = SortStationNames(names);
    for (int i = 0; i < sorted.size(); ++i)
        rank.insert(sorted[i], i);
    std::vector<const FeedRow*> ordered;
    ordered.reserve(rows.size());
    for (const FeedRow& row : rows)
        ordered.push_back(&row);
    // Rows with the same station and instant compare as equal; the stable sort keeps them in the
    // order they came.
    std::stable_sort(ordered.begin(), ordered.end(), [&rank](const FeedRow* a, const FeedRow* b) {
        const int ra = rank.value(a->station);
        const int rb = rank.value(b->station);
        return ra != rb ? ra < rb : a->at < b->at;
    });

    QByteArray csv("Station,Time (UTC),Wind Direction,Wind Direction (deg),Wind Speed (kts),Wind Gust (kts),"
                   "Temperature (C)\r\n");
    for (const FeedRow* row : ordered) {
        QByteArray line = QByteArray::fromStdString(CsvField(row->station.toStdString()));
        line += ',' + FormatUtcIso(row->at).toLatin1() + ',';
        if (row->windDirDeg)
            line += DirectionOfDegrees(*row->windDirDeg).toLatin1();
        else
            line += row->directionName.toLatin1();
        AppendNumber(line, row->windDirDeg);
        AppendNumber(line, row->windSpeed);
        AppendNumber(line, row->windGust);
        AppendNumber(line, row->airTemp);
        csv += line + "\r\n";
    }
    return csv;
}
