#include "AlarmStates.h"

#include "DaoDatabase.h"
#include "DaoStatement.h"

namespace {
bool HasTable(CDaoDatabase& db)
{
    CDaoStatement find = db.Prepare(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'AlarmState'"));
    return find.Step();
}
} // namespace

std::vector<AlarmState> ReadAlarmStates(CDaoDatabase& db)
{
    std::vector<AlarmState> states;
    if (!HasTable(db))
        return states;
    CDaoStatement rows = db.Prepare(
        QStringLiteral("SELECT Rule, Station, InAlarm, LastRaised FROM AlarmState ORDER BY rowid"));
    while (rows.Step()) {
        AlarmState state;
        state.rule = rows.ColumnText(0);
        state.station = rows.ColumnText(1);
        state.inAlarm = rows.ColumnInt(2) != 0;
        state.lastRaised = rows.ColumnIsNull(3) ? DateTime::Invalid() : rows.ColumnDateTime(3);
        states.push_back(std::move(state));
    }
    return states;
}

void WriteAlarmStates(CDaoDatabase& db, const std::vector<AlarmState>& states)
{
    CDaoTransaction transaction(db);
    db.Execute(
        QStringLiteral("CREATE TABLE IF NOT EXISTS AlarmState (Rule TEXT NOT NULL, Station TEXT NOT NULL, "
                       "InAlarm INTEGER NOT NULL, LastRaised DATETIME, PRIMARY KEY (Rule, Station))"));
    db.Execute(QStringLiteral("DELETE FROM AlarmState"));
    CDaoStatement insert
        = db.Prepare(QStringLiteral("INSERT OR REPLACE INTO AlarmState VALUES (?1, ?2, ?3, ?4)"));
    for (const AlarmState& state : states) {
        insert.Reset();
        insert.BindText(1, state.rule);
        insert.BindText(2, state.station);
        insert.BindInt(3, state.inAlarm ? 1 : 0);
        insert.BindDateTime(4, state.lastRaised);
        insert.Step();
    }
    transaction.Commit();
}
