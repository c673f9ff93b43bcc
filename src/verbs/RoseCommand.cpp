#include "RoseCommand.h"

#include <cstring>

#include <QGuiApplication>

#include "rose/RoseCount.h"
#include "rose/RoseFile.h"
#include "core/CommandLine.h"
#include "core/CommandStart.h"
#include "core/Trace.h"
#include "db/WindDatabase.h"

namespace {
// A script reads stderr as the verb's one line: what Qt says about its platform goes to the trace. The
// trace's own messages are written by the trace already.
void QtToTrace(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::strcmp(context.category, lcTrace().categoryName()) == 0)
        return;
    Trace("Qt: %s", qUtf8Printable(message));
}
} // namespace

int RunWindRoseCommand(const CommandLineInfo& info, int& argc, char** argv)
{
    // The picture's text needs fonts, which only a platform gives; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QtToTrace);
    QGuiApplication application(argc, argv);
    if (!StartCommand(info))
        return 1;

    const WindRoseOptions& options = info.windRose;
    WindRoseRequest request;
    request.database = options.database.isEmpty() ? StoredDatabasePath() : options.database;
    request.station = options.station;
    if (options.from)
        request.from = options.from->startOfDay();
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
