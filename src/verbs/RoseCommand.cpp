/*
 * Counts a station's observations into a wind rose and writes it, with a title made from the same
 * request, to the file the command line names.
 */
#include "RoseCommand.h"

#include <QGuiApplication>

#include "rose/RoseCount.h"
#include "rose/RoseFile.h"
#include "core/CommandLine.h"
#include "core/CommandStart.h"
#include "core/Trace.h"
#include "db/WindDatabase.h"

int RunWindRoseCommand(const CommandLineInfo& info, int& argc, char** argv)
{
    // The picture's text needs fonts, which only a platform gives; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TraceSink::TakeQtMessages();
    QGuiApplication application(argc, argv);
    if (!StartCommand(info))
        return 1;

    const WindRoseOptions& options = info.windRose;
    WindRoseRequest request;
    request.database = options.database.isEmpty() ? StoredDatabasePath() : options.database;
    request.station = options.station;
    if (options.from)
        request.from = options.from->startOfDay();
    // The end is the start of the following day, so that the last day counts whole: a last day on
    // the 31st ends the count as the 1st begins.
    if (options.to)
        request.until = options.to->addDays(1).startOfDay();
    request.gusts = options.gusts;
    const WindRoseCount count = CountWindRose(request);
    if (!count.rose)
        return RefuseCommand(count.error);
    const QString title = RoseTitle(request);
    QString error;
    if (!WriteWindRoseFile(options.file, *count.rose, title, &error))
        return RefuseCommand(error);
    return 0;
}
