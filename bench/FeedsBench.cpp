/*
 * Times one poll of a METAR cache file: a CSV text of 5,000 stations is built once in memory, then
 * each iteration parses all of it and filters the rows down to twenty names. StationName supplies
 * both the rows of the file and the names in the filter, so the two must match.
 */
#include <benchmark/benchmark.h>

#include "feeds/FeedFilter.h"
#include "feeds/FeedRow.h"

namespace {
constexpr int kStations = 5000;
constexpr int kKept = 20;

QString StationName(int i)
{
    // Base 36 padded to four digits: 250 gives K006Y and 4750 gives K03NY. QString writes the
    // digits in lower case, hence toUpper.
    return QStringLiteral("K%1").arg(i, 4, 36, QLatin1Char('0')).toUpper();
}

// An aviation weather cache as the public one is laid out: its preamble, its full header, every column
// filled as a busy station's report fills it.
QByteArray MetarFile()
{
    // The count in the preamble is plain text and does not follow kStations. sky_cover and
    // cloud_base_ft_agl stand four times in the header, so a name alone does not identify those
    // columns.
    QByteArray file
        = "No errors\nNo warnings\n12 ms\ndata source=metars\n5000 results\n"
          "raw_text,station_id,observation_time,latitude,longitude,temp_c,dewpoint_c,wind_dir_degrees,"
          "wind_speed_kt,wind_gust_kt,visibility_statute_mi,altim_in_hg,sea_level_pressure_mb,corrected,"
          "auto,auto_station,maintenance_indicator_on,no_signal,lightning_sensor_off,"
          "freezing_rain_sensor_off,present_weather_sensor_off,wx_string,sky_cover,cloud_base_ft_agl,"
          "sky_cover,cloud_base_ft_agl,sky_cover,cloud_base_ft_agl,sky_cover,cloud_base_ft_agl,"
          "flight_category,three_hr_pressure_tendency_mb,maxT_c,minT_c,maxT24hr_c,minT24hr_c,precip_in,"
          "pcp3hr_in,pcp6hr_in,pcp24hr_in,snow_in,vert_vis_ft,metar_type,elevation_m\n";
    for (int i = 0; i < kStations; ++i) {
        const QByteArray name = StationName(i).toLatin1();
        const int dir = (i * 37) % 36 * 10;
        const int speed = i % 30;
        // One row in three has a gust, 10 kt above its speed; the others leave the field empty.
        // Row 3 reads 03003G13KT, row 1 reads 01001KT.
        const QByteArray gust = i % 3 ? QByteArray() : QByteArray::number(speed + 10);
        // The runs of commas are empty fields that keep later values under their headings, such as
        // TRUE under auto_station and METAR under metar_type. A column added to the header needs
        // its field here.
        file += name + " 221450Z " + QByteArray::number(dir).rightJustified(3, '0')
            + QByteArray::number(speed).rightJustified(2, '0') + (gust.isEmpty() ? "" : "G" + gust)
            + "KT 10SM FEW045 SCT250 08/M06 A3012 RMK AO2 SLP201 T00831061," + name + ",2026-12-22T14:50:00Z,"
            + QByteArray::number(20 + i % 50 + 0.1234) + "," + QByteArray::number(-120 + i % 90 + 0.5678)
            + "," + QByteArray::number(i % 40 - 10 + 0.3) + ",-6.1," + QByteArray::number(dir) + ","
            + QByteArray::number(speed) + "," + gust
            + ",10+,30.12,1020.1,,,TRUE,,,,,,,FEW,4500,SCT,25000,,,,,VFR,,,,,,,,,,,,METAR,"
            + QByteArray::number(i % 2000) + "\n";
    }
    return file;
}
} // namespace

// One poll of the public cache: the whole file read, then the stations a source asked for kept.
static void BM_MetarFileFilteredToTwentyStations(benchmark::State& state)
{
    const QByteArray file = MetarFile();
    // The names are taken 250 rows apart, from row 0 to row 4750, so the matches are spread over
    // the whole file.
    FeedFilter filter { FeedFilter::Kind::Names, {} };
    for (int i = 0; i < kKept; ++i)
        filter.names << StationName(i * (kStations / kKept));
    std::size_t kept = 0;
    for (auto _ : state) {
        const std::vector<FeedRow> rows = Filtered(ReadFeedRows(FeedFormat::Metar, file).rows, filter);
        kept = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    // Checks the last iteration's count, so that a parser or filter that loses rows is reported as
    // an error instead of a good time.
    if (kept != kKept)
        state.SkipWithError("the filter kept another number of stations");
    state.counters["bytes"] = double(file.size());
}
BENCHMARK(BM_MetarFileFilteredToTwentyStations)->Unit(benchmark::kMillisecond);
