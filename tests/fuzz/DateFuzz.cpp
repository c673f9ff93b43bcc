/*
 * Feeds the fuzzer's bytes as text to the date parser twice, once with the default locale and once
 * with French names and the month before the day, and aborts when a parsed date does not survive a
 * round trip through its fields.
 */
#include "FuzzTargets.h"

#include <cstdlib>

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
        l.shortMonthNames = { "janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.",
            "nov.", "déc." };
        // Seven full names from Monday on, then the seven short ones in the same order.
        l.dayNames = { "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche", "lun.", "mar.",
            "mer.", "jeu.", "ven.", "sam.", "dim." };
        return l;
    }();
    return locale;
}

// A parsed value is one that the field constructor accepts and gives back field for field.
void CheckParsed(const DateTime& parsed)
{
    // Text that is no date is a normal outcome, not a fault.
    if (!parsed.IsValid())
        return;
    const DateTimeFields f = parsed.Fields();
    const DateTime rebuilt(f.year, f.month, f.day, f.hour, f.minute, f.second);
    if (!rebuilt.IsValid() || rebuilt != parsed)
        std::abort();
}
} // namespace

int FuzzDate(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(FuzzBytes(data, size));
    CheckParsed(DateTime::Parse(text));
    CheckParsed(DateTime::Parse(text, MonthFirstLocale()));
    return 0;
}
