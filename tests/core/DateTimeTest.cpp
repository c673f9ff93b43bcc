/*
 * Pins down DateTime as a day count whose zero is 1899-12-30 00:00, where the whole part picks the
 * day and the size of the fraction gives the time of that day. Before the zero date this makes the
 * raw number run backwards within a day, so comparison, AddDays, DaysSince and StartOfDay cannot
 * work on it directly, and many cases sit around that date. Other tests cover the valid range,
 * rounding to seconds, formatting and parsing. They compare through Text, which writes out the
 * fields or the word invalid.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/DateTime.h"

namespace {
// One second as a fraction of a day, so 50709 * kSecond is 14:05:09 (14 * 3600 + 5 * 60 + 9).
constexpr double kSecond = 1.0 / 86400;

// The fields as "yyyy-mm-dd hh:mm:ss", or "invalid".
std::string Text(const DateTime& t)
{
    // An invalid value has zeros in its fields, so it gets a word of its own instead of a date
    // made of zeros.
    if (!t.IsValid())
        return "invalid";
    return QString::asprintf(
        "%04d-%02d-%02d %02d:%02d:%02d", t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second())
        .toStdString();
}

// Sets just the order of day and month. The names keep the defaults of DateParseLocale, which the
// parse cases use as English.
DateParseLocale English(bool dayBeforeMonth)
{
    DateParseLocale locale;
    locale.dayBeforeMonth = dayBeforeMonth;
    return locale;
}

DateParseLocale French()
{
    DateParseLocale locale;
    locale.monthNames = QStringList { "janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août",
        "septembre", "octobre", "novembre", "décembre" };
    locale.shortMonthNames = QStringList { "janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août",
        "sept.", "oct.", "nov.", "déc." };
    // Full and short day names share one list, while months have two. "mar." is the short Tuesday
    // here but also begins "mars", which the parse cases use to test an ambiguous word.
    locale.dayNames = QStringList { "dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi",
        "dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam." };
    return locale;
}
} // namespace

TEST(DateTime, fieldsAndDays_convertBothWays)
{
    struct Case {
        int year, month, day, hour, minute, second;
        double days;
        int dayOfWeek;
    };
    // -1.25 is 06:00 on 1899-12-29 and -1.75 is 18:00 on the same day: the day comes from -1, the
    // time from .25 or .75 counted forwards. For the same reason the first second of year 100 is
    // -657434 minus one second, not plus. Days of the week run from 1 for Sunday to 7 for
    // Saturday.
    const Case cases[] = {
        { 1899, 12, 30, 0, 0, 0, 0.0, 7 },
        { 1899, 12, 29, 6, 0, 0, -1.25, 6 },
        { 1899, 12, 29, 18, 0, 0, -1.75, 6 },
        { 1900, 3, 1, 0, 0, 0, 61.0, 5 },
        { 2026, 12, 22, 14, 5, 9, 46378 + 50709 * kSecond, 3 },
        { 9999, 12, 31, 23, 59, 59, 2958465 + 86399 * kSecond, 6 },
        { 100, 1, 1, 0, 0, 0, -657434.0, 6 },
        { 100, 1, 1, 0, 0, 1, -657434 - kSecond, 6 },
    };
    for (const Case& c : cases) {
        const DateTime fromFields(c.year, c.month, c.day, c.hour, c.minute, c.second);
        SCOPED_TRACE(Text(fromFields));
        ASSERT_TRUE(fromFields.IsValid());
        // The tolerance of 1e-9 day is under a tenth of a millisecond, yet wider than the spacing
        // of doubles near 2958465, which is about 5e-10.
        EXPECT_NEAR(fromFields.Days(), c.days, 1e-9);

        const DateTime fromDays(c.days);
        EXPECT_EQ(fromDays, fromFields);
        EXPECT_EQ(Text(fromDays), Text(fromFields));
        EXPECT_EQ(fromDays.DayOfWeek(), c.dayOfWeek);
    }
}

TEST(DateTime, outOfRangeFields_giveAnInvalidValue)
{
    struct Case {
        int year, month, day, hour, minute, second;
        bool valid;
    };
    // Valid years run from 100 to 9999. Fields are never carried over: hour 24 or second 60 makes
    // the value invalid instead of moving to the next unit. 1900 is not a leap year, as it divides
    // by 100 but not by 400; 2000 is one.
    const Case cases[] = {
        { 99, 12, 31, 0, 0, 0, false },
        { 10000, 1, 1, 0, 0, 0, false },
        { 2026, 0, 1, 0, 0, 0, false },
        { 2026, 13, 1, 0, 0, 0, false },
        { 2026, 1, 0, 0, 0, 0, false },
        { 2026, 1, 32, 0, 0, 0, false },
        { 2026, 4, 31, 0, 0, 0, false },
        { 2026, 2, 29, 0, 0, 0, false },
        { 1900, 2, 29, 0, 0, 0, false },
        { 2024, 2, 29, 0, 0, 0, true },
        { 2000, 2, 29, 0, 0, 0, true },
        { 2026, 1, 1, 24, 0, 0, false },
        { 2026, 1, 1, -1, 0, 0, false },
        { 2026, 1, 1, 0, 60, 0, false },
        { 2026, 1, 1, 0, 0, 60, false },
        { 2026, 1, 1, 0, 0, -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << '-' << c.month << '-' << c.day << ' ' << c.hour << ':'
                                        << c.minute << ':' << c.second);
        EXPECT_EQ(DateTime(c.year, c.month, c.day, c.hour, c.minute, c.second).IsValid(), c.valid);
    }

    struct DaysCase {
        double days;
        bool valid;
    };
    // -657434.5 is below the lowest whole day but still valid, because it means noon of that first
    // day; -657435 is the day before. At the top, 2958465.99999 is 0.86 seconds before midnight,
    // which rounds to 23:59:59 and so stays within year 9999.
    const DaysCase daysCases[] = {
        { -657434.0, true },
        { -657434.5, true },
        { -657435.0, false },
        { 2958465.99999, true },
        { 2958466.0, false },
        { std::numeric_limits<double>::quiet_NaN(), false },
        { std::numeric_limits<double>::infinity(), false },
        { -std::numeric_limits<double>::infinity(), false },
    };
    for (const DaysCase& c : daysCases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(DateTime(c.days).IsValid(), c.valid);
    }
}

TEST(DateTime, invalid_hasZeroFieldsAndFormatsAsEmpty)
{
    const DateTime invalid = DateTime::Invalid();
    EXPECT_FALSE(invalid.IsValid());
    // One sum covers the seven fields, which are all zero for an invalid value.
    EXPECT_EQ(invalid.Year() + invalid.Month() + invalid.Day() + invalid.Hour() + invalid.Minute()
            + invalid.Second() + invalid.DayOfWeek(),
        0);
    EXPECT_TRUE(invalid.Format("%Y").isEmpty());
    EXPECT_TRUE(invalid.FormatC("%Y").isEmpty());
    EXPECT_TRUE(invalid.FormatDefault().isEmpty());
    // Invalidity is passed on: deriving a day from an invalid value must not produce a valid date.
    EXPECT_FALSE(invalid.StartOfDay().IsValid());
    EXPECT_FALSE(invalid.AddDays(1).IsValid());

    // A default DateTime is the zero date and valid. Code that needs "no time" has to use
    // Invalid().
    EXPECT_TRUE(DateTime().IsValid());
    EXPECT_EQ(Text(DateTime()), "1899-12-30 00:00:00");
}

TEST(DateTime, comparison_followsThePointInTime)
{
    const DateTime morning(1899, 12, 29, 6);
    const DateTime evening(1899, 12, 29, 18);
    // The raw numbers are -1.25 for the morning and -1.75 for the evening, so comparing them as
    // doubles would give the opposite order.
    EXPECT_LT(morning, evening);
    EXPECT_GT(evening, morning);
    EXPECT_LT(evening, DateTime());
    EXPECT_LT(DateTime(-1.75), DateTime(-0.25));
    // Both stand for 1899-12-30 12:00.
    EXPECT_EQ(DateTime(-0.5), DateTime(0.5));

    const DateTime invalid = DateTime::Invalid();
    EXPECT_EQ(invalid, DateTime::Invalid());
    EXPECT_NE(invalid, DateTime());
    // An invalid value sorts before the valid ones and is not less than itself, so the ordering
    // stays strict and can be used for sorting.
    EXPECT_LT(invalid, morning);
    EXPECT_FALSE(morning < invalid);
    EXPECT_FALSE(invalid < DateTime::Invalid());
}

TEST(DateTime, addDaysAndDaysSince_countTimeAcrossTheZeroDate)
{
    struct Case {
        DateTime from;
        double days;
        std::string to;
    };
    // Adding to the raw number would fail here: 18:00 on 1899-12-29 is -1.75, and -1.75 + 0.25 =
    // -1.5 would read as noon of that day instead of the midnight that follows. In the fourth case
    // 1.5 days less 3.25 is 1.75 days before the zero date, which is 06:00 on 1899-12-28. A step
    // over either end of the range gives an invalid value.
    const std::vector<Case> cases = {
        { DateTime(1899, 12, 29, 6), 0.5, "1899-12-29 18:00:00" },
        { DateTime(1899, 12, 29, 18), 0.25, "1899-12-30 00:00:00" },
        { DateTime(1899, 12, 30, 6), -0.5, "1899-12-29 18:00:00" },
        { DateTime(1899, 12, 31, 12), -3.25, "1899-12-28 06:00:00" },
        { DateTime(2026, 12, 22, 14, 5, 9), 10, "2027-01-01 14:05:09" },
        { DateTime(100, 1, 1, 12), -0.5, "0100-01-01 00:00:00" },
        // Far below a second before the zero date: still that midnight, not a day earlier.
        { DateTime(), -1e-17, "1899-12-30 00:00:00" },
        { DateTime(100, 1, 1), -kSecond, "invalid" },
        { DateTime(9999, 12, 31, 23, 59, 59), kSecond, "invalid" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Text(c.from) << " + " << c.days);
        const DateTime to = c.from.AddDays(c.days);
        EXPECT_EQ(Text(to), c.to);
        // DaysSince has to undo AddDays, including across the zero date. It is checked where the
        // sum is valid, as an invalid one has no distance to measure.
        if (to.IsValid()) {
            EXPECT_NEAR(to.DaysSince(c.from), c.days, 1e-9);
        }
    }
}

TEST(DateTime, startOfDay_isMidnightOfTheSameDay)
{
    struct Case {
        DateTime time;
        std::string start;
    };
    // The first value is -1.75, whose midnight is -1; rounding down to -2 would land on
    // 1899-12-28. The third is a midnight already and must stay put.
    const std::vector<Case> cases = {
        { DateTime(1899, 12, 29, 18), "1899-12-29 00:00:00" },
        { DateTime(1899, 12, 30, 6), "1899-12-30 00:00:00" },
        { DateTime(1899, 12, 28), "1899-12-28 00:00:00" },
        { DateTime(2026, 12, 22, 14, 5, 9), "2026-12-22 00:00:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.time));
        EXPECT_EQ(Text(c.time.StartOfDay()), c.start);
    }
}

TEST(DateTime, fields_roundToTheNearestSecond)
{
    struct Case {
        double days;
        std::string text;
        int dayOfWeek;
    };
    // 0.4 of a second is dropped and 0.5 or more counts as the next second. Rounding up can carry
    // through the day into month and year: 23:59:59.5 on 2026-12-31 becomes 2027-01-01, and the
    // day of the week moves along. Before the zero date the fraction still counts forwards, so -1
    // less 86399.7 seconds is 0.3 seconds short of 1899-12-30 and rounds to it.
    const Case cases[] = {
        { 46378 + 50709.4 * kSecond, "2026-12-22 14:05:09", 3 },
        { 46378 + 50709.6 * kSecond, "2026-12-22 14:05:10", 3 },
        { 46378 + 86399.6 * kSecond, "2026-12-23 00:00:00", 4 },
        { 46387 + 86399.5 * kSecond, "2027-01-01 00:00:00", 6 },
        { -1 - 86399.7 * kSecond, "1899-12-30 00:00:00", 7 },
        { -1 - 0.3 * kSecond, "1899-12-29 00:00:00", 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DateTime time(c.days);
        EXPECT_EQ(Text(time), c.text);
        EXPECT_EQ(time.DayOfWeek(), c.dayOfWeek);
        // The start must belong to the day that the rounded fields show, not to the one in the
        // whole part. The first ten characters of the expected text are that date.
        EXPECT_EQ(Text(time.StartOfDay()), c.text.substr(0, 10) + " 00:00:00");
    }
}

TEST(DateTime, formatC_followsThePattern)
{
    struct Case {
        DateTime time;
        const char* pattern;
        const char* text;
    };
    const DateTime afternoon(2026, 12, 22, 14, 5, 9);
    // %j is the day of the year: 22 December is 365 - 9 = 356 in a common year, and the last day
    // of 2024 is 366. The 1899 row makes sure that a negative day count formats like any other,
    // with 18:00 shown as 06:00 PM.
    const std::vector<Case> cases = {
        { afternoon, "%H:%M %d %B %Y", "14:05 22 December 2026" },
        { afternoon, "%H:%M:%S", "14:05:09" },
        { afternoon, "%I:%M%p", "02:05PM" },
        { afternoon, "%d %B %Y", "22 December 2026" },
        { afternoon, "%A %a %b %j", "Tuesday Tue Dec 356" },
        { afternoon, "%c", "Tue Dec 22 14:05:09 2026" },
        { afternoon, "100%% at %H", "100% at 14" },
        { afternoon, "", "" },
        { DateTime(1899, 12, 29, 18), "%A %Y-%m-%d %I:%M %p %j", "Friday 1899-12-29 06:00 PM 363" },
        { DateTime(2024, 12, 31), "%j %a", "366 Tue" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(c.time.FormatC(c.pattern).toStdString(), c.text);
    }
}

TEST(DateTime, format_matchesFormatCInTheCLocale)
{
    const DateTime time(2026, 12, 22, 14, 5, 9);
    // These patterns depend on the locale for names or layout, so they would tell the two
    // functions apart if Format used anything but the C locale here.
    for (const char* pattern : { "%c", "%x %X", "%A %d %B %Y %I:%M %p" }) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(time.Format(pattern), time.FormatC(pattern));
    }
    EXPECT_EQ(time.FormatDefault(), time.FormatC("%c"));
}

TEST(DateTime, parse_readsTheWrittenFormsAndRefusesTheRest)
{
    const DateParseLocale dayFirst = English(true);
    const DateParseLocale monthFirst = English(false);
    const DateParseLocale french = French();
    // The locale is held by pointer, so the three locales above have to outlive the table.
    struct Case {
        const char* text;
        const DateParseLocale* locale;
        std::string expected;
    };
    // The locale decides the order in slash dates and the names, not the order in 2026-12-22. A
    // wrong order is refused, never swapped: 22/12/2026 fails when the month comes first. Day
    // names are skipped without being checked against the date, but do not make a date alone. A
    // time alone falls on 1899-12-30, and a date alone means midnight. 12:05 AM is 00:05, while
    // 13:00 PM and 0:30 AM are refused. Years need four digits, minutes and seconds two, and a
    // second date or time is an error.
    const std::vector<Case> cases = {
        { "22 December 2026", &dayFirst, "2026-12-22 00:00:00" },
        { "December 22, 2026", &dayFirst, "2026-12-22 00:00:00" },
        { "December 22 2026", &dayFirst, "2026-12-22 00:00:00" },
        { "22 Dec 2026", &dayFirst, "2026-12-22 00:00:00" },
        { "Dec. 22 2026", &dayFirst, "2026-12-22 00:00:00" },
        { "2 DECEMBER 2026", &dayFirst, "2026-12-02 00:00:00" },
        { "2026-12-22", &dayFirst, "2026-12-22 00:00:00" },
        { "2026-1-5", &dayFirst, "2026-01-05 00:00:00" },
        { "22-Dec-2026", &dayFirst, "2026-12-22 00:00:00" },
        { "22/12/2026", &dayFirst, "2026-12-22 00:00:00" },
        { "12/22/2026", &monthFirst, "2026-12-22 00:00:00" },
        { "05/12/2026", &dayFirst, "2026-12-05 00:00:00" },
        { "05/12/2026", &monthFirst, "2026-05-12 00:00:00" },
        { "29 February 2024", &dayFirst, "2024-02-29 00:00:00" },
        { "Tuesday, 22 December 2026", &dayFirst, "2026-12-22 00:00:00" },
        { "sun 22 December 2026 14:30 sat.", &dayFirst, "2026-12-22 14:30:00" },
        { "14:30", &dayFirst, "1899-12-30 14:30:00" },
        { "9:05:07", &dayFirst, "1899-12-30 09:05:07" },
        { "10:30PM", &dayFirst, "1899-12-30 22:30:00" },
        { "10:30pm", &dayFirst, "1899-12-30 22:30:00" },
        { "10:30:15 Pm", &dayFirst, "1899-12-30 22:30:15" },
        { "10:30 am", &dayFirst, "1899-12-30 10:30:00" },
        { "12:05 AM", &dayFirst, "1899-12-30 00:05:00" },
        { "12:05 PM", &dayFirst, "1899-12-30 12:05:00" },
        { "14:30 22 December 2026", &dayFirst, "2026-12-22 14:30:00" },
        { "2026-12-22 23:59:59", &dayFirst, "2026-12-22 23:59:59" },
        { " \t22  December,\t2026 , 2:05 pm  ", &dayFirst, "2026-12-22 14:05:00" },
        { "22 décembre 2026", &french, "2026-12-22 00:00:00" },
        { "22 DÉCEMBRE 2026", &french, "2026-12-22 00:00:00" },
        { "mardi 22 déc. 2026 14:30", &french, "2026-12-22 14:30:00" },
        { "mar. 22 déc 2026", &french, "2026-12-22 00:00:00" },
        { "22 mar. 2026", &french, "2026-03-22 00:00:00" },
        { "22-févr.-2026", &french, "2026-02-22 00:00:00" },

        { "", &dayFirst, "invalid" },
        { " \t ", &dayFirst, "invalid" },
        { "Tuesday", &dayFirst, "invalid" },
        { "22 December 2026 23 December 2026", &dayFirst, "invalid" },
        { "2026-12-22 22/12/2026", &dayFirst, "invalid" },
        { "14:30 15:30", &dayFirst, "invalid" },
        { "22 Decembre 2026", &dayFirst, "invalid" },
        { "22 décembre 2026", &dayFirst, "invalid" },
        { "14:30 22 December 2026 x", &dayFirst, "invalid" },
        { "31 February 2026", &dayFirst, "invalid" },
        { "29 February 2026", &dayFirst, "invalid" },
        { "13/13/2026", &dayFirst, "invalid" },
        { "22/12/2026", &monthFirst, "invalid" },
        { "24:00", &dayFirst, "invalid" },
        { "14:60", &dayFirst, "invalid" },
        { "14:30:60", &dayFirst, "invalid" },
        { "13:00 PM", &dayFirst, "invalid" },
        { "0:30 AM", &dayFirst, "invalid" },
        { "10:30PM PM", &dayFirst, "invalid" },
        { "PM", &dayFirst, "invalid" },
        { "14:3", &dayFirst, "invalid" },
        { "14:30:5", &dayFirst, "invalid" },
        { "123:00", &dayFirst, "invalid" },
        { "22/12/26", &dayFirst, "invalid" },
        { "22 December 26", &dayFirst, "invalid" },
        { "22 December 02026", &dayFirst, "invalid" },
        { "022 December 2026", &dayFirst, "invalid" },
        { "22 December", &dayFirst, "invalid" },
        { "0099-12-22", &dayFirst, "invalid" },
        { "22.12.2026", &dayFirst, "invalid" },
        { "2026/12/22", &dayFirst, "invalid" },
        { "22-12-2026", &dayFirst, "invalid" },
        { "22", &dayFirst, "invalid" },
        { "2026", &dayFirst, "invalid" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The texts hold accented letters, so they are decoded as UTF-8 before parsing.
        EXPECT_EQ(Text(DateTime::Parse(QString::fromUtf8(c.text), *c.locale)), c.expected);
    }
}
