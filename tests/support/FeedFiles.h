#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// Small files of the per-row formats, written from the formats' descriptions, for the programs' tests: the
// times are 22 December 2026 in UTC, and BER comes in both the metar and the swissmetnet file.
namespace FeedFiles {
// 41001 full (250°, 7 m/s gusting 9.5), BURL1 every field missing.
inline const QByteArray Ndbc
    = "#STN       LAT      LON  YYYY MM DD hh mm WDIR WSPD   GST WVHT   PRES  ATMP  WTMP\n"
      "#text      deg      deg    yr mo day hr mn degT  m/s   m/s    m    hPa  degC  degC\n"
      "41001   34.724  -72.317  2026 12 22 14 50  250  7.0   9.5  1.2 1016.2  -1.5  23.0\n"
      "BURL1       MM       MM  2026 12 22 14 30   MM   MM    MM   MM     MM    MM    MM\n";

// After a preamble: KJFK 310° gusting, KBOS variable with no gust, BER, and EGLL, which a filter of names
// leaves out.
inline const QByteArray Metar
    = "No errors\n"
      "No warnings\n"
      "3 ms\n"
      "data source=metars\n"
      "4 results\n"
      "raw_text,station_id,observation_time,latitude,longitude,temp_c,dewpoint_c,wind_dir_degrees,"
      "wind_speed_kt,wind_gust_kt,flight_category\n"
      "KJFK 221450Z 31015G25KT,KJFK,2026-12-22T14:50:00Z,40.6392,-73.7639,8.3,-6.1,310,15,25,VFR\n"
      "KBOS 221445Z VRB03KT,KBOS,2026-12-22T14:45:00Z,42.3606,-71.0097,-2,-8,VRB,3,,VFR\n"
      "BER 221450Z 20010KT,BER,2026-12-22T14:50:00Z,46.99,7.46,-2,-6,200,10,,VFR\n"
      "EGLL 221450Z 27008KT,EGLL,2026-12-22T14:50:00Z,51.47,-0.45,6,2,270,8,,VFR\n";

// BER ten minutes before its metar (240°, 14.4 km/h gusting 27), SMA every field missing.
inline const QByteArray SwissMetNet
    = "Station/Location;Date;tre200s0;rre150z0;ure200s0;dkl010z0;fu3010z0;fu3010z1;prestas0\n"
      "BER;202612221440;-2.5;0.0;88.1;240;14.4;27.0;948.2\n"
      "SMA;202612221440;-;-;-;-;-;-;-\n";

// A metar file without its wind speed.
inline const QByteArray MetarWithoutSpeed = "raw_text,station_id,observation_time,latitude,longitude,temp_c,"
                                            "dewpoint_c,wind_dir_degrees,wind_gust_kt\n"
                                            "X,KJFK,2026-12-22T14:50:00Z,40.6,-73.7,8,-6,310,25\n";

// What the files above come to in the record, by station then time: the time, the direction's point, the
// degrees, the speed and gust in knots to three places, the temperature.
inline const QStringList Recorded {
    "41001|2026-12-22T14:50:00Z|WSW|250.0|13.607|18.467|-1.5",
    "BER|2026-12-22T14:40:00Z|WSW|240.0|7.775|14.579|-2.5",
    "BER|2026-12-22T14:50:00Z|SSW|200.0|10.0|NULL|-2.0",
    "BURL1|2026-12-22T14:30:00Z|NULL|NULL|NULL|NULL|NULL",
    "KBOS|2026-12-22T14:45:00Z|NULL|NULL|3.0|NULL|-2.0",
    "KJFK|2026-12-22T14:50:00Z|NW|310.0|15.0|25.0|8.3",
    "SMA|2026-12-22T14:40:00Z|NULL|NULL|NULL|NULL|NULL",
};

// The query whose rows are Recorded, for the stations of the files above.
inline const QString RecordedQuery = QStringLiteral(
    "SELECT Station, strftime('%Y-%m-%dT%H:%M:%SZ', ObsTimeUtc, 'unixepoch'), Direction, WindDirDeg, "
    "round(WindSpeed, 3), round(WindGust, 3), round(AirTemp, 3) FROM Observations JOIN Station USING "
    "(StationID) LEFT JOIN WindDirection ON DirectionID = WindDirID WHERE Station NOT LIKE 'Station %' "
    "ORDER BY Station, ObsTimeUtc");

// The file as a server of files sends it: packed, it goes as a .gz file goes, with no word of it.
inline LocalHttpServer::Handler Serving(const QByteArray& body, bool packed = false)
{
    return [file = packed ? Gzip(body) : body](const HttpRequest&) {
        HttpResponse response;
        response.body = file;
        return response;
    };
}
} // namespace FeedFiles
