#include "CsvFields.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

char* WriteShortestNumber(char* out, double value)
{
    // Zero of either sign is "0".
    if (value == 0) {
        *out = '0';
        return out + 1;
    }
    // Whole numbers, as degrees and many readings are, take the much quicker integer form, which is the
    // same text.
    constexpr double kExactWhole = 9007199254740992.0; // 2^53
    if (value > -kExactWhole && value < kExactWhole) {
        const auto whole = static_cast<std::int64_t>(value);
        if (static_cast<double>(whole) == value)
            return std::to_chars(out, out + MaxNumberChars, whole).ptr;
    }
    return std::to_chars(out, out + MaxNumberChars, value, std::chars_format::fixed).ptr;
}

char* WriteTwoDecimals(char* out, double value)
{
    if (!std::isfinite(value))
        return WriteShortestNumber(out, value);
    char text[MaxNumberChars];
    const char* const end = WriteShortestNumber(text, value);
    const char* digits = text;
    const bool negative = *digits == '-';
    if (negative)
        ++digits;
    const char* point
        = static_cast<const char*>(std::memchr(digits, '.', static_cast<std::size_t>(end - digits)));
    const char* const wholeEnd = point ? point : end;

    // The whole part and two decimals as one run of digits, with a leading zero for a carry to grow into.
    char rounded[MaxNumberChars];
    char* r = rounded;
    *r++ = '0';
    for (const char* d = digits; d < wholeEnd; ++d)
        *r++ = *d;
    const char* fraction = point ? point + 1 : end;
    for (int i = 0; i < 2; ++i)
        *r++ = fraction < end ? *fraction++ : '0';
    // The shortest text is exact for this purpose: a third decimal of 5 or more rounds away from zero.
    if (fraction < end && *fraction >= '5') {
        char* d = r - 1;
        while (*d == '9')
            *d-- = '0';
        ++*d;
    }
    const char* first = rounded;
    while (first < r - 3 && *first == '0')
        ++first;
    bool zero = true;
    for (const char* d = first; d < r; ++d)
        zero = zero && *d == '0';
    if (negative && !zero)
        *out++ = '-';
    for (const char* d = first; d < r - 2; ++d)
        *out++ = *d;
    *out++ = '.';
    *out++ = r[-2];
    *out++ = r[-1];
    return out;
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string field;
    field.reserve(text.size() + 2);
    field += '"';
    for (const char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    field += '"';
    return field;
}

std::string SpreadsheetSafeField(std::string_view text)
{
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos)
        return CsvField(text);
    return CsvField('\'' + std::string(text));
}
