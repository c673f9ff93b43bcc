/*
 * Gives a command-line verb its application identity and then its trace file, and sends refusals
 * out as one line on stderr.
 */
#include "CommandStart.h"

#include <cstdio>

#include <QCoreApplication>

#include "CommandLine.h"
#include "Trace.h"
#include "res/Strings.h"

bool StartCommand(const CommandLineInfo& info)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Brackenfold"));
    QCoreApplication::setApplicationName(LoadString(AFX_IDS_APP_TITLE));
    const QString traceFile = info.TraceFile();
    // Without a trace file name nothing is opened, so this step cannot refuse the run.
    if (!traceFile.isEmpty() && !TraceSink::SetFile(traceFile)) {
        RefuseCommand(QStringLiteral("zephyrix: cannot open the trace file '%1'").arg(traceFile));
        return false;
    }
    return true;
}

int RefuseCommand(const QString& line)
{
    std::fputs(qUtf8Printable(line + u'\n'), stderr);
    return 1;
}
