#include "LastPage.h"

#include <algorithm>

#include "DaoDatabase.h"
#include "DaoStatement.h"
#include "Schema.h"
#include "TimeKey.h"

namespace {
bool HasInstantColumn(CDaoDatabase& db)
{
    return HasColumn(db, QStringLiteral("LastPage"), QStringLiteral("StampUtc"));
}

std::optional<Instant> Later(std::optional<Instant> a, std::optional<Instant> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

// The last page as table LastPage keeps it; none when it has none.
std::optional<Instant> KeptInstant(CDaoDatabase& db)
{
    if (!HasTable(db, QStringLiteral("LastPage")))
        return std::nullopt;
    const bool withInstant = HasInstantColumn(db);
    CDaoStatement read
        = db.Prepare(withInstant ? QStringLiteral("SELECT Stamp, StampUtc FROM LastPage WHERE Id = 1")
                                 : QStringLiteral("SELECT Stamp FROM LastPage WHERE Id = 1"));
    if (!read.Step())
        return std::nullopt;
    std::optional<Instant> kept;
    // An earlier version that recorded since moved only the text on.
    if (!read.ColumnIsNull(0) && read.ColumnDateTime(0).IsValid())
        kept = InstantOfLocal(read.ColumnDateTime(0));
    if (withInstant && !read.ColumnIsNull(1))
        kept = Later(kept, read.ColumnInt(1));
    return kept;
}
} // namespace

std::optional<Instant> ReadLastPageInstant(CDaoDatabase& db)
{
    if (HasTable(db, QStringLiteral("LastPage")))
        return KeptInstant(db);
    // Files recorded before the stamp was kept: their latest reading is the last page they took.
    const CTimeKey key(db);
    CDaoStatement read = db.Prepare(QStringLiteral("SELECT max(%1) FROM LatestReadings").arg(key.Column()));
    if (read.Step() && key.Holds(read, 0))
        return key.Read(read, 0);
    return std::nullopt;
}

void MakeLastPageTable(CDaoDatabase& db)
{
    // One row, so that the file holds one last page whoever wrote it.
    db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS LastPage (Id INTEGER PRIMARY KEY CHECK (Id = 1), "
                              "Stamp DATETIME NOT NULL, StampUtc INTEGER)"));
    if (!HasInstantColumn(db))
        db.Execute(QStringLiteral("ALTER TABLE LastPage ADD COLUMN StampUtc INTEGER"));
}

void WriteLastPageInstant(CDaoDatabase& db, Instant at)
{
    MakeLastPageTable(db);
    // Never back in time, whatever page a caller took.
    if (const std::optional<Instant> kept = KeptInstant(db); kept && *kept >= at)
        return;
    CDaoStatement write = db.Prepare(QStringLiteral(
        "INSERT INTO LastPage (Id, Stamp, StampUtc) VALUES (1, ?1, ?2) ON CONFLICT (Id) DO UPDATE "
        "SET Stamp = excluded.Stamp, StampUtc = excluded.StampUtc"));
    write.BindDateTime(1, LocalOfInstant(at));
    write.BindInt(2, at);
    write.Step();
}
