/*
 * Turns the export options of the command line into one CsvExportRequest and has ExportCsv carry
 * it out. The unit names are looked up before the export starts, so a wrong one is refused with
 * nothing written. The termination signals are held only around the export itself.
 */
#include "ExportCommand.h"

#include <QCoreApplication>

#include "StopSignals.h"
#include "core/CommandLine.h"
#include "core/CommandStart.h"
#include "db/WindDatabase.h"
#include "export/CsvExport.h"

int RunExportCommand(const CommandLineInfo& info, int& argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (!StartCommand(info))
        return 1;

    const CsvExportOptions& options = info.exportCsv;
    CsvExportRequest request;
    request.file = options.file;
    request.stations = options.stations;
    request.from = options.from;
    request.to = options.to;
    request.spreadsheetSafe = options.spreadsheetSafe;
    request.utc = options.utc;
    // An empty option leaves the request's own default unit in place; only a name that was given
    // is looked up.
    if (!options.speedUnit.isEmpty()) {
        const std::optional<SpeedUnit> unit = SpeedUnitNamed(options.speedUnit);
        if (!unit)
            return RefuseCommand(
                QStringLiteral("zephyrix: option '--units' needs kts, m/s, km/h, mph or Beaufort, not '%1'")
                    .arg(options.speedUnit));
        request.speedUnit = *unit;
    }
    if (!options.temperatureUnit.isEmpty()) {
        const std::optional<TemperatureUnit> unit = TemperatureUnitNamed(options.temperatureUnit);
        if (!unit)
            return RefuseCommand(QStringLiteral("zephyrix: option '--temperature' needs C or F, not '%1'")
                                     .arg(options.temperatureUnit));
        request.temperatureUnit = *unit;
    }
    request.database = options.database.isEmpty() ? StoredDatabasePath() : options.database;

    // A termination signal stops the export, which then removes the file it wrote beside its place.
    const StopSignals stopSignals;
    request.stop = &StopSignals::Stop();
    const CsvExportResult result = ExportCsv(request);
    // Comes before the result is looked at, so that an interrupted export ends the process by its
    // signal instead of reporting an error with exit code 1.
    StopSignals::EndBySignal();
    if (!result.written)
        return RefuseCommand(result.error);
    return 0;
}
