/*
 * Turns date-times into fixed-width text and back, and floats into doubles that keep the float's
 * short decimal form. The two time functions share one layout of 19 characters, so a position
 * changed in one must change in the other.
 */
#include "StoredValue.h"

#include <charconv>
#include <cmath>

namespace {
// Digits at text[at..at+count), or -1.
int Digits(const char* text, int at, int count)
{
    // A sign or a space is refused too, so a parsed value is never negative and -1 can only mean
    // failure.
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}
} // namespace

QByteArray ToStoredTime(const DateTime& time)
{
    const DateTimeFields f = time.Fields();
    char text[19];
    const auto put = [&text](int at, int value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            text[i] = char('0' + value % 10);
    };
    put(0, f.year, 4);
    text[4] = '-';
    put(5, f.month, 2);
    text[7] = '-';
    put(8, f.day, 2);
    text[10] = ' ';
    put(11, f.hour, 2);
    text[13] = ':';
    put(14, f.minute, 2);
    text[16] = ':';
    put(17, f.second, 2);
    return QByteArray(text, sizeof text);
}

DateTime FromStoredTime(const char* text, int length)
{
    // The length is tested before the separators, so that no index runs past a shorter text.
    if (!text || length != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':'
        || text[16] != ':')
        return DateTime::Invalid();
    const int fields[] = { Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2), Digits(text, 11, 2),
        Digits(text, 14, 2), Digits(text, 17, 2) };
    for (int field : fields) {
        if (field < 0)
            return DateTime::Invalid();
    }
    return DateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
}

double ToStoredReal(float value)
{
    // Readings mostly have a few decimals; those are found without writing the number out.
    double scale = 1.0;
    for (int decimals = 0; decimals <= 4; ++decimals, scale *= 10.0) {
        // 0.1f widens to about 0.1000000015; times 10 and rounded it is 1, and 1 / 10 narrows back
        // to 0.1f, so 0.1 is returned.
        const double candidate = std::nearbyint(double(value) * scale) / scale;
        if (float(candidate) == value)
            return candidate;
    }
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    // Starts as the plain widening, which stands if the parse below fails.
    double stored = value;
    std::from_chars(text, written.ptr, stored);
    return stored;
}
