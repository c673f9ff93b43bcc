/*
 * Loads the alarm states from their table and saves back only the differences. Reading fits its
 * SELECT to the columns present, so an older table is read without being altered; writing creates
 * or extends the table first. The writer compares two lists by rule and station, not the table
 * itself, so the first list must be what the table holds.
 */
#include "AlarmStates.h"

#include <utility>

#include <QHash>

#include "DaoDatabase.h"
#include "DaoStatement.h"
#include "Schema.h"

namespace {
// A state's row in the table.
using Key = std::pair<QString, QString>;

Key KeyOf(const AlarmState& state)
{
    return { state.rule, state.station };
}

// Tables of earlier versions keep LastRaised alone, or no held run.
bool HasInstantColumn(CDaoDatabase& db)
{
    return HasColumn(db, QStringLiteral("AlarmState"), QStringLiteral("LastRaisedUtc"));
}

bool HasRunColumns(CDaoDatabase& db)
{
    // One column stands for both: the writer adds RunFromUtc and RunLastUtc in the same
    // transaction.
    return HasColumn(db, QStringLiteral("AlarmState"), QStringLiteral("RunFromUtc"));
}

std::optional<Instant> InstantAt(const CDaoStatement& rows, int column)
{
    // NULL stays distinct from a stored instant of 0.
    if (rows.ColumnIsNull(column))
        return std::nullopt;
    return rows.ColumnInt(column);
}

void BindInstant(CDaoStatement& statement, int index, const std::optional<Instant>& instant)
{
    if (instant)
        statement.BindInt(index, *instant);
    else
        statement.BindNull(index);
}

// The instant of the last alarm: LastRaisedUtc, else, in a row an earlier version wrote, LastRaised read
// in this computer's zone.
std::optional<Instant> LastRaised(const CDaoStatement& rows)
{
    // Columns 3 and 4 are LastRaised and LastRaisedUtc in the order that ReadAlarmStates() selects
    // them. Where the table lacks LastRaisedUtc, the NULL selected in its place leads to the local
    // time.
    if (!rows.ColumnIsNull(4))
        return rows.ColumnInt(4);
    if (rows.ColumnIsNull(3))
        return std::nullopt;
    const DateTime local = rows.ColumnDateTime(3);
    if (!local.IsValid())
        return std::nullopt;
    return InstantOfLocal(local);
}
} // namespace

std::vector<AlarmState> ReadAlarmStates(CDaoDatabase& db)
{
    std::vector<AlarmState> states;
    if (!HasTable(db, QStringLiteral("AlarmState")))
        return states;
    // NULL literals stand in for absent columns, so that indices 0 to 6 hold for every table: one
    // without the three UTC columns gives Rule, Station, InAlarm, LastRaised, NULL, NULL, NULL.
    CDaoStatement rows = db.Prepare(
        QStringLiteral("SELECT Rule, Station, InAlarm, LastRaised, %1, %2 FROM "
                       "AlarmState ORDER BY rowid")
            .arg(HasInstantColumn(db) ? QStringLiteral("LastRaisedUtc") : QStringLiteral("NULL"),
                HasRunColumns(db) ? QStringLiteral("RunFromUtc, RunLastUtc") : QStringLiteral("NULL, NULL")));
    while (rows.Step()) {
        AlarmState state;
        state.rule = rows.ColumnText(0);
        state.station = rows.ColumnText(1);
        state.inAlarm = rows.ColumnInt(2) != 0;
        state.lastRaised = LastRaised(rows);
        state.runFrom = InstantAt(rows, 5);
        state.runLast = InstantAt(rows, 6);
        // A run needs both ends; with one missing, the other is dropped too.
        if (!state.runFrom || !state.runLast)
            state.runFrom = state.runLast = std::nullopt;
        states.push_back(std::move(state));
    }
    return states;
}

void WriteAlarmStates(
    CDaoDatabase& db, const std::vector<AlarmState>& kept, const std::vector<AlarmState>& states)
{
    // Starts with every kept state and loses those met again in the new list, so what remains is
    // to be deleted. With A and B kept, and a changed A and a new C coming in, A and C are written
    // and B is deleted. A key that comes twice in the new list is no longer found the second time,
    // so it is written again and the later one wins.
    QHash<Key, const AlarmState*> before;
    before.reserve(qsizetype(kept.size()));
    for (const AlarmState& state : kept)
        before.insert(KeyOf(state), &state);
    std::vector<const AlarmState*> changed;
    for (const AlarmState& state : states) {
        const auto found = before.constFind(KeyOf(state));
        if (found == before.cend() || **found != state)
            changed.push_back(&state);
        if (found != before.cend())
            before.erase(found);
    }
    if (changed.empty() && before.isEmpty())
        return;
    // The table and its columns are made inside the transaction as well, so a failure further down
    // rolls them back with the rows.
    CDaoTransaction transaction(db);
    db.Execute(
        QStringLiteral("CREATE TABLE IF NOT EXISTS AlarmState (Rule TEXT NOT NULL, Station TEXT NOT NULL, "
                       "InAlarm INTEGER NOT NULL, LastRaised DATETIME, LastRaisedUtc INTEGER, RunFromUtc "
                       "INTEGER, RunLastUtc INTEGER, PRIMARY KEY (Rule, Station))"));
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so its absent columns are
    // added one by one.
    if (!HasInstantColumn(db))
        db.Execute(QStringLiteral("ALTER TABLE AlarmState ADD COLUMN LastRaisedUtc INTEGER"));
    if (!HasRunColumns(db)) {
        db.Execute(QStringLiteral("ALTER TABLE AlarmState ADD COLUMN RunFromUtc INTEGER"));
        db.Execute(QStringLiteral("ALTER TABLE AlarmState ADD COLUMN RunLastUtc INTEGER"));
    }
    if (!before.isEmpty()) {
        CDaoStatement remove
            = db.Prepare(QStringLiteral("DELETE FROM AlarmState WHERE Rule = ?1 AND Station = ?2"));
        for (const AlarmState* state : std::as_const(before)) {
            remove.Reset();
            remove.BindText(1, state->rule);
            remove.BindText(2, state->station);
            remove.Step();
        }
    }
    // REPLACE deletes the old row and inserts another with a new rowid, so a changed state comes
    // after the unchanged ones at the next ReadAlarmStates().
    CDaoStatement write = db.Prepare(
        QStringLiteral("INSERT OR REPLACE INTO AlarmState (Rule, Station, InAlarm, "
                       "LastRaised, LastRaisedUtc, RunFromUtc, RunLastUtc) VALUES (?1, ?2, ?3, ?4, "
                       "?5, ?6, ?7)"));
    for (const AlarmState* state : changed) {
        write.Reset();
        write.BindText(1, state->rule);
        write.BindText(2, state->station);
        write.BindInt(3, state->inAlarm ? 1 : 0);
        if (state->lastRaised) {
            write.BindDateTime(4, LocalOfInstant(*state->lastRaised));
            write.BindInt(5, *state->lastRaised);
        } else {
            write.BindNull(4);
            write.BindNull(5);
        }
        BindInstant(write, 6, state->runFrom);
        BindInstant(write, 7, state->runLast);
        write.Step();
    }
    transaction.Commit();
}
