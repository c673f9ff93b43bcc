#pragma once

#include <QByteArray>

#include "LocalHttpServer.h"

// Small files of each format a source may give, written from the formats' descriptions: two stations
// each, one of them with every value missing or unreported.
// The observations page: its stamp, two heading rows, a full row and one with no temperature and a
// direction that is none of the sixteen.
extern const QByteArray kTableFile;
// Buoys: two header lines, fields apart by runs of spaces, speeds in m/s, MM missing.
extern const QByteArray kNdbcFile;
// An aviation cache: a preamble before the header, VRB for a variable direction, an empty gust.
extern const QByteArray kMetarFile;
// A national network: fields apart by ';', speeds in km/h, - missing.
extern const QByteArray kSwissMetNetFile;

// What a server of those files answers: /table.html, /ndbc.txt, /metars.csv, /metars.cache.csv.gz (the
// same file in gzip, as a .gz is served, with no word of the packing) and /swiss.csv; 404 Not Found, with
// a page saying so, for any other path.
HttpResponse FeedFileAnswer(const HttpRequest& request);
