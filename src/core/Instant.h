#pragma once

#include <cstdint>
#include <memory>

#include <QDate>
#include <QString>
#include <QStringList>

#include "DateTime.h"

class QTimeZone;

// Seconds since 1970-01-01 00:00 UTC: a moment that every zone and every change of the clocks agree on.
using Instant = std::int64_t;

// The instants that a local date and time names in one zone.
struct LocalReading {
    // Ordinary: one instant. Repeated: the clocks went back over it, so it names two (first, then second).
    // Skipped: the clocks went forward over it; first and second are both the time read with the offset in
    // force before the change (01:30 in a skipped 01:00-02:00 is 02:30 after it).
    enum class Kind { Ordinary, Repeated, Skipped };
    Kind kind = Kind::Ordinary;
    Instant first = 0;
    Instant second = 0;
};

// One zone's rules: this computer's (the C library's local time, which follows TZ, else the system's), or
// a zone of the tz database named as it names it ("Europe/London").
class TimeZoneRules {
public:
    static TimeZoneRules Computer();
    // Invalid when the system does not know the name.
    static TimeZoneRules Named(const QString& name);

    bool IsValid() const { return m_valid; }
    // The tz database name; empty for the computer's zone.
    const QString& Name() const { return m_name; }

    // Seconds east of UTC in force at the instant.
    int OffsetAt(Instant instant) const;
    // The local date and time of the instant.
    DateTime LocalAt(Instant instant) const;
    // The instants that local names, whole seconds.
    LocalReading Read(const DateTime& local) const;

private:
    bool m_valid = true;
    QString m_name;
    std::shared_ptr<const QTimeZone> m_zone; // null: the computer's
};

// In this computer's zone: the instant of a local time (the first occurrence of a repeated one, a skipped
// one with the offset before the change), and the local time of an instant.
Instant InstantOfLocal(const DateTime& local);
DateTime LocalOfInstant(Instant instant);
// The first instant of the local day: its midnight, or the end of the gap when the clocks skip midnight.
Instant StartOfLocalDay(const QDate& day);
// Now, through the clock seam (Clock.h).
Instant InstantNow();

// "2026-10-25T01:05:00Z"
QString FormatUtcIso(Instant instant);

// The names of the zones the system's tz database holds, sorted.
QStringList KnownZoneNames();
