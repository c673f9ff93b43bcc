#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

#include "app/Automation.h"
#include "core/CommandLine.h"
#include "app/WindApp.h"

int main(int argc, char** argv)
{
    // Help and version answer before the application object exists, so they need no display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineInfo info = ParseCommandLine(arguments);
    if (info.help || info.version) {
        std::fputs(qUtf8Printable(info.help ? CommandLineHelp() : VersionText()), stdout);
        return 0;
    }
    // A client of the running program needs neither a display nor a window.
    if (!info.windGraphFile.isEmpty() && info.error.isEmpty()) {
        QCoreApplication client(argc, argv);
        return RequestWindGraph(info.windGraphFile);
    }

    CWindApp app(argc, argv);
    return app.Run();
}
