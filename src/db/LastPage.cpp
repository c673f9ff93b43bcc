#include "LastPage.h"

#include "DaoDatabase.h"
#include "DaoStatement.h"

namespace {
bool HasTable(CDaoDatabase& db)
{
    CDaoStatement find = db.Prepare(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'LastPage'"));
    return find.Step();
}

DateTime StampOf(CDaoDatabase& db, const QString& query)
{
    CDaoStatement read = db.Prepare(query);
    return read.Step() && !read.ColumnIsNull(0) ? read.ColumnDateTime(0) : DateTime::Invalid();
}
} // namespace

DateTime ReadLastPageStamp(CDaoDatabase& db)
{
    if (HasTable(db)) {
        const DateTime kept = StampOf(db, QStringLiteral("SELECT Stamp FROM LastPage WHERE Id = 1"));
        if (kept.IsValid())
            return kept;
    }
    // Files recorded before the stamp was kept: their latest reading is the last page they took.
    return StampOf(db, QStringLiteral("SELECT max(ObsTime) FROM LatestReadings"));
}

void WriteLastPageStamp(CDaoDatabase& db, const DateTime& stamp)
{
    // One row, so that the file holds one last page whoever wrote it.
    db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS LastPage (Id INTEGER PRIMARY KEY CHECK (Id = 1), "
                              "Stamp DATETIME NOT NULL)"));
    // Never back in time, whatever page a caller took: the text form sorts as the times do.
    CDaoStatement write
        = db.Prepare(QStringLiteral("INSERT INTO LastPage (Id, Stamp) VALUES (1, ?1) "
                                    "ON CONFLICT (Id) DO UPDATE SET Stamp = max(Stamp, excluded.Stamp)"));
    write.BindDateTime(1, stamp);
    write.Step();
}
