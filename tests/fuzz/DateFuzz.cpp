#include "FuzzTargets.h"

#include <QString>

#include "FuzzInput.h"
#include "core/DateTime.h"

namespace {
const DateParseLocale& MonthFirstLocale()
{
    static const DateParseLocale locale = [] {
        DateParseLocale l;
        l.dayBeforeMonth = false;
        l.monthNames = { "janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre",
            "octobre", "novembre", "décembre" };
        l.shortMonthNames = { "janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.",
            "oct.", "nov.", "déc." };
        l.dayNames = { "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche", "lun.",
            "mar.", "mer.", "jeu.", "ven.", "sam.", "dim." };
        return l;
    }();
    return locale;
}

const DateParseLocale& DayFirstLocale()
{
    static const DateParseLocale locale;
    return locale;
}

// A parsed value is one that the field constructor accepts and gives back field for field, and each
// written form of it, numeric and with the month's name, parses back to it in a locale of that order.
void CheckParsed(const DateTime& parsed)
{
    if (!parsed.IsValid())
        return;
    const DateTimeFields f = parsed.Fields();
    const DateTime rebuilt(f.year, f.month, f.day, f.hour, f.minute, f.second);
    FuzzCheck(rebuilt.IsValid() && rebuilt == parsed, "a parsed date is one its fields rebuild");
    const struct {
        const char* pattern;
        const DateParseLocale& locale;
    } forms[] = {
        { "%Y-%m-%d %H:%M:%S", DayFirstLocale() },
        { "%d/%m/%Y %H:%M:%S", DayFirstLocale() },
        { "%m/%d/%Y %H:%M:%S", MonthFirstLocale() },
        { "%H:%M:%S %A %d %B %Y", DayFirstLocale() },
    };
    for (const auto& form : forms)
        FuzzCheck(DateTime::Parse(rebuilt.FormatC(QLatin1String(form.pattern)), form.locale) == rebuilt,
            "a formatted date parses back to itself");
}
} // namespace

int FuzzDate(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(FuzzBytes(data, size));
    CheckParsed(DateTime::Parse(text));
    CheckParsed(DateTime::Parse(text, MonthFirstLocale()));
    return 0;
}
