#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include <QDate>
#include <QString>
#include <QStringList>

#include "analysis/Units.h"

// What to take out of a database into a CSV file.
struct CsvExportRequest {
    QString database; // the database file, opened read-only
    QString file; // the file to write; "-" is standard output
    QStringList stations; // names exactly as stored; empty: every station
    std::optional<QDate>
        from; // first local day, from its midnight's instant; none: from the first observation
    std::optional<QDate> to; // last local day, inclusive; none: up to the last observation
    SpeedUnit speedUnit = SpeedUnit::Knots;
    TemperatureUnit temperatureUnit = TemperatureUnit::Celsius;
    // When it turns true the export stops as a cancel by the progress callback does, without the count
    // that the callback needs; none: only the callback stops it.
    const std::atomic<bool>* stop = nullptr;
    // Text fields that a spreadsheet would run as a formula start with an apostrophe; otherwise every
    // text is written exactly as stored.
    bool spreadsheetSafe = false;
    // Times as instants in UTC, ISO 8601 with a Z ("2026-10-25T01:05:00Z") under "Time (UTC)"; otherwise
    // each time is the local time that the file holds for it.
    bool utc = false;
};

struct CsvExportResult {
    bool written = false; // the whole file is in place
    bool cancelled = false; // stopped by the progress callback; no file is left
    long long rows = 0; // observations written
    QString error; // one line saying why nothing was written; empty when written or cancelled
};

// Told of the rows written so far and the rows the export will write, from the thread that exports; a
// false answer stops the export. With a callback the rows are counted before the first is written.
using CsvExportProgress = std::function<bool(long long written, long long total)>;

// Writes the observations the request names, ordered by station as the station list orders names, then
// by instant (by local time in a file of earlier versions, read as they read it). The file is written beside
// its place and renamed into it, so that a failure or a cancel leaves no file and an existing file as it was
// (COutputFile). Safe to run on any thread, while another connection records into the same database.
CsvExportResult ExportCsv(const CsvExportRequest& request, const CsvExportProgress& progress = {});

// The station names of a database in the order of the export, for a choice of stations; nothing, with the
// reason in error, when the file cannot be read or is not an observations database.
std::optional<QStringList> ExportableStations(const QString& database, QString* error);
