/*
 * Serves four small sample weather feeds, held as constant byte arrays, to whichever test server
 * calls the handler. A request's target is compared whole with each known path, so
 * "/swiss.csv?x=1" falls through to the 404 page. The handler keeps no state between calls: the
 * same target gets the same body each time.
 */
#include "FeedFiles.h"

// These arrays are const, which alone would keep them private to this source; the extern
// declarations in the included header make them linkable from other tests. Each row has nine
// cells, with the station in the first, the temperature in the fourth, the direction in the
// seventh and the speed in the ninth.
const QByteArray kTableFile
    = "<p>Last updated: 14:30:00 local time, Tuesday 22 December 2026\n"
      "<table><tr><th>x<tr><th>Station<th>.<th>.<th>Temp<th>.<th>.<th>Dir<th>.<th>kts\n"
      "<tr><td>Bay<td>.<td>.<td>-<td>.<td>.<td>Calm<td>.<td>0\n"
      "<tr><td>Alpha Point<td>.<td>.<td>14.3<td>.<td>.<td>NNE<td>.<td>12.5\n"
      "</table>";

const QByteArray kNdbcFile = "#STN       LAT      LON  YYYY MM DD hh mm WDIR WSPD   GST  ATMP\n"
                             "#text      deg      deg    yr mo day hr mn degT  m/s   m/s  degC\n"
                             "BURL1       MM       MM  2026 12 22 14 30   MM   MM    MM    MM\n"
                             "41001   34.724  -72.317  2026 12 22 14 50  250  7.0   9.5  -1.5\n";

const QByteArray kMetarFile
    = "No errors\n"
      "No warnings\n"
      "3 ms\n"
      "data source=metars\n"
      "2 results\n"
      "raw_text,station_id,observation_time,latitude,longitude,temp_c,dewpoint_c,wind_dir_degrees,"
      "wind_speed_kt,wind_gust_kt,flight_category\n"
      "KJFK 221450Z 31015G25KT,KJFK,2026-12-22T14:50:00Z,40.6392,-73.7639,8.3,-6.1,310,15,25,VFR\n"
      "KBOS 221445Z VRB03KT,KBOS,2026-12-22T14:45:00Z,42.3606,-71.0097,-2,-8,VRB,3,,VFR\n";

// The last two columns are the speed and the gust: 18.5 km/h divided by 1.852 is about 9.99 knots.
const QByteArray kSwissMetNetFile = "Station/Location;Date;tre200s0;rre150z0;dkl010z0;fu3010z0;fu3010z1\n"
                                    "SMA;202612221450;-;-;-;-;-\n"
                                    "BER;202612221450;-0.5;0;200;18.5;33.3\n";

HttpResponse FeedFileAnswer(const HttpRequest& request)
{
    HttpResponse response;
    if (request.target == "/table.html")
        response.body = kTableFile;
    else if (request.target == "/ndbc.txt")
        response.body = kNdbcFile;
    else if (request.target == "/metars.csv")
        response.body = kMetarFile;
    else if (request.target == "/metars.cache.csv.gz")
        response.body = Gzip(kMetarFile);
    else if (request.target == "/swiss.csv")
        response.body = kSwissMetNetFile;
    else {
        response.status = 404;
        response.body = "<html><body>Not Found</body></html>";
    }
    return response;
}
