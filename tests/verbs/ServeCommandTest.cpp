/*
 * Starts the built program with --serve as a separate process and talks to it over HTTP on a free
 * port. SetUp writes three stations with their observations and latest readings; a test starts the
 * program, waits through WaitForOut for the address it prints, sends its requests, then ends it
 * with SIGTERM and checks the exit code. The wait has to come before the first request, since the
 * printed address is the sign that the server is up. Runs that must be refused go through
 * RunScripted instead.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

#include "Args.h"
#include "DbRows.h"
#include "HttpGet.h"
#include "Program.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "db/DaoDatabase.h"

namespace {
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);

// zephyrix --serve run as a person runs it, on a file of a few stations.
class ServeCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_database.Create();
        CDaoDatabase db;
        db.Open(m_path);
        // The observations below refer to these stations as 1, 2 and 3, in this order. The last
        // name has letters outside ASCII to test paths and pages with it.
        db.Execute(
            QStringLiteral("INSERT INTO Station (Station) VALUES ('Perth'), ('Albany'), ('Île de Ré')"));
        const QString rows = QStringLiteral("VALUES (1, '2026-12-22 10:00:00', 21.5, 1, 12), "
                                            "(1, '2026-12-22 10:30:00', 22, 3, 14), "
                                            "(2, '2026-12-22 10:30:00', 18, 8, 20), "
                                            "(3, '2026-12-22 10:30:00', 12, 9, 7)");
        InsertObservations(db, rows);
        // Skipping the first row, Perth at 10:00, leaves one row for each station, its newest. A
        // row added above must keep this so, or the limit and offset change with it.
        InsertLatestReadings(db, QStringLiteral("SELECT * FROM (%1) LIMIT 3 OFFSET 1").arg(rows));
    }

    // The program's standard output once it holds text; empty when it ends or the bound runs out first.
    static QString WaitForOut(Program& program, const QString& text)
    {
        QString out;
        // The output is gathered over several calls, as the text may arrive in pieces. Checking
        // Running ends the wait early when the program stops, instead of using up the ten seconds.
        const bool held = QTest::qWaitFor(
            [&] {
                out += program.Out();
                return out.contains(text) || !program.Running();
            },
            10000);
        // The wait also succeeds when the program ends, so the text is looked for again here.
        return held && out.contains(text) ? out : QString();
    }

    // Declared before m_app because QCoreApplication keeps references to argc and argv, which must
    // outlive it.
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    TempSettings m_settings;
    TempDatabase m_database;
    QString m_path;
};
} // namespace

TEST_F(ServeCommand, onLoopback_answersEveryEndpointAndEndsWithZeroOnSigterm)
{
    const quint16 port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    Program serve(kZephyrix, false);
    ASSERT_TRUE(serve.Start(
        { "--serve", "--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--database", m_path }));
    const QString out = WaitForOut(serve, QStringLiteral("\n"));
    // Compared in full, so anything printed ahead of this line fails the test.
    ASSERT_EQ(out, QStringLiteral("Serving the web view at http://127.0.0.1:%1/\n").arg(port))
        << serve.Err().toStdString();

    // The JSON requests take instants in UTC, while the CSV export below takes plain days. Both of
    // Perth's rows, 10:00 and 10:30 on the 22nd, fall within, hence the count of 2.
    const QByteArray range = "from=2026-12-21T00:00:00Z&to=2026-12-23T00:00:00Z";
    struct Case {
        QByteArray target;
        QByteArray type;
        QByteArray holds;
    };
    const Case cases[] = {
        { "/", "text/html", "Albany" },
        { "/station/%C3%8Ele%20de%20R%C3%A9", "text/html", "Île de Ré" },
        { "/view.js", "application/javascript", "EventSource" },
        { "/view.css", "text/css", "prefers-color-scheme" },
        { "/api/v1/latest", "application/json", "\"Perth\"" },
        { "/api/v1/stations/Perth/observations?" + range, "application/json", "\"count\":2" },
        { "/api/v1/stations/Perth/rose?" + range + "&speed=mean", "application/json", "\"sectors\"" },
        { "/api/v1/stations/Perth/export.csv?from=2026-12-21&to=2026-12-23", "text/csv", "Perth" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const HttpGot got = HttpGet(port, c.target);
        EXPECT_EQ(got.status, 200) << got.head.toStdString() << got.body.toStdString();
        // Only the start of the value is compared, so a charset may follow the type.
        EXPECT_TRUE(got.head.contains("Content-Type: " + c.type)) << got.head.toStdString();
        EXPECT_TRUE(got.body.contains(c.holds)) << got.body.left(2000).toStdString();
    }
    EXPECT_EQ(HttpGet(port, "/api/v1/stations/Perth/observations?from=2020-01-01T00:00:00Z").status, 400);
    EXPECT_EQ(HttpGet(port, "/nowhere").status, 404);

    serve.Signal(SIGTERM);
    // Left to its default action, SIGTERM would kill the process without an exit code; zero shows
    // that the program handled it and ended by itself.
    EXPECT_EQ(serve.Finish(5000), 0) << serve.Err().toStdString();
}

TEST_F(ServeCommand, missingDatabaseOrBadAddress_exitsWithOneAndOneLine)
{
    const QString missing = m_database.FilePath(QStringLiteral("missing.db"));
    // A file that does not exist, an address without a port, and a port above the highest
    // possible, 65535.
    const QStringList runs[] = {
        { "--serve", "--database", missing },
        { "--serve", "--listen", "nowhere", "--database", m_path },
        { "--serve", "--listen", "127.0.0.1:99999", "--database", m_path },
    };
    for (const QStringList& arguments : runs) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ProgramRun run = RunScripted(kZephyrix, arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(u'\n')) << run.err.toStdString();
    }
}

TEST_F(ServeCommand, onEveryAddress_printsAKeyAndTheAddressesWithIt_andRefusesARequestWithoutIt)
{
    const quint16 port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    Program serve(kZephyrix, false);
    ASSERT_TRUE(
        serve.Start({ "--serve", "--listen", QStringLiteral("0.0.0.0:%1").arg(port), "--database", m_path }));
    // Waits for an address and not just the first line, since both patterns below need their text.
    const QString out = WaitForOut(serve, QStringLiteral("?key="));
    // The key uses only characters that need no escaping in a query, so it can be put into a
    // target as it is.
    static const QRegularExpression keyLine(
        QStringLiteral("^Serving the web view to other computers with the key ([A-Za-z0-9_-]{22}) at:\n"));
    const QRegularExpressionMatch match = keyLine.match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString() << serve.Err().toStdString();
    const QByteArray key = match.captured(1).toLatin1();
    // Each address listed takes the key; the first is the Host of the requests, which come by loopback.
    static const QRegularExpression addressLine(QStringLiteral("\n  http://([^/]+)/\\?key=(\\S+)"));
    const QRegularExpressionMatch first = addressLine.match(out);
    ASSERT_TRUE(first.hasMatch()) << out.toStdString();
    EXPECT_TRUE(first.captured(1).endsWith(QStringLiteral(":%1").arg(port))) << out.toStdString();
    EXPECT_EQ(first.captured(2).toLatin1(), key);
    const QByteArray host = first.captured(1).toUtf8();
    struct Case {
        QByteArray target;
        int status;
    };
    // No key, a wrong one with the length and alphabet of a real one, and the right one. The
    // second must be refused for its value alone.
    const Case cases[] = {
        { "/api/v1/latest", 403 },
        { "/api/v1/latest?key=" + QByteArray(22, 'x'), 403 },
        { "/api/v1/latest?key=" + key, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const HttpGot got = HttpGet(port, c.target, host);
        EXPECT_EQ(got.status, c.status) << got.head.toStdString();
        // A refusal must not carry any of the readings in its body either.
        EXPECT_EQ(got.body.contains("\"Perth\""), c.status == 200);
    }
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Finish(5000), 0) << serve.Err().toStdString();
}
