/*
 * Runs the CSV export as a console command: it turns the parsed options into an export request,
 * runs it on the calling thread and answers with the process's exit code, 0 for a written file and
 * 1 for a refusal. Options are checked before the export starts, so a bad unit name costs no
 * database access.
 */
#include "ExportCommand.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include "CsvExport.h"
#include "core/CommandLine.h"
#include "core/Trace.h"
#include "db/WindDatabase.h"
#include "res/Strings.h"
#include "settings/AppSettings.h"

namespace {
int Refuse(const QString& line)
{
    // Standard error, because standard output may be carrying the CSV itself when the file is "-".
    std::fputs(qUtf8Printable(line + u'\n'), stderr);
    return 1;
}

// The database the settings name, found as the recorder finds it.
QString SettingsDatabase()
{
    // A default-constructed QSettings finds its store by the organization and application names,
    // so both must be set on QCoreApplication before this runs.
    QSettings store;
    AppSettings settings;
    LoadSettings(settings, store);
    const QString& path = settings.Database;
    return QDir::isRelativePath(path) ? QDir(UserDataFolder()).filePath(path) : path;
}
} // namespace

int RunExportCommand(const CommandLineInfo& info, int& argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brackenfold"));
    QCoreApplication::setApplicationName(LoadString(AFX_IDS_APP_TITLE));
    const QString traceFile = info.TraceFile();
    if (!traceFile.isEmpty() && !TraceSink::SetFile(traceFile))
        return Refuse(QStringLiteral("zephyrix: cannot open the trace file '%1'").arg(traceFile));

    const CsvExportOptions& options = info.exportCsv;
    CsvExportRequest request;
    request.file = options.file;
    request.stations = options.stations;
    request.from = options.from;
    request.to = options.to;
    // An empty option keeps the request's default unit, knots here and Celsius below.
    if (!options.speedUnit.isEmpty()) {
        const std::optional<SpeedUnit> unit = SpeedUnitNamed(options.speedUnit);
        if (!unit)
            return Refuse(
                QStringLiteral("zephyrix: option '--units' needs kts, m/s, km/h, mph or Beaufort, not '%1'")
                    .arg(options.speedUnit));
        request.speedUnit = *unit;
    }
    if (!options.temperatureUnit.isEmpty()) {
        const std::optional<TemperatureUnit> unit = TemperatureUnitNamed(options.temperatureUnit);
        if (!unit)
            return Refuse(QStringLiteral("zephyrix: option '--temperature' needs C or F, not '%1'")
                              .arg(options.temperatureUnit));
        request.temperatureUnit = *unit;
    }
    request.database = options.database.isEmpty() ? SettingsDatabase() : options.database;

    // Without a progress callback or a stop flag nothing can cancel this export, so a result that
    // is not written carries its reason in error.
    const CsvExportResult result = ExportCsv(request);
    if (!result.written)
        return Refuse(result.error);
    return 0;
}
