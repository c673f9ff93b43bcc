#pragma once

#include <optional>

#include <QDate>
#include <QString>
#include <QStringList>

// --export-csv FILE and the options that go with it.
struct CsvExportOptions {
    bool requested = false;
    QString file; // "-" is standard output
    QStringList stations; // --station, as many as given; none: every station
    std::optional<QDate> from;
    std::optional<QDate> to;
    QString speedUnit; // --units as given; empty: knots
    QString temperatureUnit; // --temperature as given; empty: C
    bool spreadsheetSafe = false; // --spreadsheet-safe: no text field that a spreadsheet runs as a formula
    bool utc = false; // --utc: times as instants in UTC, ISO 8601 with a Z
    QString database; // --database; empty: the Database setting
};

// --purge-before DAY and the options that go with it.
struct PurgeOptions {
    bool requested = false;
    QDate before; // the first day kept; invalid when the option's value is refused
    bool yes = false; // --yes: delete without asking, as a script must
    QString database; // --database; empty: the Database setting
};

// --wind-rose FILE and the options that go with it.
struct WindRoseOptions {
    bool requested = false;
    QString file; // ends in .csv, .png or .svg, in any case
    QString station; // --station, exactly once
    std::optional<QDate> from;
    std::optional<QDate> to;
    bool gusts = false; // --speed gust: counts the gusts instead of the mean speeds (--speed mean)
    QString database; // --database; empty: the Database setting
};

// --test-source ADDRESS and the options that go with it.
struct TestSourceOptions {
    bool requested = false;
    QString address;
    QString format; // --format as given: table, ndbc, metar or swissmetnet
    QString zone; // --zone, the time zone of a table page's stamps; empty: this computer's
    QStringList stations; // --station, as many as given; none: every station
};

// --serve and the options that go with it.
struct ServeOptions {
    bool requested = false;
    QString listen; // --listen ADDR:PORT as given; empty: 127.0.0.1:8766
    QString database; // --database PATH; empty: the database the settings name
};

struct CommandLineInfo {
    bool embedding = false; // -Embedding, /Embedding
    bool automation = false; // -Automation, /Automation, --automation
    bool help = false;
    bool version = false;
    bool record = false; // --record: the background recorder, without a window or a display
    QString traceFile;
    QString windGraphFile; // --get-wind-graph: ask the running program for its graph, then exit
    CsvExportOptions exportCsv; // write the record as CSV, without a window or a display, then exit
    PurgeOptions purge; // delete the old observations, without a window or a display, then exit
    WindRoseOptions windRose; // write one station's wind rose, without a window or a display, then exit
    TestSourceOptions testSource; // write what a source would record, without a display, then exit
    ServeOptions serve; // serve the web view of a record that another process writes, until a signal
    QString error; // why the command line is refused; empty when it is accepted

    // Started by an automation client: no document and no window.
    bool RunAutomated() const { return embedding || automation; }
    // --trace, else the ZEPHYRIX_TRACE variable; empty when neither names a file.
    QString TraceFile() const;
};

// The arguments without the program name.
CommandLineInfo ParseCommandLine(const QStringList& arguments);
// What a refused command line prints on stderr: why, and where to look; for the export, the purge, the
// wind rose and the source's test, whose callers are mostly scripts, the one line of why.
QString CommandLineRefusal(const CommandLineInfo& info);
QString CommandLineHelp();
// The program's version, "1.0": what --version prints after the name and the fetch's User-Agent names.
QString ProgramVersion();
QString VersionText();
