#include <cstdio>
#include <optional>
#include <utility>

#include <pthread.h>
#include <signal.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "LocalHttpServer.h"
#include "SampleFeed.h"
#include "feeds/FeedRow.h"

namespace {
// The exit status for a command line that can't be used; failing to listen gives 1 instead, so a
// script can tell the two apart.
constexpr int kUsageError = 2;

// Returns the exit status as well as printing, so that main can report and leave in one statement.
int Refuse(const QString& message)
{
    std::fprintf(stderr, "sample-feed: %s\nTry 'sample-feed --help'.\n", qUtf8Printable(message));
    return kUsageError;
}
} // namespace

int main(int argc, char* argv[])
{
    // Blocked before any thread starts, so that every thread leaves them to the sigwait below. A signal
    // ignored from the start stays ignored, as under nohup or in a shell's background job.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int stop : { SIGINT, SIGTERM, SIGHUP }) {
        // With a null new action, sigaction changes nothing and only reports the current one.
        struct sigaction current { };
        if (sigaction(stop, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&stopSignals, stop);
    }
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sample-feed"));

    const SampleFeedOptions defaults;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves made-up wind observations on 127.0.0.1 for trying out Zephyrix: the observations "
        "page, and the same stations in each public multi-station format."));
    const QCommandLineOption help(QStringList { QStringLiteral("h"), QStringLiteral("help") },
        QStringLiteral("Show these options and exit."));
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("Listen on this port (default %1; 0 takes a free one).").arg(SampleFeed::DefaultPort),
        QStringLiteral("N"), QString::number(SampleFeed::DefaultPort));
    const QCommandLineOption stations(QStringLiteral("stations"),
        QStringLiteral("Show the first N stations, 1 to %1 (default %2).")
            .arg(SampleFeed::MaxStations)
            .arg(defaults.stations),
        QStringLiteral("N"), QString::number(defaults.stations));
    const QCommandLineOption interval(QStringLiteral("interval"),
        QStringLiteral("Give the page a new stamp and readings every SECONDS (default %1).")
            .arg(defaults.intervalSeconds),
        QStringLiteral("SECONDS"), QString::number(defaults.intervalSeconds));
    const QCommandLineOption seed(QStringLiteral("seed"),
        QStringLiteral("Draw the readings from this seed (default %1).").arg(defaults.seed),
        QStringLiteral("N"), QString::number(defaults.seed));
    const QCommandLineOption zone(QStringLiteral("zone"),
        QStringLiteral(
            "Write the page's stamps as local times in this zone, by its tz database name (default: "
            "this computer's); the other formats give their times in UTC."),
        QStringLiteral("NAME"));
    const QCommandLineOption start(QStringLiteral("start"),
        QStringLiteral(
            "Start the feed's clock at this time, ISO 8601 (2026-10-25T00:30:00Z), and run it on from "
            "there (default: now)."),
        QStringLiteral("ISO-TIME"));
    const QCommandLineOption format(QStringLiteral("format"),
        QStringLiteral(
            "Announce the address of this format's file: table (%1, the default), ndbc (%2), metar (%3, "
            "and gzip-compressed at %3.gz) or swissmetnet (%4). Every format is served at once, each "
            "at its own address.")
            .arg(QString::fromLatin1(SampleFeed::PathOf(FeedFormat::Table)),
                QString::fromLatin1(SampleFeed::PathOf(FeedFormat::Ndbc)),
                QString::fromLatin1(SampleFeed::PathOf(FeedFormat::Metar)),
                QString::fromLatin1(SampleFeed::PathOf(FeedFormat::SwissMetNet))),
        QStringLiteral("NAME"), FeedFormatName(FeedFormat::Table));
    parser.addOptions({ help, port, stations, interval, seed, zone, start, format });

    // parse() returns false on a bad option where process() would exit by itself, so the message
    // and the exit status stay with Refuse().
    if (!parser.parse(QCoreApplication::arguments()))
        return Refuse(parser.errorText());
    // Tested ahead of the values, so "--help --port x" still prints the help.
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return Refuse(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    bool ok = false;
    // An option that isn't given yields its default text, so this conversion runs either way.
    // 65536 or -1 doesn't fit a quint16 and clears ok.
    const quint16 portNumber = parser.value(port).toUShort(&ok);
    if (!ok)
        return Refuse(
            QStringLiteral("--port takes a number from 0 to 65535, not '%1'").arg(parser.value(port)));
    SampleFeedOptions options;
    options.seed = parser.value(seed).toUInt(&ok);
    if (!ok)
        return Refuse(
            QStringLiteral("--seed takes a number from 0 to 4294967295, not '%1'").arg(parser.value(seed)));
    // Each pair ties an option to the field it fills, and the option's first name goes into the
    // message: "--stations abc" gives "--stations takes a whole number, not 'abc'". Only the
    // number's form is checked here; its range is left to Problem().
    for (const auto& [option, field] :
        { std::pair { &stations, &options.stations }, std::pair { &interval, &options.intervalSeconds } }) {
        *field = parser.value(*option).toInt(&ok);
        if (!ok)
            return Refuse(QStringLiteral("--%1 takes a whole number, not '%2'")
                              .arg(option->names().first(), parser.value(*option)));
    }
    options.zone = parser.value(zone);
    // Text that isn't ISO 8601 gives an invalid QDateTime, not an empty optional, so it stays
    // distinct from a start that wasn't given.
    if (parser.isSet(start))
        options.start = QDateTime::fromString(parser.value(start), Qt::ISODate);
    // Has to come before the feed is built, because the constructor brings values into range
    // without a word.
    if (const QString problem = SampleFeed::Problem(options); !problem.isEmpty())
        return Refuse(problem);
    // Affects only the address and wording printed below; the feed isn't told of it.
    const std::optional<FeedFormat> announced = FeedFormatNamed(parser.value(format));
    if (!announced)
        return Refuse(QStringLiteral("--format takes table, ndbc, metar or swissmetnet, not '%1'")
                          .arg(parser.value(format)));

    const SampleFeed feed(options);
    // The callback holds the feed by reference, so the feed must outlive the server. Declaring it
    // first ensures that, as locals are destroyed in reverse order.
    LocalHttpServer server([&feed](const HttpRequest& request) { return feed.Respond(request); }, portNumber);
    if (!server.IsListening()) {
        std::fprintf(stderr,
            "sample-feed: cannot listen on 127.0.0.1:%d; is another program using that port?\n",
            int(portNumber));
        return 1;
    }
    // The address is asked of the server because portNumber is still 0 when a free port was
    // requested.
    std::printf("Sample feed on %s (%d stations, new %s every %d s)\n",
        qUtf8Printable(server.Url(QString::fromLatin1(SampleFeed::PathOf(*announced)))), options.stations,
        *announced == FeedFormat::Table ? "stamp" : "readings", options.intervalSeconds);
    // Into a pipe or a file stdout is fully buffered, and without the flush the address would stay
    // unseen while the program waits.
    std::fflush(stdout);

    int signal = 0;
    // Takes the place of a Qt event loop, which is never started here. Since the signal is
    // accepted rather than left to kill the process, main returns normally and the server and feed
    // are destroyed.
    sigwait(&stopSignals, &signal);
    return 0;
}
