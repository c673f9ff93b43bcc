/*
 * Reads one feed address on trial and prints the rows it gives as CSV. The options are checked
 * before the fetch, so a wrong format, zone or combination of them is refused without one. The
 * source is put together from the command line alone, TestSource fetches it with the stop flag at
 * hand, and FeedRowsCsv turns the rows into text.
 */
#include "TestSourceCommand.h"

#include <cstdio>

#include <QCoreApplication>

#include "StopSignals.h"
#include "core/CommandLine.h"
#include "core/CommandStart.h"
#include "core/Instant.h"
#include "export/FeedCsv.h"
#include "feeds/FeedRow.h"
#include "poll/SourceTest.h"

int RunTestSourceCommand(const CommandLineInfo& info, int& argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (!StartCommand(info))
        return 1;

    const TestSourceOptions& options = info.testSource;
    const std::optional<FeedFormat> format = FeedFormatNamed(options.format);
    if (!format)
        return RefuseCommand(QStringLiteral(
            "zephyrix: option '--test-source' needs --format table, ndbc, metar or swissmetnet"));
    SourceSettings source;
    source.format = *format;
    source.address = options.address;
    if (!options.zone.isEmpty()) {
        // The other formats give their times in UTC.
        if (source.format != FeedFormat::Table)
            return RefuseCommand(QStringLiteral("zephyrix: option '--zone' goes with --format table"));
        if (!TimeZoneRules::Named(options.zone).IsValid())
            return RefuseCommand(
                QStringLiteral("zephyrix: option '--zone' needs a time zone the system knows, not '%1'")
                    .arg(options.zone));
        source.zone = options.zone;
    }
    // Without station names the filter stays at its default.
    if (!options.stations.isEmpty()) {
        source.filter.kind = FeedFilter::Kind::Names;
        source.filter.names = options.stations;
    }

    // A termination signal ends the fetch, and the process by the signal, with nothing written.
    const StopSignals stopSignals;
    const SourceTestResult result = TestSource(source, &StopSignals::Stop());
    StopSignals::EndBySignal();
    if (!result.error.isEmpty())
        return RefuseCommand(QStringLiteral("zephyrix: ") + result.error);
    const QByteArray csv = FeedRowsCsv(result.rows);
    // The flush is checked as well as the write, because the text may still lie in the stream's
    // buffer, and a full disk or a closed pipe then shows only here.
    if (std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout) != size_t(csv.size())
        || std::fflush(stdout) != 0)
        return RefuseCommand(QStringLiteral("zephyrix: standard output could not be written"));
    return 0;
}
