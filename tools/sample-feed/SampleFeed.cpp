/*
 * Makes up weather observations for a fixed list of coastal stations and serves them as an HTML
 * table or as one of several text files, one of them also in gzip. Time is cut into steps of
 * intervalSeconds counted from the Unix epoch, and each value is a hash of seed, station, channel
 * and step, so no readings are stored and any step can be made again in any order. Respond matches
 * the path and hands the current time to File, which finds the step. The table prints each
 * station's reading directly; the other formats first turn it into a report with its own time,
 * gaps and extra values.
 */
#include "SampleFeed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <QLocale>
#include <QStringList>

#include <zlib.h>

namespace {
struct Station {
    // Name and region hold UTF-8 and are read with fromUtf8; the code is plain ASCII and goes
    // through fromLatin1.
    const char* name;
    const char* region;
    // Three letters, from which each per-row format makes the identifier its kind of file uses.
    const char* code;
    // Degrees, with south and west negative.
    double latitude;
    double longitude;
};

// A station's place in this array is part of its key, so moving an entry gives it different
// weather. A feed of n stations shows the first n.
constexpr Station kStations[] = {
    { "Cape d'Aguilar", "Hong Kong", "CDA", 22.21, 114.26 },
    { "Pointe-à-Pitre", "Guadeloupe", "PAP", 16.24, -61.53 },
    { "Île de Ré", "Nouvelle-Aquitaine", "IDR", 46.20, -1.40 },
    { "Tarifa", "Andalucía", "TAR", 36.01, -5.60 },
    { "Malin Head", "Donegal", "MAL", 55.37, -7.34 },
    { "Lerwick", "Shetland", "LER", 60.14, -1.18 },
    { "Brest-Guipavas", "Bretagne", "BRE", 48.44, -4.41 },
    { "Den Helder", "Noord-Holland", "DHE", 52.96, 4.76 },
    { "Fanø", "Syddanmark", "FAN", 55.42, 8.41 },
    { "Reykjavík", "Höfuðborgarsvæðið", "REY", 64.13, -21.90 },
    { "Cabo de São Vicente", "Algarve", "CSV", 37.02, -8.99 },
    { "Lampedusa", "Sicilia", "LAM", 35.50, 12.60 },
    { "Cape Point", "Western Cape", "CPT", -34.35, 18.50 },
    { "Rottnest Island", "Western Australia", "ROT", -32.00, 115.50 },
    { "Wilsons Promontory", "Victoria", "WIL", -39.13, 146.42 },
    { "Kaikōura", "Canterbury", "KAI", -42.42, 173.70 },
    { "Wellington Airport", "Wellington", "WLG", -41.33, 174.81 },
    { "Point Reyes", "California", "PRY", 38.00, -123.02 },
    { "Cape Hatteras", "North Carolina", "HAT", 35.25, -75.53 },
    { "Sable Island", "Nova Scotia", "SAB", 43.93, -60.02 },
    { "Valentia Observatory", "Kerry", "VAL", 51.94, -10.24 },
    { "Stornoway", "Western Isles", "STO", 58.21, -6.32 },
    { "Dover Harbour", "Kent", "DOV", 51.12, 1.32 },
    { "Ostend", "West-Vlaanderen", "OST", 51.23, 2.91 },
    { "List auf Sylt", "Schleswig-Holstein", "SYL", 55.01, 8.41 },
    { "Hel", "Pomorskie", "HEL", 54.60, 18.81 },
    { "Hanko", "Uusimaa", "HAN", 59.82, 22.97 },
    { "Gotska Sandön", "Gotland", "GOT", 58.39, 19.20 },
    { "Ålesund", "Møre og Romsdal", "ALE", 62.47, 6.15 },
    { "Cap Béar", "Occitanie", "CBE", 42.52, 3.14 },
    { "Cap Corse", "Corse", "CCO", 43.00, 9.36 },
    { "Porquerolles", "Var", "POR", 43.00, 6.20 },
    { "Capo Carbonara", "Sardegna", "CCA", 39.10, 9.52 },
    { "Mykonos", "South Aegean", "MYK", 37.45, 25.35 },
    { "Chania", "Crete", "CHA", 35.51, 24.02 },
    { "Eilat", "Southern District", "EIL", 29.56, 34.95 },
    { "Nantucket", "Massachusetts", "NAN", 41.28, -70.10 },
    { "Montauk Point", "New York", "MTK", 41.07, -71.86 },
    { "Key West", "Florida", "KWE", 24.56, -81.78 },
    { "Galveston", "Texas", "GAL", 29.30, -94.80 },
    { "Cape Flattery", "Washington", "CFL", 48.38, -124.72 },
    { "Îles-de-la-Madeleine", "Québec", "IDM", 47.38, -61.86 },
    { "Punta Arenas", "Magallanes", "PAR", -53.16, -70.91 },
    { "Mar del Plata", "Buenos Aires", "MDP", -38.00, -57.55 },
    { "Florianópolis", "Santa Catarina", "FLO", -27.60, -48.55 },
    { "Fernando de Noronha", "Pernambuco", "FDN", -3.85, -32.42 },
    { "Dakar-Yoff", "Dakar", "DAK", 14.74, -17.49 },
    { "Mindelo", "São Vicente", "MIN", 16.89, -24.98 },
    { "Saint-Denis", "La Réunion", "SDE", -20.88, 55.45 },
    { "Port Louis", "Mauritius", "PLU", -20.16, 57.50 },
    { "Zanzibar", "Unguja", "ZAN", -6.16, 39.19 },
    { "Cape Leeuwin", "Western Australia", "CLE", -34.37, 115.14 },
    { "Green Cape", "New South Wales", "GCA", -37.26, 150.05 },
    { "Cape Byron", "New South Wales", "CBY", -28.64, 153.64 },
    { "Low Head", "Tasmania", "LOW", -41.06, 146.79 },
    { "Maatsuyker Island", "Tasmania", "MAA", -43.66, 146.27 },
    { "Farewell Spit", "Tasman", "FSP", -40.51, 172.87 },
    { "Naha", "Okinawa", "NAH", 26.21, 127.68 },
    { "Busan", "Gyeongsangnam-do", "BUS", 35.10, 129.04 },
    { "Cape Spear", "Newfoundland", "CSP", 47.52, -52.62 },
};
// The constructor and Problem limit the number of stations by MaxStations, and that limit is what
// keeps every index inside the array.
static_assert(std::size(kStations) == SampleFeed::MaxStations);

// Clockwise from north, 22.5 degrees apart, so that Reading::Point() can be used as the index: 4
// is east.
constexpr const char* kDirections[]
    = { "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW" };
constexpr int kPoints = int(std::size(kDirections));
constexpr double kKmhPerKnot = 1.852;
constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600;
// For example, 1000 hPa is 29.53 inches.
constexpr double kInchesOfMercuryPerHpa = 0.0295300;
// The sum that is clamped to this reaches 25 + 9 + 4 = 38 knots at most, so the bound comes into
// play only if those amplitudes grow.
constexpr double kMaxKnots = 45;
// One reading in fifty on average, drawn separately for temperature, wind and gust.
constexpr double kMissingShare = 0.02;
// Stations whose latest report in a per-row file is still the one before.
constexpr double kLagShare = 0.15;
// Light winds that a METAR calls variable rather than give a direction.
constexpr double kVariableShare = 0.3;
// Compared with the speed in whole knots. Zero is handled before it, so 1 to 6 knots can be
// variable.
constexpr int kMaxVariableKnots = 6;
// A METAR names a gust only when it exceeds the mean by this much.
constexpr int kMetarGustExcessKnots = 10;

// New channels go at the end: a channel's number is part of every draw made from it.
enum class Channel {
    // The Base channels, and also ReportMinute, Elevation and WaterSensor, are drawn at index 0
    // only, which makes them fixed traits of a station for a given seed.
    BaseTemp,
    BaseWind,
    BaseDirection,
    BaseHumidity,
    BasePressure,
    TempSlow,
    TempFast,
    TempMissing,
    WindSlow,
    WindFast,
    DirectionSlow,
    DirectionFast,
    Humidity,
    Pressure,
    Lag,
    ReportMinute,
    Gust,
    GustMissing,
    WindMissing,
    Variable,
    Elevation,
    WaterSensor,
    Rain,
};

// Scrambles 64 bits so that neighbouring inputs, such as two successive steps, give unrelated
// results. Each operation can be undone, so two different inputs never give the same output. The
// products overflow on purpose: unsigned arithmetic wraps. Changing anything here changes every
// reading of every seed.
quint64 Mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

qint64 FloorDiv(qint64 value, qint64 divisor)
{
    // C++ division cuts toward zero, which would put the steps on both sides of the epoch
    // together. With divisor 60, -1 gives 0 with remainder -1, so the result is -1, while -120
    // leaves no remainder and stays -2. The divisor must be positive.
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// Random numbers that depend on nothing but a station's key, a channel and an index, so that any step can be
// drawn without drawing the steps before it.
quint64 StationKey(quint32 seed, int station)
{
    // The seed is mixed before the station joins it. With a bare XOR, seed 1 with station 2 and
    // seed 2 with station 1 would both give 3 and share their weather.
    return Mix(Mix(seed) ^ quint64(station));
}

// In [0, 1).
double Unit(quint64 key, Channel channel, qint64 index)
{
    // The shift leaves 53 bits, as many as a double holds exactly, and the factor is 2 to the
    // power -53, so the largest result stays just below 1. Mixing between the two XORs keeps
    // channel and index from cancelling each other.
    return double(Mix(Mix(key ^ quint64(channel)) ^ quint64(index)) >> 11) * 0x1.0p-53;
}

// In [-1, 1], eased between random knots `period` steps apart: one step moves it by at most 3 / period.
double Wander(quint64 key, Channel channel, qint64 step, int period)
{
    // Step 75 with period 60 lies after knot 1 at t = 0.25. Step -15 lies after knot -1 at t =
    // 0.75, since FloorDiv rounds down and t stays in [0, 1).
    const qint64 knot = FloorDiv(step, period);
    const double t = double(step - knot * period) / period;
    const double from = 2 * Unit(key, channel, knot) - 1;
    const double to = 2 * Unit(key, channel, knot + 1) - 1;
    // The easing is flat at both ends, so the curve has no kink where one pair of knots hands over
    // to the next. At t = 0.25 it has gone 0.156 of the way, at 0.5 exactly half.
    return from + (to - from) * t * t * (3 - 2 * t);
}

// One decimal, and never "-0.0".
QString Tenths(double value)
{
    // Rounding comes before the sign is chosen: -0.04 becomes 0 tenths and prints "0.0". The sign
    // is written apart because whole division would lose it: -0.3 is -3 tenths, and -3 / 10 is 0.
    const int tenths = qRound(value * 10);
    const int magnitude = std::abs(tenths);
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    return QStringLiteral("%1%2.%3").arg(sign).arg(magnitude / 10).arg(magnitude % 10);
}

// What a station measures in one step, the same in every format.
struct Reading {
    // The station's own mean, kept because humidity and the water temperature are worked out from
    // it.
    double baseTemp;
    double temp;
    // temp holds a value even when this is set, so whoever prints it has to check the flag first.
    bool tempMissing;
    double knots;
    int kmh;
    double direction; // in points clockwise from north, any number of turns
    int humidity;
    double pressure;

    // True below about 0.27 knots, where the speed rounds to 0 km/h.
    bool Calm() const { return kmh == 0; }
    // The remainder of a negative number is negative in C++, hence the second step: -1.2 rounds to
    // -1 and becomes 15, NNW. At the other end 15.6 rounds to 16 and becomes 0, north.
    int Point() const { return ((qRound(direction) % kPoints) + kPoints) % kPoints; }
};

Reading ReadingAt(quint64 key, qint64 step)
{
    Reading reading {};
    // Means that stay with the station: 4 to 28 degrees, 3 to 25 knots, 45 to 85 % humidity and
    // 1006 to 1024 hPa. Wander then moves each reading around them.
    reading.baseTemp = 4 + 24 * Unit(key, Channel::BaseTemp, 0);
    const double baseWind = 3 + 22 * Unit(key, Channel::BaseWind, 0);
    const double baseDirection = kPoints * Unit(key, Channel::BaseDirection, 0);
    const double baseHumidity = 45 + 40 * Unit(key, Channel::BaseHumidity, 0);
    const double basePressure = 1006 + 18 * Unit(key, Channel::BasePressure, 0);

    // The periods count steps, not time. With an interval of 60 seconds, 720 steps are twelve
    // hours; a shorter interval makes the same weather run faster. The two parts together stay
    // within 5.5 degrees of the mean.
    reading.temp = reading.baseTemp + 4 * Wander(key, Channel::TempSlow, step, 720)
        + 1.5 * Wander(key, Channel::TempFast, step, 60);
    reading.tempMissing = Unit(key, Channel::TempMissing, step) < kMissingShare;
    // Below zero the wind is calm; a light-wind station spends a while there now and then.
    reading.knots = std::clamp(
        baseWind + 9 * Wander(key, Channel::WindSlow, step, 90) + 4 * Wander(key, Channel::WindFast, step, 8),
        0.0, kMaxKnots);
    // Rounded here once, because the table derives its knots from this whole number and Calm()
    // tests it.
    reading.kmh = qRound(reading.knots * kKmhPerKnot);
    // Left unwrapped, from about -5.5 to 21.5 points, so that the wind drifts across north without
    // a jump. Point() and ReportAt wrap it when they need a bearing.
    reading.direction = baseDirection + 4 * Wander(key, Channel::DirectionSlow, step, 48)
        + 1.5 * Wander(key, Channel::DirectionFast, step, 6);
    // Air that warms holds more water, so the relative humidity falls as the temperature rises.
    reading.humidity = std::clamp(qRound(baseHumidity + 12 * Wander(key, Channel::Humidity, step, 240)
                                      - 2 * (reading.temp - reading.baseTemp)),
        8, 100);
    reading.pressure = basePressure + 8 * Wander(key, Channel::Pressure, step, 1440);
    return reading;
}

// A station's latest report in a per-row file: the reading of its step, with what only these files carry.
struct Report {
    // An index into kStations.
    int station;
    quint64 key;
    qint64 step; // the step whose reading it is
    QDateTime at; // UTC, to the minute, as these files give times
    Reading reading;
    double knots; // 0 when calm
    double degrees; // true, in [0, 360)
    bool windMissing;
    double gustKnots;
    bool gustMissing;
    double dewPoint;
    int elevation; // metres
};

// The report that a file of the given step holds for a station. A station measures a whole number of minutes
// of its own before each step starts, and now and then its latest report is still the one of the step
// before, as in real files.
Report ReportAt(quint32 seed, int intervalSeconds, int station, qint64 step)
{
    Report report {};
    report.station = station;
    report.key = StationKey(seed, station);
    const quint64 key = report.key;
    // Drawn from the step asked for, so every request within that step agrees. The reported step
    // never goes backwards: if step 11 lags it repeats 10, the newest that step 10 could have
    // shown.
    const qint64 reported = step - (Unit(key, Channel::Lag, step) < kLagShare ? 1 : 0);
    report.step = reported;
    // With an interval of 600 seconds a draw of 0.37 gives 3.7, cut to 3 minutes, so 180 seconds.
    // Under a minute the whole division gives 0 and no station is early. The index is fixed, so a
    // station's reports stay evenly spaced.
    const qint64 early = qint64(Unit(key, Channel::ReportMinute, 0) * (intervalSeconds / 60)) * 60;
    report.at = QDateTime::fromSecsSinceEpoch(
        FloorDiv(reported * intervalSeconds - early, 60) * 60, QTimeZone::utc());
    // The reading belongs to the reported step, so its values match the table's row for that step.
    // The table itself never lags, and can be one step ahead of a file.
    report.reading = ReadingAt(key, reported);
    const Reading& reading = report.reading;
    report.knots = reading.Calm() ? 0 : reading.knots;
    // fmod keeps the sign of its first argument: -2 points are -45 degrees, which the next line
    // turns into 315.
    const double degrees = std::fmod(reading.direction * 360 / kPoints, 360);
    report.degrees = degrees < 0 ? degrees + 360 : degrees;
    report.windMissing = Unit(key, Channel::WindMissing, reported) < kMissingShare;
    // The bracket runs from 0 to 0.5, so a gust exceeds the mean by 2 knots plus up to half of it:
    // at 20 knots it is between 22 and 32.
    report.gustKnots = reading.Calm()
        ? 0
        : report.knots + 2 + (0.25 + 0.25 * Wander(key, Channel::Gust, reported, 4)) * report.knots;
    report.gustMissing = Unit(key, Channel::GustMissing, reported) < kMissingShare;
    // Magnus' formula, over water.
    const double gamma = std::log(reading.humidity / 100.0) + 17.62 * reading.temp / (243.12 + reading.temp);
    report.dewPoint = 243.12 * gamma / (17.62 - gamma);
    // Whole metres from 2 to 41.
    report.elevation = 2 + int(40 * Unit(key, Channel::Elevation, 0));
    return report;
}

QString Fixed(double value, int decimals)
{
    // QString::number writes a point as the decimal mark whatever the system's locale, so these
    // files read the same everywhere.
    return QString::number(value, 'f', decimals);
}

// Whole degrees true, 0 to 359.
int WholeDegrees(double degrees)
{
    // The remainder is for bearings that round up to a full turn: 359.6 becomes 360 and then 0.
    // The argument must not be negative, which Report::degrees ensures.
    return qRound(degrees) % 360;
}

QByteArray NdbcFile(const std::vector<Report>& reports)
{
    struct Column {
        const char* name;
        const char* unit;
        // A minimum: justifying pads a short cell but never cuts a long one, which pushes the rest
        // of its row to the right.
        int width;
    };
    // Coastal stations: no waves, tides or visibility, and a water temperature at some of them only.
    constexpr Column kColumns[] = { { "STN", "text", 6 }, { "LAT", "deg", 7 }, { "LON", "deg", 8 },
        { "YYYY", "yr", 4 }, { "MM", "mo", 2 }, { "DD", "day", 3 }, { "hh", "hr", 2 }, { "mm", "mn", 2 },
        { "WDIR", "degT", 4 }, { "WSPD", "m/s", 4 }, { "GST", "m/s", 4 }, { "WVHT", "m", 4 },
        { "DPD", "sec", 3 }, { "APD", "sec", 4 }, { "MWD", "degT", 4 }, { "PRES", "hPa", 6 },
        { "PTDY", "hPa", 5 }, { "ATMP", "degC", 5 }, { "WTMP", "degC", 5 }, { "DEWP", "degC", 5 },
        { "VIS", "nmi", 4 }, { "TIDE", "ft", 5 } };
    // Widths are looked up by position, so cells must follow the order of kColumns and not
    // outnumber it. The lead counts toward the first column's width, which keeps the '#' of the
    // header lines from shifting the columns after it.
    const auto line = [&](const QStringList& cells, const QString& lead) {
        QString text = (lead + cells[0]).leftJustified(kColumns[0].width);
        for (qsizetype c = 1; c < cells.size(); ++c)
            text += u' ' + cells[c].rightJustified(kColumns[c].width);
        return text + u'\n';
    };
    QStringList names;
    QStringList units;
    for (const Column& column : kColumns) {
        names << QString::fromLatin1(column.name);
        units << QString::fromLatin1(column.unit);
    }
    QString file = line(names, QStringLiteral("#")) + line(units, QStringLiteral("#"));

    const QString missing = QStringLiteral("MM");
    const QLocale english = QLocale::c();
    for (const Report& report : reports) {
        const Station& station = kStations[report.station];
        const Reading& reading = report.reading;
        const bool hasWind = !report.windMissing;
        const bool hasGust = hasWind && !report.gustMissing;
        // Drawn at index 0, so a station either always has a water temperature or never does;
        // about half have one.
        const bool water = Unit(report.key, Channel::WaterSensor, 0) < 0.5;
        // It uses the air temperature's slow channel with a smaller swing, 3 degrees instead of 4,
        // and no fast part, so water and air warm together and the water changes less.
        const double waterTemp
            = reading.baseTemp + 3 * Wander(report.key, Channel::TempSlow, report.step, 720);
        // Each format builds its identifier from the code: "CDA" is XCDA1 here, XCDA in the METAR
        // file and plain CDA in the semicolon file. A calm station has a speed of 0.0 but no
        // direction. The dew point goes missing with the temperature, from which it is derived.
        const QStringList cells {
            QStringLiteral("X") + QString::fromLatin1(station.code) + u'1',
            Fixed(station.latitude, 3),
            Fixed(station.longitude, 3),
            english.toString(report.at, QStringLiteral("yyyy")),
            english.toString(report.at, QStringLiteral("MM")),
            english.toString(report.at, QStringLiteral("dd")),
            english.toString(report.at, QStringLiteral("HH")),
            english.toString(report.at, QStringLiteral("mm")),
            hasWind && !reading.Calm() ? QString::number(WholeDegrees(report.degrees)) : missing,
            hasWind ? Tenths(report.knots * kMetresPerSecondPerKnot) : missing,
            hasGust ? Tenths(report.gustKnots * kMetresPerSecondPerKnot) : missing,
            missing,
            missing,
            missing,
            missing,
            Tenths(reading.pressure),
            missing,
            reading.tempMissing ? missing : Tenths(reading.temp),
            water ? Tenths(waterTemp) : missing,
            reading.tempMissing ? missing : Tenths(report.dewPoint),
            missing,
            missing,
        };
        file += line(cells, QString());
    }
    return file.toUtf8();
}

// "M02" for -2: a METAR's temperature group.
QString MetarDegrees(double celsius)
{
    // The sign is taken after rounding, so -0.4 gives "00" and not "M00". Other examples are "07"
    // for 7 and "M12" for -12.
    const int whole = qRound(celsius);
    return QStringLiteral("%1%2")
        .arg(whole < 0 ? QStringLiteral("M") : QString())
        .arg(std::abs(whole), 2, 10, QLatin1Char('0'));
}

QByteArray MetarFile(const std::vector<Report>& reports)
{
    const QLocale english = QLocale::c();
    QString file
        = QStringLiteral("No errors\n"
                         "No warnings\n"
                         "1 ms\n"
                         "data source=metars\n"
                         "%1 results\n"
                         "raw_text,station_id,observation_time,latitude,longitude,temp_c,dewpoint_c,"
                         "wind_dir_degrees,wind_speed_kt,wind_gust_kt,visibility_statute_mi,altim_in_hg,"
                         "sea_level_pressure_mb,flight_category,metar_type,elevation_m\n")
              .arg(reports.size());
    for (const Report& report : reports) {
        const Station& station = kStations[report.station];
        const Reading& reading = report.reading;
        const QString id = QStringLiteral("X") + QString::fromLatin1(station.code);
        // Both speeds are rounded before they are compared, so the test agrees with the numbers
        // printed: 20.4 and 29.6 become 20 and 30, and the gust is named although the true excess
        // is 9.2.
        const int knots = qRound(report.knots);
        const int gust = qRound(report.gustKnots);
        const bool hasGust = !report.gustMissing && gust - knots >= kMetarGustExcessKnots;
        QString direction;
        QString wind;
        // With no wind measured, direction stays empty for its column while the raw text still
        // carries a wind group of slashes.
        if (report.windMissing) {
            wind = QStringLiteral("/////KT");
        } else if (knots == 0) {
            direction = QStringLiteral("0");
            wind = QStringLiteral("00000KT");
        } else if (knots <= kMaxVariableKnots
            && Unit(report.key, Channel::Variable, report.step) < kVariableShare) {
            direction = QStringLiteral("VRB");
            wind = QStringLiteral("VRB%1KT").arg(knots, 2, 10, QLatin1Char('0'));
        } else {
            // To ten degrees, north as 360: 000 is for calm.
            const int tens = qRound(report.degrees / 10) % 36;
            // 357 degrees rounds to 36 tens, wraps to 0 and is written 360. 84 degrees becomes 80
            // in the column and 080 in the raw text, where the number is padded to three digits.
            direction = QString::number(tens == 0 ? 360 : tens * 10);
            wind = QStringLiteral("%1%2%3KT")
                       .arg(direction.toInt(), 3, 10, QLatin1Char('0'))
                       .arg(knots, 2, 10, QLatin1Char('0'))
                       .arg(hasGust ? QStringLiteral("G%1").arg(gust, 2, 10, QLatin1Char('0')) : QString());
        }
        QStringList raw { id, english.toString(report.at, QStringLiteral("ddHHmm")) + u'Z', wind,
            QStringLiteral("CAVOK") };
        // A missing temperature drops the whole group from the raw text, dew point included, and
        // leaves both columns empty.
        if (!reading.tempMissing)
            raw << MetarDegrees(reading.temp) + u'/' + MetarDegrees(report.dewPoint);
        raw << QStringLiteral("Q%1").arg(qRound(reading.pressure));
        const bool hasWind = !report.windMissing;
        // One cell for each name in the header line, in the same order. A missing value is an
        // empty cell, so the commas still line up. No cell holds a comma itself, which is why none
        // is quoted.
        const QStringList cells {
            raw.join(u' '),
            id,
            english.toString(report.at, QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")),
            Fixed(station.latitude, 4),
            Fixed(station.longitude, 4),
            reading.tempMissing ? QString() : Tenths(reading.temp),
            reading.tempMissing ? QString() : Tenths(report.dewPoint),
            direction,
            hasWind ? QString::number(knots) : QString(),
            hasWind && hasGust ? QString::number(gust) : QString(),
            QStringLiteral("10+"),
            Fixed(reading.pressure * kInchesOfMercuryPerHpa, 2),
            Tenths(reading.pressure),
            QStringLiteral("VFR"),
            QStringLiteral("METAR"),
            QString::number(report.elevation),
        };
        file += cells.join(u',') + u'\n';
    }
    return file.toUtf8();
}

QByteArray SwissMetNetFile(const std::vector<Report>& reports)
{
    const QLocale english = QLocale::c();
    const QString missing = QStringLiteral("-");
    QString file
        = QStringLiteral("Station/Location;Date;tre200s0;rre150z0;ure200s0;tde200s0;dkl010z0;fu3010z0;"
                         "fu3010z1;prestas0;pp0qffs0;pp0qnhs0;ppz850s0;ppz700s0\n");
    for (const Report& report : reports) {
        const Reading& reading = report.reading;
        const bool hasWind = !report.windMissing;
        // One draw decides both whether it rains and how much: below 0.1, one report in ten, it is
        // scaled to between 0 and 1, so 0.04 gives "0.4".
        const double rain = Unit(report.key, Channel::Rain, report.step);
        // The order follows the header line. Speeds are converted from the unrounded knots to
        // km/h. The first pressure is the one at the station's height, lower by 1 hPa for each 8.3
        // metres: at 25 metres it is 3.0 hPa below the sea-level value that fills the next two
        // cells.
        const QStringList cells {
            QString::fromLatin1(kStations[report.station].code),
            english.toString(report.at, QStringLiteral("yyyyMMddHHmm")),
            reading.tempMissing ? missing : Tenths(reading.temp),
            rain < 0.1 ? Tenths(rain * 10) : QStringLiteral("0.0"),
            Tenths(reading.humidity),
            reading.tempMissing ? missing : Tenths(report.dewPoint),
            hasWind ? QString::number(WholeDegrees(report.degrees)) : missing,
            hasWind ? Tenths(report.knots * kKmhPerKnot) : missing,
            hasWind && !report.gustMissing ? Tenths(report.gustKnots * kKmhPerKnot) : missing,
            Tenths(reading.pressure - report.elevation / 8.3),
            Tenths(reading.pressure),
            Tenths(reading.pressure),
            missing,
            missing,
        };
        file += cells.join(u';') + u'\n';
    }
    return file.toUtf8();
}

// A gzip file, as the public feeds serve their compressed copies.
QByteArray Gzipped(const QByteArray& bytes)
{
    z_stream stream {};
    // 16 over the window's bits asks for the gzip wrapper rather than zlib's.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // Room for the worst case, so one call with Z_FINISH can pack everything.
    QByteArray packed(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    // zlib only reads its input; the cast is there because next_in is declared without const.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    const bool whole = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    // total_out has to be read before deflateEnd releases the stream. If packing did not finish,
    // the result is empty rather than a cut file.
    packed.resize(whole ? qsizetype(stream.total_out) : 0);
    deflateEnd(&stream);
    return packed;
}

// One row of the table that both Respond and PathOf search. A new address needs only an entry
// there, as long as File can make its format.
struct Served {
    const char* path;
    FeedFormat format;
    bool gzipped;
    const char* type;
};
// The paths are those of the public files, so that an address differs from theirs by its host alone.
constexpr Served kServed[] = {
    { SampleFeed::PagePath, FeedFormat::Table, false, "text/html; charset=utf-8" },
    { "/latest_obs.txt", FeedFormat::Ndbc, false, "text/plain; charset=utf-8" },
    { "/metars.cache.csv", FeedFormat::Metar, false, "text/csv; charset=utf-8" },
    { "/metars.cache.csv.gz", FeedFormat::Metar, true, "application/gzip" },
    { "/VQHA80.csv", FeedFormat::SwissMetNet, false, "text/csv; charset=utf-8" },
};
} // namespace

SampleFeed::SampleFeed(const SampleFeedOptions& options)
    : m_options(options)
{
    // Applied even if Problem was never asked: station numbers stay inside kStations, and the
    // interval, by which Step divides, cannot be zero.
    m_options.stations = std::clamp(m_options.stations, 1, MaxStations);
    m_options.intervalSeconds = std::max(m_options.intervalSeconds, 1);
    // An unknown name, like none, leaves the stamps in this computer's zone.
    m_zone = QTimeZone(m_options.zone.toUtf8());
    // Now() adds the time since this moment to a chosen start, so such a feed's clock begins when
    // the object is built.
    m_sinceStart.start();
}

QString SampleFeed::Problem(const SampleFeedOptions& options)
{
    // The checks run in order and the first that fails is reported; an empty string means the
    // options can be used. The constructor quietly corrects the first two instead.
    if (options.stations < 1 || options.stations > MaxStations) {
        return QStringLiteral("--stations must be from 1 to %1 (there are %1 station names), not %2")
            .arg(MaxStations)
            .arg(options.stations);
    }
    if (options.intervalSeconds < 1)
        return QStringLiteral("--interval must be at least 1 second, not %1").arg(options.intervalSeconds);
    // An empty zone is allowed and means the computer's own.
    if (!options.zone.isEmpty() && !QTimeZone(options.zone.toUtf8()).isValid())
        return QStringLiteral("--zone takes a time zone this system knows, such as Europe/London, not '%1'")
            .arg(options.zone);
    if (options.start && !options.start->isValid())
        return QStringLiteral("--start takes a time such as 2026-10-25T00:30:00Z");
    return {};
}

QByteArray SampleFeed::PathOf(FeedFormat format)
{
    for (const Served& served : kServed) {
        // Two entries share the METAR format; skipping the packed one makes the plain address the
        // answer whatever their order.
        if (served.format == format && !served.gzipped)
            return served.path;
    }
    return {};
}

qint64 SampleFeed::Step(const QDateTime& now) const
{
    // Counted from the epoch and not from the program's start, so two runs with the same options
    // show the same readings at the same moment. With an interval of 60, all seconds of one minute
    // share a step.
    return FloorDiv(now.toSecsSinceEpoch(), m_options.intervalSeconds);
}

QDateTime SampleFeed::StepStart(qint64 step) const
{
    const qint64 seconds = step * m_options.intervalSeconds;
    // The zone changes only how the moment is written, not which moment or which readings it has.
    return m_zone.isValid() ? QDateTime::fromSecsSinceEpoch(seconds, m_zone)
                            : QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

QDateTime SampleFeed::Now() const
{
    if (!m_options.start)
        return QDateTime::currentDateTime();
    return m_options.start->addMSecs(m_sinceStart.elapsed());
}

QString SampleFeed::Row(int station, qint64 step) const
{
    // Straight from the step, with none of the delay or missing wind that ReportAt adds.
    const Reading reading = ReadingAt(StationKey(m_options.seed, station), step);
    const int kmh = reading.kmh;
    const QString time = QLocale::c().toString(StepStart(step), QStringLiteral("HH:mm"));
    // The knots are worked back from the whole km/h, so the two columns agree: 13 km/h is shown
    // with 7.0 knots. The cells follow the nine column headings of Page.
    const QStringList cells {
        QString::fromUtf8(kStations[station].name),
        QString::fromUtf8(kStations[station].region),
        time,
        reading.tempMissing ? QStringLiteral("-") : Tenths(reading.temp),
        QString::number(reading.humidity),
        Tenths(reading.pressure),
        reading.Calm() ? QStringLiteral("CALM") : QString::fromLatin1(kDirections[reading.Point()]),
        QString::number(kmh),
        reading.Calm() ? QStringLiteral("0") : Tenths(kmh / kKmhPerKnot),
    };
    return QStringLiteral("<tr><td>") + cells.join(QStringLiteral("<td>")) + u'\n';
}

QByteArray SampleFeed::Page(const QDateTime& now) const
{
    // Taken once and used for the stamp and every row, so a page never mixes two steps.
    const qint64 step = Step(now);
    const QLocale english = QLocale::c();
    const QDateTime start = StepStart(step);
    // The reader keeps the first word of the stamp and drops the next two.
    const QString stamp = english.toString(start, QStringLiteral("HH:mm:ss"))
        + QStringLiteral(" local time, ") + english.toString(start, QStringLiteral("dddd d MMMM yyyy"));

    // The reader takes every <td>, <th> and <tr>, closing ones too, as a new cell or row: none is closed.
    QString page = QStringLiteral("<!DOCTYPE html>\n"
                                  "<html lang=\"en\">\n"
                                  "<head>\n"
                                  "<meta charset=\"utf-8\">\n"
                                  "<title>Coastal wind observations</title>\n"
                                  "</head>\n"
                                  "<body>\n"
                                  "<h1>Coastal wind observations</h1>\n"
                                  "<p>\n"
                                  "Last updated: %1\n"
                                  "</p>\n"
                                  "<table border=\"1\">\n"
                                  "<tr><th colspan=\"9\">Latest readings from automatic weather stations\n"
                                  "<tr><th>Station<th>Region<th>Time<th>Temp °C<th>Humidity %<th>Pressure hPa"
                                  "<th>Wind<th>km/h<th>kts\n")
                       .arg(stamp);
    for (int station = 0; station < m_options.stations; ++station)
        page += Row(station, step);
    page += QStringLiteral("</table>\n"
                           "<p>Sample readings, made up for trying out Zephyrix; a new set every %1 s.</p>\n"
                           "</body>\n"
                           "</html>\n")
                .arg(m_options.intervalSeconds);
    return page.toUtf8();
}

QByteArray SampleFeed::File(FeedFormat format, const QDateTime& now) const
{
    // The table needs no reports. The other formats share one list, so for the same moment they
    // show the same values in different units.
    if (format == FeedFormat::Table)
        return Page(now);
    const qint64 step = Step(now);
    std::vector<Report> reports;
    for (int station = 0; station < m_options.stations; ++station)
        reports.push_back(ReportAt(m_options.seed, m_options.intervalSeconds, station, step));
    if (format == FeedFormat::Ndbc)
        return NdbcFile(reports);
    if (format == FeedFormat::Metar)
        return MetarFile(reports);
    // Reached by whatever was not picked out above, so a new format needs its own test before this
    // line.
    return SwissMetNetFile(reports);
}

HttpResponse SampleFeed::Respond(const HttpRequest& request) const
{
    // Anything from the '?' on is ignored, so a client may add a query to get round a cache.
    const qsizetype query = request.target.indexOf('?');
    const QByteArray path = query < 0 ? request.target : request.target.left(query);
    HttpResponse response;
    for (const Served& served : kServed) {
        // The method is tested with the path, so any request but GET, HEAD included, falls through
        // to the 404 below.
        if (request.method != "GET" || path != served.path)
            continue;
        response.headers.emplaceBack("Content-Type", served.type);
        // The content changes with each step, so a cache must ask again before it reuses a copy.
        response.headers.emplaceBack("Cache-Control", "no-cache");
        const QByteArray file = File(served.format, Now());
        // The packed file is sent as a file of its own type, with no Content-Encoding, so the
        // client receives gzip bytes and unpacks them itself.
        response.body = served.gzipped ? Gzipped(file) : file;
        return response;
    }
    // The list comes from the same table that is matched above, so the message names each address
    // that is served.
    QStringList paths;
    for (const Served& served : kServed)
        paths << QString::fromLatin1(served.path);
    response.status = 404;
    response.headers.emplaceBack("Content-Type", "text/plain; charset=utf-8");
    response.body = QStringLiteral("Not found. The observations are at %1.\n")
                        .arg(paths.join(QStringLiteral(", ")))
                        .toUtf8();
    return response;
}
