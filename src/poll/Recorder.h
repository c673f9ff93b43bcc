#pragma once

#include <optional>

#include <QString>

#include "PageParser.h"

class CWindDatabase;

// A number at the start of a cell, read as the "C" locale writes it whatever the user's locale:
// optional white space, sign, digits with an optional point and exponent; the rest is ignored.
std::optional<float> ReadCellNumber(QStringView cell);

// Stores one observation per data row (rows 2 on) and brings each station's latest reading up to date,
// registering stations met for the first time. The page's rows go in one transaction; the number of rows
// recorded.
int RecordObservations(CWindDatabase& data, const DateTime& stamp, const PageTable& table);

// Reads the page's stamp and first table and records its rows when the stamp is later than pageStamp,
// which then takes the new stamp. The number of observations recorded.
int ProcessPage(CWindDatabase& data, const QString& page, DateTime& pageStamp);
