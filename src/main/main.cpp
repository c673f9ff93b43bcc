#include <csignal>
#include <cstdio>

#include <QStringList>

#include "app/WindApp.h"
#include "core/CommandLine.h"
#include "core/Trace.h"
#include "recorder/RecorderApp.h"
#include "verbs/ExportCommand.h"
#include "verbs/PurgeCommand.h"
#include "verbs/RoseCommand.h"
#include "verbs/ServeCommand.h"
#include "verbs/TestSourceCommand.h"
#include "verbs/WindGraphCommand.h"

namespace {
// An X or Wayland server, or a platform the user chose.
bool HasDisplay()
{
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" }) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit (ulimit -f) fails with its error, which the program reports as it
    // does a full disk, instead of ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // The command line is read before the application object exists: a refusal, help, version and the
    // graph client need no display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineInfo info = ParseCommandLine(arguments);
    if (!info.error.isEmpty()) {
        std::fputs(qUtf8Printable(CommandLineRefusal(info)), stderr);
        return 1;
    }
    if (info.help || info.version) {
        std::fputs(qUtf8Printable(info.help ? CommandLineHelp() : VersionText()), stdout);
        return 0;
    }
    // The export reads the file and writes another: no display, no window.
    if (info.exportCsv.requested)
        return RunExportCommand(info, argc, argv);
    // The purge changes the file and nothing else: no display, no window.
    if (info.purge.requested)
        return RunPurgeCommand(info, argc, argv);
    // The wind rose draws on the offscreen platform: no display, no window.
    if (info.windRose.requested)
        return RunWindRoseCommand(info, argc, argv);
    // The source's test fetches once and writes what it read: no display, no window, no database.
    if (info.testSource.requested)
        return RunTestSourceCommand(info, argc, argv);
    // The web view of a record that another process writes: no display, no window, no recording.
    if (info.serve.requested)
        return RunServeCommand(info, argc, argv);
    // A client of the running program needs no window.
    if (!info.windGraphFile.isEmpty())
        return RunWindGraphCommand(info, argc, argv);

    // The background recorder links no widgets and needs no display: the web view's drawings go offscreen.
    if (info.record) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Its stderr says what each poll did, and nothing of the platform.
        TraceSink::TakeQtMessages();
        CRecorderApp recorder(argc, argv);
        return recorder.Run();
    }

    if (!HasDisplay()) {
        if (!info.RunAutomated()) {
            std::fputs(
                "No display to show the window on; to record without one, run zephyrix --record\n", stderr);
            return 1;
        }
        // An automation start shows nothing and only draws into files.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    CWindApp app(argc, argv);
    return app.Run();
}
