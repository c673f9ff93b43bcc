/*
 * Runs the whole application against local HTTP servers and a temporary database, and follows four
 * configured sources from their files to the stored rows, the message pane and its tooltip. The
 * settings file names the sources and their addresses, the window polls them while the waits run
 * the event loop, and signals of the document record what was told. The phases build on one
 * another: a correct first poll, then one file turned wrong, then the clock moved on by an hour.
 */
#include <gtest/gtest.h>

#include <mutex>

#include <QLabel>
#include <QTest>

#include "Args.h"
#include "ComputerZone.h"
#include "DbRows.h"
#include "FeedFiles.h"
#include "PageServer.h"
#include "SavedEnvironment.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "TestPrompt.h"
#include "app/WindApp.h"
#include "core/FrameWnd.h"
#include "core/SingleDocTemplate.h"
#include "db/DaoDatabase.h"
#include "poll/WindDoc.h"

namespace {
// A file whose contents the test changes while the window polls it.
class ChangingFile {
public:
    explicit ChangingFile(QByteArray body)
        : m_body(std::move(body))
    { }
    void Set(const QByteArray& body)
    {
        // The server's handler copies the body under the same lock, so a reply carries either the
        // old contents or the new, not a mix.
        std::lock_guard lock(m_mutex);
        m_body = body;
    }
    QString Url() const { return m_server.Url(QStringLiteral("/metars.cache.csv")); }
    size_t Asked() const { return m_server.Requests().size(); }

private:
    std::mutex m_mutex;
    QByteArray m_body;
    // Declared last because members are destroyed in reverse order: the server, whose handler uses
    // the mutex and the body, goes before them.
    LocalHttpServer m_server { [this](const HttpRequest&) {
        std::lock_guard lock(m_mutex);
        HttpResponse response;
        response.body = m_body;
        return response;
    } };
};

// Builds one numbered group of the source list by putting the key before each line. The filter may
// span lines: with n = 1 the Airports filter becomes 1\Filter=names and 1\Stations=KJFK, KBOS,
// BER.
QByteArray Source(int n, const char* name, const char* format, const QString& address,
    const QByteArray& filter = "Filter=all")
{
    const QByteArray key = QByteArray::number(n) + "\\";
    QByteArray text;
    for (const QByteArray& line : QByteArray(filter + "\nName=" + name + "\nFormat=" + format
             + "\nAddress=" + address.toUtf8() + "\nPollSeconds=60\nEnabled=1")
                                      .split('\n'))
        text += key + line + "\n";
    return text;
}
} // namespace

TEST(WindowSources, everyFormatRecordedInTheWindow_aWrongFileSaidOnceInThePane_staleSourcesInItsTooltip)
{
    SavedEnvironment environment;
    // Qt reads this when the application object is constructed, so it has to be set before the app
    // below.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A source's minute lasts a fifth of a second.
    qputenv("ZEPHYRIX_SOURCE_MS_PER_SECOND", "3");
    ComputerZone zone { "UTC0" };
    ScopedClock clock(DateTime(2026, 12, 22, 15, 0, 0));
    TempSettings settings;
    TempDatabase database;
    TestPrompt prompt;
    const QString path = database.Create();
    PageServer page;
    LocalHttpServer ndbc { FeedFiles::Serving(FeedFiles::Ndbc) };
    LocalHttpServer metar { FeedFiles::Serving(FeedFiles::Metar, true) };
    LocalHttpServer swiss { FeedFiles::Serving(FeedFiles::SwissMetNet) };
    // Rows of no station, until it turns into a file of another kind.
    const QByteArray metarHeader = FeedFiles::Metar.left(FeedFiles::Metar.indexOf("\nKJFK") + 1);
    ChangingFile broken { metarHeader };
    settings.WriteFile("[Options]\nLeft=0\nTop=0\nRight=640\nBottom=480\nSplit=200\nObservationsURL="
        + page.Url().toUtf8() + "\n[Sources]\nsize=4\n"
        + Source(1, "Airports", "metar", metar.Url(QStringLiteral("/metars.cache.csv.gz")),
            "Filter=names\nStations=KJFK, KBOS, BER")
        + Source(2, "Broken", "metar", broken.Url())
        + Source(3, "Buoys", "ndbc", ndbc.Url(QStringLiteral("/latest_obs.txt")))
        + Source(4, "Swiss", "swissmetnet", swiss.Url(QStringLiteral("/VQHA80.csv"))));

    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    QStringList brokenTold;
    int firstEnded = 0;
    QObject::connect(&doc, &CWindDoc::sourcePolled, [&](const SourceOutcome& outcome) {
        if (outcome.source == u"Broken" && !outcome.told.isEmpty())
            brokenTold << outcome.told;
    });
    QObject::connect(&doc, &CWindDoc::pollEnded, [&] { ++firstEnded; });
    auto* pane = app.DocTemplate()->Frame()->findChild<QLabel*>(QStringLiteral("messagePane"));
    ASSERT_NE(pane, nullptr);

    CDaoDatabase db;
    db.Open(path);
    // An ended poll alone does not show that the rows of the other sources are stored too, so the
    // database must also match the recording.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return firstEnded > 0 && Rows(db, FeedFiles::RecordedQuery) == FeedFiles::Recorded; }, 10000))
        << Rows(db, FeedFiles::RecordedQuery).join(u'\n').toStdString();
    EXPECT_TRUE(brokenTold.isEmpty()) << brokenTold.join(u'\n').toStdString();

    broken.Set(FeedFiles::MetarWithoutSpeed);
    const QString wrong
        = QStringLiteral("Broken: The file at %1 is not in the metar format: it has no column wind_speed_kt")
              .arg(broken.Url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->text() == wrong; }, 5000)) << pane->text().toStdString();
    // Three more requests for the same wrong file, and a pause for the last reply to be handled,
    // give a repeated message the chance to appear.
    const size_t asked = broken.Asked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return broken.Asked() >= asked + 3; }, 5000));
    QTest::qWait(50);
    // The signal carries the message without the source's name, which the pane puts in front.
    EXPECT_EQ(brokenTold, QStringList({ wrong.mid(QStringLiteral("Broken: ").size()) }));
    EXPECT_EQ(pane->text(), wrong);
    EXPECT_FALSE(pane->toolTip().contains(QStringLiteral("stale"))) << pane->toolTip().toStdString();

    // An hour with nothing new: each source is listed with its last new observation, one a line.
    clock.Set(DateTime(2026, 12, 22, 16, 0, 0));
    // The clock stood at 15:00 while the rows came in. Broken has delivered no row at all, so its
    // line has no time to give.
    const QString stale = QStringLiteral("Airports: stale, last new observation at 15:00 22 December 2026\n"
                                         "Broken: stale, no new observation since the start\n"
                                         "Buoys: stale, last new observation at 15:00 22 December 2026\n"
                                         "Swiss: stale, last new observation at 15:00 22 December 2026");
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->toolTip().endsWith(stale); }, 5000))
        << pane->toolTip().toStdString();
    app.DocTemplate()->CloseAllDocuments();
}
