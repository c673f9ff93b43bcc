#include <gtest/gtest.h>

#include <csignal>

#include <QCoreApplication>
#include <QTest>

#include "Args.h"
#include "DbRows.h"
#include "FeedFiles.h"
#include "PageServer.h"
#include "PrivateBus.h"
#include "Program.h"
#include "SavedEnvironment.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "db/DaoDatabase.h"

namespace {
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);

struct SourceEntry {
    const char* name;
    const char* format;
    QString address;
    QByteArray filter = "Filter=all\n";
};

// The [Sources] group as a person writes it by hand.
QByteArray SourcesGroup(const std::vector<SourceEntry>& sources)
{
    QByteArray text = "[Sources]\nsize=" + QByteArray::number(sources.size()) + "\n";
    for (size_t i = 0; i < sources.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1) + "\\";
        text += n + "Name=" + sources[i].name + "\n" + n + "Format=" + sources[i].format + "\n" + n
            + "Address=" + sources[i].address.toUtf8() + "\n" + n + "PollSeconds=60\n" + n + "Enabled=1\n";
        for (const QByteArray& line : sources[i].filter.split('\n'))
            if (!line.isEmpty())
                text += n + line + "\n";
    }
    return text;
}
} // namespace

TEST(SourcesRecorded, everyFormatThroughTheRecorder_recordedWithItsInstants_namedOnStderr_aWrongFileSaidOnce)
{
    SavedEnvironment environment;
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    TempSettings settings;
    TempDatabase database;
    Args args { {} };
    QCoreApplication app { args.argc(), args.argv() };
    PageServer page;
    // Earlier than the files' rows, which the other sources may write first: the page is measured by the
    // last page alone.
    page.SetPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"));
    LocalHttpServer ndbc { FeedFiles::Serving(FeedFiles::Ndbc) };
    LocalHttpServer metar { FeedFiles::Serving(FeedFiles::Metar, true) };
    LocalHttpServer swiss { FeedFiles::Serving(FeedFiles::SwissMetNet) };
    LocalHttpServer wrong { FeedFiles::Serving(FeedFiles::MetarWithoutSpeed) };
    settings.WriteFile("[Options]\nObservationsURL=" + page.Url().toUtf8() + "\n"
        + SourcesGroup({ { "Buoys", "ndbc", ndbc.Url(QStringLiteral("/latest_obs.txt")) },
            { "Airports", "metar", metar.Url(QStringLiteral("/metars.cache.csv.gz")),
                "Filter=names\nStations=KJFK, KBOS, BER\n" },
            { "Swiss", "swissmetnet", swiss.Url(QStringLiteral("/VQHA80.csv")) },
            { "Broken", "metar", wrong.Url(QStringLiteral("/metars.cache.csv")) } }));

    Program recorder(kZephyrix, false);
    recorder.Set(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // A source's minute lasts a fifth of a second.
    recorder.Set(QStringLiteral("ZEPHYRIX_SOURCE_MS_PER_SECOND"), QStringLiteral("3"));
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    const QStringList said {
        page.Url() + QStringLiteral(": Recorded 1 observation of 14:30 22 December 2026"),
        QStringLiteral("Buoys: Recorded 2 observations of 14:50 22 December 2026"),
        QStringLiteral("Airports: Recorded 3 observations of 14:50 22 December 2026"),
        QStringLiteral("Swiss: Recorded 2 observations of 14:40 22 December 2026"),
    };
    for (const QString& line : said)
        ASSERT_TRUE(recorder.WaitForErr(line + u'\n')) << recorder.ErrSoFar().toStdString();
    // The wrong file is asked for again and again, and said once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wrong.Requests().size() >= 4; }, 10000));
    recorder.Signal(SIGTERM);
    ASSERT_EQ(recorder.Finish(2000), 0);
    const QString err = recorder.ErrSoFar() + recorder.Err();
    EXPECT_EQ(err.count(QStringLiteral(" Broken: The file at %1 is not in the metar format: it has no column "
                                       "wind_speed_kt\n")
                            .arg(wrong.Url(QStringLiteral("/metars.cache.csv")))),
        1)
        << err.toStdString();
    // The files repeat their rows at every poll; each is recorded once and said once.
    for (const QString& line : said)
        EXPECT_EQ(err.count(line), 1) << line.toStdString();

    CDaoDatabase db;
    db.Open(database.DataPath());
    EXPECT_EQ(Rows(db, FeedFiles::RecordedQuery), FeedFiles::Recorded);
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM Station WHERE Station = 'BER'")), "1");
    // The latest reading of a station that two sources bring is the later one, whichever came first.
    EXPECT_EQ(Rows(db,
                  QStringLiteral("SELECT strftime('%H:%M', ObsTimeUtc, 'unixepoch'), WindDirDeg FROM "
                                 "LatestReadings JOIN Station USING (StationID) WHERE Station = 'BER'")),
        QStringList({ "14:50|200.0" }));
}
