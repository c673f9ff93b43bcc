#pragma once

#include <QByteArray>

#include "core/DateTime.h"

// How values are kept in the file. Date-times are local-time text "YYYY-MM-DD HH:MM:SS", which sorts and
// compares correctly and which SQLite's date functions and other tools read.
QByteArray ToStoredTime(const DateTime& time);
// Invalid for anything but that exact form.
DateTime FromStoredTime(const char* text, int length);

// A float as the double nearest its shortest decimal form, so that 0.1f is stored as 0.1 and not as
// 0.100000001490116; reading it back gives the same float.
double ToStoredReal(float value);
