/*
 * Records each input as a page into a single SQLite database and compares what ProcessPage reports
 * with what the file then holds. The database is kept between inputs, so a page meets the rows
 * left by earlier ones and the checks work on differences in the row count, not on totals.
 */
#include "FuzzTargets.h"

#include <cstdlib>

#include <QString>
#include <QTemporaryDir>

#include "FuzzInput.h"
#include "core/Trace.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "poll/FetchPage.h"
#include "poll/Recorder.h"
#include "settings/AppSettings.h"

namespace {
// The database of the run, made at the first input with its caches loaded; it goes, folder and all, when
// the program ends normally.
struct FuzzDatabase {
    // Members are destroyed in reverse order, so the database object goes before the folder that
    // holds its file.
    QTemporaryDir dir;
    AppSettings settings;
    CWindDatabase data { settings, CWindDatabase::Questions::Never };

    FuzzDatabase()
    {
        settings.Database = dir.filePath(QStringLiteral("Fuzz.db"));
        // The order matters: the schema has to exist before the caches are loaded from it.
        if (!dir.isValid() || !CreateDatabase(settings.Database) || !data.LoadCaches())
            std::abort();
    }
};

QString Scalar(CWindDatabase& data, const QString& sql)
{
    CDaoDatabase* db = data.OpenDatabase();
    FuzzCheck(db != nullptr, "the file stays open");
    CDaoStatement statement = db->Prepare(sql);
    // No row gives an empty string, which fails the comparison with "ok" below.
    return statement.Step() ? statement.ColumnText(0) : QString();
}

int StoredRows(CWindDatabase& data)
{
    return Scalar(data, QStringLiteral("SELECT count(*) FROM Observations")).toInt();
}
} // namespace

int FuzzRecorder(const std::uint8_t* data, std::size_t size)
{
    static FuzzDatabase database;
    static const bool tracing = [] {
        TraceSink::SetCapture([](const QString&) {});
        return true;
    }();
    (void)tracing;

    const QString page = DecodePage(FuzzBytes(data, size), QByteArray());
    // Every page with a stamp is newer than none, so each one reaches the database.
    const int before = StoredRows(database.data);
    const PageOutcome outcome = ProcessPage(database.data, page, std::nullopt);
    FuzzCheck(outcome.count >= 0, "a page records no fewer than no rows");
    FuzzCheck(!outcome.accepted || outcome.stamp.IsValid(), "an accepted page has a stamp");
    FuzzCheck(outcome.count == 0 || outcome.reason.isEmpty(), "a page that recorded rows gives no reason");
    // With 40 rows before and a count of 3, the table must now hold 43.
    FuzzCheck(StoredRows(database.data) - before == outcome.count, "the file holds the rows the page counts");
    FuzzCheck(Scalar(database.data, QStringLiteral("PRAGMA integrity_check")) == QLatin1String("ok"),
        "the file passes its integrity check");
    return 0;
}
