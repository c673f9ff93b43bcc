#include "DateTime.h"

#include <chrono>
#include <cmath>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <QLocale>
#include <QRegularExpression>

#include "Clock.h"

namespace {
using std::chrono::sys_days;

constexpr long long kSecondsPerDay = std::chrono::seconds(std::chrono::days(1)).count();
constexpr sys_days kZeroDate = std::chrono::year(1899) / std::chrono::December / 30;

// Days since the zero date.
constexpr long long DayNumber(sys_days date)
{
    return (date - kZeroDate).count();
}

constexpr long long kFirstDay = DayNumber(std::chrono::year(100) / std::chrono::January / 1);
constexpr long long kLastDay = DayNumber(std::chrono::year(9999) / std::chrono::December / 31);

// The stored value counts the fraction forward from midnight even before the zero date, so its order is
// not that of time. The linear value is the plain point in time, which ordering and arithmetic need.
double Linear(double days)
{
    return days >= 0 ? days : 2 * std::trunc(days) - days;
}

double FromLinear(double linear)
{
    if (linear >= 0)
        return linear;
    const double day = std::floor(linear);
    const double days = day - (linear - day);
    // A fraction a hair short of a whole day is lost in the subtraction; that point is the next midnight.
    return std::trunc(days) == day ? days : day + 1;
}

long long RoundedSeconds(double linear)
{
    return std::llround(linear * static_cast<double>(kSecondsPerDay));
}

// Valid when the value, to the nearest second, lies within 100-01-01 00:00:00 and 9999-12-31 23:59:59.
bool InRange(double linear)
{
    // The first test also refuses NaN and keeps the rounding clear of overflow.
    if (!(linear > static_cast<double>(kFirstDay - 1) && linear < static_cast<double>(kLastDay + 2)))
        return false;
    const long long seconds = RoundedSeconds(linear);
    return seconds >= kFirstDay * kSecondsPerDay && seconds < (kLastDay + 1) * kSecondsPerDay;
}

struct SplitFields : DateTimeFields {
    sys_days date;
};

SplitFields Split(double days)
{
    const std::chrono::sys_seconds point = kZeroDate + std::chrono::seconds(RoundedSeconds(Linear(days)));
    SplitFields fields;
    fields.date = std::chrono::floor<std::chrono::days>(point);
    const std::chrono::hh_mm_ss time(point - fields.date);
    fields.hour = static_cast<int>(time.hours().count());
    fields.minute = static_cast<int>(time.minutes().count());
    fields.second = static_cast<int>(time.seconds().count());
    const std::chrono::year_month_day civil(fields.date);
    fields.year = static_cast<int>(civil.year());
    fields.month = static_cast<int>(static_cast<unsigned>(civil.month()));
    fields.day = static_cast<int>(static_cast<unsigned>(civil.day()));
    return fields;
}

QString FormatIn(double days, const QString& pattern, const std::locale& locale)
{
    const SplitFields fields = Split(days);
    std::tm tm {};
    tm.tm_year = fields.year - 1900;
    tm.tm_mon = fields.month - 1;
    tm.tm_mday = fields.day;
    tm.tm_hour = fields.hour;
    tm.tm_min = fields.minute;
    tm.tm_sec = fields.second;
    tm.tm_wday = static_cast<int>(std::chrono::weekday(fields.date).c_encoding());
    const sys_days newYear = std::chrono::year(fields.year) / std::chrono::January / 1;
    tm.tm_yday = static_cast<int>((fields.date - newYear).count());
    // Whether summer time applies is not known, so the zone conversions give nothing.
    tm.tm_isdst = -1;
    const std::wstring widePattern = pattern.toStdWString();
    // A list formats a time for every row; building and imbuing a stream each time costs more than the
    // formatting, so each thread keeps one per locale.
    thread_local std::wostringstream user;
    thread_local std::wostringstream classic;
    std::wostringstream& out = &locale == &std::locale::classic() ? classic : user;
    if (out.getloc() != locale)
        out.imbue(locale);
    out.str(std::wstring());
    out.clear();
    out << std::put_time(&tm, widePattern.c_str());
    return QString::fromStdWString(out.str());
}

const std::locale& UserLocale()
{
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

const char16_t* const kEnglishMonths[] = { u"January", u"February", u"March", u"April", u"May", u"June",
    u"July", u"August", u"September", u"October", u"November", u"December" };
const char16_t* const kEnglishDays[]
    = { u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday" };

// Names match in any letter case, and a trailing full stop on either side does not count.
bool SameName(QStringView word, QStringView name)
{
    if (word.endsWith(u'.'))
        word.chop(1);
    if (name.endsWith(u'.'))
        name.chop(1);
    return !word.isEmpty() && word.compare(name, Qt::CaseInsensitive) == 0;
}

// 1 to 12, or 0 for a word that names no month.
int MonthNumber(QStringView word, const DateParseLocale& locale)
{
    for (qsizetype i = 0; i < 12; ++i) {
        const QStringView english(kEnglishMonths[i]);
        const auto inList
            = [&](const QStringList& names) { return i < names.size() && SameName(word, names[i]); };
        if (SameName(word, english) || SameName(word, english.left(3)) || inList(locale.monthNames)
            || inList(locale.shortMonthNames))
            return static_cast<int>(i + 1);
    }
    return 0;
}

bool IsWeekday(QStringView word, const DateParseLocale& locale)
{
    for (const char16_t* name : kEnglishDays) {
        if (SameName(word, name) || SameName(word, QStringView(name).left(3)))
            return true;
    }
    for (const QString& name : locale.dayNames) {
        if (SameName(word, name))
            return true;
    }
    return false;
}

// The value of a word of minDigits to maxDigits ASCII digits, else -1.
int Number(QStringView word, qsizetype minDigits, qsizetype maxDigits)
{
    if (word.size() < minDigits || word.size() > maxDigits)
        return -1;
    for (QChar c : word) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    return word.toInt();
}

enum class Meridiem { None, Am, Pm };

Meridiem MeridiemOf(QStringView word)
{
    if (word.compare(u"am", Qt::CaseInsensitive) == 0)
        return Meridiem::Am;
    if (word.compare(u"pm", Qt::CaseInsensitive) == 0)
        return Meridiem::Pm;
    return Meridiem::None;
}

struct TimePart {
    int hour = 0;
    int minute = 0;
    int second = 0;
    Meridiem meridiem = Meridiem::None;
};

// A date-time without a date part lies on the zero date.
struct DatePart {
    int year = 1899;
    int month = 12;
    int day = 30;
};

// The time part that starts at words[at], moving at past it; field ranges are checked by the caller.
std::optional<TimePart> TakeTime(const QStringList& words, qsizetype& at)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?(am|pm)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(words[at]);
    if (!match.hasMatch())
        return std::nullopt;
    TimePart time { match.capturedView(1).toInt(), match.capturedView(2).toInt(),
        match.capturedView(3).toInt(), MeridiemOf(match.capturedView(4)) };
    ++at;
    if (time.meridiem == Meridiem::None && at < words.size()) {
        time.meridiem = MeridiemOf(words[at]);
        if (time.meridiem != Meridiem::None)
            ++at;
    }
    return time;
}

// The date part that starts at words[at], moving at past it; field ranges are checked by the caller.
std::optional<DatePart> TakeDate(const QStringList& words, qsizetype& at, const DateParseLocale& locale)
{
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    static const QRegularExpression numeric(QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})$"));
    static const QRegularExpression dashed(QStringLiteral("^([0-9]{1,2})-([^-]+)-([0-9]{4})$"));

    const QString& word = words[at];
    if (const QRegularExpressionMatch match = iso.match(word); match.hasMatch()) {
        ++at;
        return DatePart { match.capturedView(1).toInt(), match.capturedView(2).toInt(),
            match.capturedView(3).toInt() };
    }
    if (const QRegularExpressionMatch match = numeric.match(word); match.hasMatch()) {
        ++at;
        const int first = match.capturedView(1).toInt();
        const int second = match.capturedView(2).toInt();
        const int year = match.capturedView(3).toInt();
        return locale.dayBeforeMonth ? DatePart { year, second, first } : DatePart { year, first, second };
    }
    if (const QRegularExpressionMatch match = dashed.match(word); match.hasMatch()) {
        const int month = MonthNumber(match.capturedView(2), locale);
        if (month == 0)
            return std::nullopt;
        ++at;
        return DatePart { match.capturedView(3).toInt(), month, match.capturedView(1).toInt() };
    }
    if (at + 2 >= words.size())
        return std::nullopt;
    const int year = Number(words[at + 2], 4, 4);
    if (year < 0)
        return std::nullopt;
    int day = Number(words[at], 1, 2);
    int month = MonthNumber(words[at + 1], locale);
    if (day < 0 || month == 0) {
        month = MonthNumber(words[at], locale);
        day = Number(words[at + 1], 1, 2);
    }
    if (day < 0 || month == 0)
        return std::nullopt;
    at += 3;
    return DatePart { year, month, day };
}
} // namespace

const DateParseLocale& DateParseLocale::User()
{
    static const DateParseLocale user = [] {
        const QLocale system = QLocale::system();
        DateParseLocale locale;
        const QString shortDate = system.dateFormat(QLocale::ShortFormat);
        const qsizetype dayAt = shortDate.indexOf(u'd');
        const qsizetype monthAt = shortDate.indexOf(u'M');
        locale.dayBeforeMonth = monthAt < 0 || (dayAt >= 0 && dayAt < monthAt);
        for (int i = 1; i <= 12; ++i) {
            locale.monthNames << system.monthName(i, QLocale::LongFormat);
            locale.shortMonthNames << system.monthName(i, QLocale::ShortFormat);
        }
        for (int i = 1; i <= 7; ++i)
            locale.dayNames << system.dayName(i, QLocale::LongFormat)
                            << system.dayName(i, QLocale::ShortFormat);
        return locale;
    }();
    return user;
}

DateTime::DateTime(double days)
    : m_days(days)
    , m_valid(InRange(Linear(days)))
{
    if (!m_valid)
        m_days = 0;
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second)
{
    const std::chrono::year calendarYear(year);
    // The month is known good before it names its last day.
    m_valid = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1
        && static_cast<unsigned>(day)
            <= static_cast<unsigned>((calendarYear / month / std::chrono::last).day())
        && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    if (!m_valid)
        return;
    const sys_days date = calendarYear / month / day;
    const long long secondOfDay = hour * 3600 + minute * 60 + second;
    m_days = FromLinear(static_cast<double>(DayNumber(date))
        + static_cast<double>(secondOfDay) / static_cast<double>(kSecondsPerDay));
}

DateTime DateTime::Invalid()
{
    DateTime value;
    value.m_valid = false;
    return value;
}

DateTime DateTime::Now()
{
    return Clock::Now();
}

DateTime DateTime::Parse(const QString& text, const DateParseLocale& locale)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    QStringList words = text.split(separators, Qt::SkipEmptyParts);
    // Weekday words are not checked against the date. One that also names a month (French "mar.") is
    // dropped only where no date starts with it.
    words.removeIf(
        [&locale](const QString& word) { return IsWeekday(word, locale) && MonthNumber(word, locale) == 0; });

    std::optional<DatePart> date;
    std::optional<TimePart> time;
    for (qsizetype at = 0; at < words.size();) {
        if (const std::optional<TimePart> timePart = TakeTime(words, at)) {
            if (time)
                return Invalid();
            time = timePart;
        } else if (const std::optional<DatePart> datePart = TakeDate(words, at, locale)) {
            if (date)
                return Invalid();
            date = datePart;
        } else if (IsWeekday(words[at], locale)) {
            ++at;
        } else {
            return Invalid();
        }
    }
    if (!date && !time)
        return Invalid();

    const DatePart d = date.value_or(DatePart {});
    TimePart t = time.value_or(TimePart {});
    if (t.meridiem != Meridiem::None) {
        if (t.hour < 1 || t.hour > 12)
            return Invalid();
        t.hour = t.hour % 12 + (t.meridiem == Meridiem::Pm ? 12 : 0);
    }
    return DateTime(d.year, d.month, d.day, t.hour, t.minute, t.second);
}

int DateTime::Year() const
{
    return m_valid ? Split(m_days).year : 0;
}

int DateTime::Month() const
{
    return m_valid ? Split(m_days).month : 0;
}

int DateTime::Day() const
{
    return m_valid ? Split(m_days).day : 0;
}

int DateTime::Hour() const
{
    return m_valid ? Split(m_days).hour : 0;
}

int DateTime::Minute() const
{
    return m_valid ? Split(m_days).minute : 0;
}

int DateTime::Second() const
{
    return m_valid ? Split(m_days).second : 0;
}

DateTimeFields DateTime::Fields() const
{
    if (!m_valid)
        return {};
    return Split(m_days);
}

int DateTime::DayOfWeek() const
{
    return m_valid ? static_cast<int>(std::chrono::weekday(Split(m_days).date).c_encoding()) + 1 : 0;
}

DateTime DateTime::StartOfDay() const
{
    if (!m_valid)
        return *this;
    // A whole day reads the same in the stored and the linear form.
    return DateTime(static_cast<double>(DayNumber(Split(m_days).date)));
}

DateTime DateTime::AddDays(double days) const
{
    if (!m_valid)
        return *this;
    return DateTime(FromLinear(Linear(m_days) + days));
}

double DateTime::DaysSince(const DateTime& other) const
{
    if (!m_valid || !other.m_valid)
        return 0;
    return Linear(m_days) - Linear(other.m_days);
}

QString DateTime::Format(const QString& pattern) const
{
    return m_valid ? FormatIn(m_days, pattern, UserLocale()) : QString();
}

QString DateTime::FormatC(const QString& pattern) const
{
    return m_valid ? FormatIn(m_days, pattern, std::locale::classic()) : QString();
}

QString DateTime::FormatDefault() const
{
    return Format(QStringLiteral("%c"));
}

bool operator==(const DateTime& a, const DateTime& b)
{
    if (!a.m_valid || !b.m_valid)
        return a.m_valid == b.m_valid;
    return Linear(a.m_days) == Linear(b.m_days);
}

bool operator<(const DateTime& a, const DateTime& b)
{
    // An invalid value comes before every valid one.
    if (!a.m_valid || !b.m_valid)
        return !a.m_valid && b.m_valid;
    return Linear(a.m_days) < Linear(b.m_days);
}

QDate FirstNamedDay()
{
    return QDate(1900, 1, 1);
}

QDate LastNamedDay()
{
    return QDate(9998, 12, 31);
}
