#pragma once

#include <QString>
#include <QStringList>

struct CommandLineInfo {
    bool embedding = false; // -Embedding, /Embedding
    bool automation = false; // -Automation, /Automation, --automation
    bool help = false;
    bool version = false;
    bool record = false; // --record: the background recorder, without a window or a display
    QString traceFile;
    QString windGraphFile; // --get-wind-graph: ask the running program for its graph, then exit
    QString error; // why the command line is refused; empty when it is accepted

    // Started by an automation client: no document and no window.
    bool RunAutomated() const { return embedding || automation; }
    // --trace, else the ZEPHYRIX_TRACE variable; empty when neither names a file.
    QString TraceFile() const;
};

// The arguments without the program name.
CommandLineInfo ParseCommandLine(const QStringList& arguments);
// What a refused command line prints on stderr: why, and where to look.
QString CommandLineRefusal(const CommandLineInfo& info);
QString CommandLineHelp();
QString VersionText();
