#include <cstdio>

#include <QStringList>

#include "app/CommandLine.h"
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

    CWindApp app(argc, argv);
    return app.Run();
}
