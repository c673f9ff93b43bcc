/*
 * Converts between instants and local times through wall seconds, a local time counted as if it
 * were UTC. LocalAt simply adds the offset that OffsetAt gives, but Read must search for it, since
 * the offset depends on the very instant sought. InstantOfLocal and LocalOfInstant apply both to
 * the computer's zone.
 */
#include "Instant.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <QDateTime>
#include <QTimeZone>

#include "Clock.h"

namespace {
// The local date and time as seconds since 1970-01-01 00:00, as if it were UTC.
Instant WallSeconds(const DateTime& local)
{
    // local must be valid: an invalid one has zero in each field, which is no calendar date.
    const DateTimeFields f = local.Fields();
    const std::chrono::sys_days date = std::chrono::year(f.year) / f.month / f.day;
    return Instant(date.time_since_epoch().count()) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

DateTime FromWallSeconds(Instant wall)
{
    const std::chrono::sys_seconds point { std::chrono::seconds(wall) };
    // Floor, not truncation, keeps times before 1970 right: -1 falls on day -1 at 23:59:59, not on
    // day 0 with a negative time.
    const auto date = std::chrono::floor<std::chrono::days>(point);
    const std::chrono::year_month_day civil(date);
    const std::chrono::hh_mm_ss time(point - date);
    return DateTime(int(civil.year()), int(unsigned(civil.month())), int(unsigned(civil.day())),
        int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count()));
}
} // namespace

TimeZoneRules TimeZoneRules::Computer()
{
    return TimeZoneRules();
}

TimeZoneRules TimeZoneRules::Named(const QString& name)
{
    TimeZoneRules rules;
    rules.m_name = name;
    auto zone = std::make_shared<QTimeZone>(name.toUtf8());
    rules.m_valid = !name.isEmpty() && zone->isValid();
    // Kept even for an unknown name, so that OffsetAt answers 0 rather than falling through to the
    // computer's zone.
    rules.m_zone = std::move(zone);
    return rules;
}

int TimeZoneRules::OffsetAt(Instant instant) const
{
    if (m_zone)
        return m_valid ? m_zone->offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC)) : 0;
    const std::time_t t = std::time_t(instant);
    std::tm local {};
    return localtime_r(&t, &local) ? int(local.tm_gmtoff) : 0;
}

DateTime TimeZoneRules::LocalAt(Instant instant) const
{
    return FromWallSeconds(instant + OffsetAt(instant));
}

LocalReading TimeZoneRules::Read(const DateTime& local) const
{
    const Instant wall = WallSeconds(local);
    // Every offset in force within a day either side; a change of the clocks moves it by hours at most.
    const int before = OffsetAt(wall - 86400);
    const int offsets[] = { before, OffsetAt(wall), OffsetAt(wall + 86400) };
    Instant found[3];
    int count = 0;
    for (const int offset : offsets) {
        const Instant candidate = wall - offset;
        // An offset counts only if it is in force at the instant it yields; equal offsets yield
        // one instant, kept once. When clocks go back from +1 h to 0 at 01:00 UTC, 01:30 passes as
        // both 00:30 and 01:30 UTC.
        if (OffsetAt(candidate) == offset && std::find(found, found + count, candidate) == found + count)
            found[count++] = candidate;
    }
    LocalReading reading;
    if (count == 0) {
        reading.kind = LocalReading::Kind::Skipped;
        reading.first = reading.second = wall - before;
        return reading;
    }
    const auto [first, last] = std::minmax_element(found, found + count);
    reading.first = *first;
    reading.second = *last;
    reading.kind = count > 1 ? LocalReading::Kind::Repeated : LocalReading::Kind::Ordinary;
    return reading;
}

Instant InstantOfLocal(const DateTime& local)
{
    return TimeZoneRules::Computer().Read(local).first;
}

DateTime LocalOfInstant(Instant instant)
{
    return TimeZoneRules::Computer().LocalAt(instant);
}

Instant StartOfLocalDay(const QDate& day)
{
    return InstantOfLocal(DateTime(day.year(), day.month(), day.day()));
}

Instant InstantNow()
{
    return Clock::NowInstant();
}

QString FormatUtcIso(Instant instant)
{
    // With no offset added, the wall fields are UTC, as the Z says.
    return FromWallSeconds(instant).FormatC(QStringLiteral("%Y-%m-%dT%H:%M:%SZ"));
}

QStringList KnownZoneNames()
{
    QStringList names;
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
        names << QString::fromUtf8(id);
    names.sort();
    return names;
}
