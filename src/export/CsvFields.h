#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The texts of the export's fields.

// Room enough for any double written below: the longest fixed forms have a few hundred digits.
inline constexpr std::size_t MaxNumberChars = 400;

// The shortest fixed-notation text that reads back as value ("12.5", "15", "0.0000001"), never "-0".
char* WriteShortestNumber(char* out, double value);
// Two decimals, the exact decimal of value's shortest text rounded half away from zero, never "-0.00".
char* WriteTwoDecimals(char* out, double value);
// text as one field: in quotes, with its quotes doubled, when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);
// text as one field that a spreadsheet takes as text, never as a formula: a text that begins with '=',
// '+', '-', '@', a tab or a carriage return gets an apostrophe before it. For text fields only: a number
// such as -3.5 is written as it is.
std::string SpreadsheetSafeField(std::string_view text);
