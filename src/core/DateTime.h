#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Names and the numeric day/month order that the date parser accepts besides English.
struct DateParseLocale {
    bool dayBeforeMonth = true; // "22/12/2026" rather than "12/22/2026"
    QStringList monthNames; // twelve long names, January first
    QStringList shortMonthNames; // twelve abbreviations
    QStringList dayNames; // long and short weekday names, in any order

    // The user's locale, read once per run.
    static const DateParseLocale& User();
};

struct DateTimeFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A local date and time held as days since 1899-12-30 00:00, the time of day being the fraction.
// Before that day the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00.
// The default value is that zero date-time, valid.
class DateTime {
public:
    DateTime() = default;
    explicit DateTime(double days);
    // Invalid when a field is out of range (year 100-9999, a day that the month has, 00:00:00-23:59:59).
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    static DateTime Invalid();
    // The current local date and time, through the clock seam (Clock.h).
    static DateTime Now();

    // Accepts the written forms of a date part and a time part in either order, or either part alone;
    // a weekday word is ignored. Anything else gives an invalid value.
    static DateTime Parse(const QString& text, const DateParseLocale& locale = DateParseLocale::User());

    bool IsValid() const { return m_valid; }
    double Days() const { return m_days; }

    // Fields, rounded to the nearest second; 0 for an invalid value.
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int DayOfWeek() const; // 1 = Sunday ... 7 = Saturday
    // All six at once, for code that needs every field.
    DateTimeFields Fields() const;

    DateTime StartOfDay() const;
    DateTime AddDays(double days) const;
    // Signed days from other to this, by point in time.
    double DaysSince(const DateTime& other) const;

    // strftime-style formatting in the user's locale, and in the "C" locale; an invalid value, or a
    // pattern that gives no text, formats as the empty text.
    QString Format(const QString& pattern) const;
    QString FormatC(const QString& pattern) const;
    // The user's locale's default date and time form.
    QString FormatDefault() const;

    friend bool operator==(const DateTime& a, const DateTime& b);
    friend bool operator<(const DateTime& a, const DateTime& b);
    friend bool operator>(const DateTime& a, const DateTime& b) { return b < a; }
    friend bool operator<=(const DateTime& a, const DateTime& b) { return !(b < a); }
    friend bool operator>=(const DateTime& a, const DateTime& b) { return !(a < b); }
    friend bool operator!=(const DateTime& a, const DateTime& b) { return !(a == b); }

private:
    double m_days = 0.0;
    bool m_valid = true;
};

// The days a person may name to bound a period or a purge. The day after the last still has a four-digit
// year, so that it bounds the stored times, which compare as text; the first is the first whole year that
// the date-time counts from.
QDate FirstNamedDay();
QDate LastNamedDay();
