/*
 * Pins the exact bytes that FeedRowsCsv writes for a list of readings: header, row order, number
 * format, quoting and CRLF line ends. The rows go in shuffled, so the expected text shows the
 * sorting as well as the formatting. An empty list must still give the header line.
 */
#include <gtest/gtest.h>

#include "export/FeedCsv.h"

TEST(FeedCsv, rowsByStationThenTime_inUtc_withEmptyFieldsWhereAValueIsMissing)
{
    // 2026-12-22 14:50 and 15:00 UTC.
    constexpr Instant kAt = 1797951000;
    const auto row
        = [](const char* station, Instant at, std::optional<double> temp, std::optional<double> speed,
              std::optional<double> gust, std::optional<double> degrees) {
              FeedRow r;
              r.station = QString::fromUtf8(station);
              r.at = at;
              r.airTemp = temp;
              r.windSpeed = speed;
              r.windGust = gust;
              r.windDirDeg = degrees;
              return r;
          };
    // Among the cases: Buoy 9 must come before Buoy 10, though plain text order would put it
    // after; 11.25 degrees, halfway between N and NNE, must read NNE; and 5.1 m/s turned into
    // knots must keep its digits, 9.913606911447085.
    std::vector<FeedRow> rows = {
        row("KSEA", kAt + 600, 4.5, 5.1 * 3600 / 1852, 14.0, 350.0),
        row("Buoy 10", kAt, std::nullopt, 12.0, std::nullopt, std::nullopt),
        row("KSEA", kAt, -0.5, 0.0, std::nullopt, 11.25),
        row("Buoy 9", kAt, 10.0, std::nullopt, std::nullopt, 202.5),
        row("Pier, \"North\"", kAt, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
        row("Harbour", kAt, 7.0, 8.5, std::nullopt, std::nullopt),
    };
    // A feed that names directions only.
    rows.back().directionName = QStringLiteral("WSW");
    EXPECT_EQ(FeedRowsCsv(rows),
        QByteArray("Station,Time (UTC),Wind Direction,Wind Direction (deg),Wind Speed (kts),Wind Gust (kts),"
                   "Temperature (C)\r\n"
                   "Buoy 9,2026-12-22T14:50:00Z,SSW,202.5,,,10\r\n"
                   "Buoy 10,2026-12-22T14:50:00Z,,,12,,\r\n"
                   "Harbour,2026-12-22T14:50:00Z,WSW,,8.5,,7\r\n"
                   "KSEA,2026-12-22T14:50:00Z,NNE,11.25,0,,-0.5\r\n"
                   "KSEA,2026-12-22T15:00:00Z,N,350,9.913606911447085,14,4.5\r\n"
                   "\"Pier, \"\"North\"\"\",2026-12-22T14:50:00Z,,,,,\r\n"));
    EXPECT_EQ(FeedRowsCsv({}),
        QByteArray("Station,Time (UTC),Wind Direction,Wind Direction (deg),Wind Speed (kts),Wind Gust (kts),"
                   "Temperature (C)\r\n"));
}
