#include "SampleFeed.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include <QLocale>

namespace {
struct Station {
    const char* name;
    const char* region;
};

constexpr Station kStations[] = {
    { "Cape d'Aguilar", "Hong Kong" },
    { "Pointe-à-Pitre", "Guadeloupe" },
    { "Île de Ré", "Nouvelle-Aquitaine" },
    { "Tarifa", "Andalucía" },
    { "Malin Head", "Donegal" },
    { "Lerwick", "Shetland" },
    { "Brest-Guipavas", "Bretagne" },
    { "Den Helder", "Noord-Holland" },
    { "Fanø", "Syddanmark" },
    { "Reykjavík", "Höfuðborgarsvæðið" },
    { "Cabo de São Vicente", "Algarve" },
    { "Lampedusa", "Sicilia" },
    { "Cape Point", "Western Cape" },
    { "Rottnest Island", "Western Australia" },
    { "Wilsons Promontory", "Victoria" },
    { "Kaikōura", "Canterbury" },
    { "Wellington Airport", "Wellington" },
    { "Point Reyes", "California" },
    { "Cape Hatteras", "North Carolina" },
    { "Sable Island", "Nova Scotia" },
    { "Valentia Observatory", "Kerry" },
    { "Stornoway", "Western Isles" },
    { "Dover Harbour", "Kent" },
    { "Ostend", "West-Vlaanderen" },
    { "List auf Sylt", "Schleswig-Holstein" },
    { "Hel", "Pomorskie" },
    { "Hanko", "Uusimaa" },
    { "Gotska Sandön", "Gotland" },
    { "Ålesund", "Møre og Romsdal" },
    { "Cap Béar", "Occitanie" },
    { "Cap Corse", "Corse" },
    { "Porquerolles", "Var" },
    { "Capo Carbonara", "Sardegna" },
    { "Mykonos", "South Aegean" },
    { "Chania", "Crete" },
    { "Eilat", "Southern District" },
    { "Nantucket", "Massachusetts" },
    { "Montauk Point", "New York" },
    { "Key West", "Florida" },
    { "Galveston", "Texas" },
    { "Cape Flattery", "Washington" },
    { "Îles-de-la-Madeleine", "Québec" },
    { "Punta Arenas", "Magallanes" },
    { "Mar del Plata", "Buenos Aires" },
    { "Florianópolis", "Santa Catarina" },
    { "Fernando de Noronha", "Pernambuco" },
    { "Dakar-Yoff", "Dakar" },
    { "Mindelo", "São Vicente" },
    { "Saint-Denis", "La Réunion" },
    { "Port Louis", "Mauritius" },
    { "Zanzibar", "Unguja" },
    { "Cape Leeuwin", "Western Australia" },
    { "Green Cape", "New South Wales" },
    { "Cape Byron", "New South Wales" },
    { "Low Head", "Tasmania" },
    { "Maatsuyker Island", "Tasmania" },
    { "Farewell Spit", "Tasman" },
    { "Naha", "Okinawa" },
    { "Busan", "Gyeongsangnam-do" },
    { "Cape Spear", "Newfoundland" },
};
static_assert(std::size(kStations) == SampleFeed::MaxStations);

constexpr const char* kDirections[]
    = { "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW" };
constexpr int kPoints = int(std::size(kDirections));
constexpr double kKmhPerKnot = 1.852;
constexpr double kMaxKnots = 45;
constexpr double kMissingShare = 0.02;

enum class Channel {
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
};

quint64 Mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

qint64 FloorDiv(qint64 value, qint64 divisor)
{
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// Random numbers that depend on nothing but a station's key, a channel and an index, so that any step can be
// drawn without drawing the steps before it.
quint64 StationKey(quint32 seed, int station)
{
    return Mix(Mix(seed) ^ quint64(station));
}

// In [0, 1).
double Unit(quint64 key, Channel channel, qint64 index)
{
    return double(Mix(Mix(key ^ quint64(channel)) ^ quint64(index)) >> 11) * 0x1.0p-53;
}

// In [-1, 1], eased between random knots `period` steps apart: one step moves it by at most 3 / period.
double Wander(quint64 key, Channel channel, qint64 step, int period)
{
    const qint64 knot = FloorDiv(step, period);
    const double t = double(step - knot * period) / period;
    const double from = 2 * Unit(key, channel, knot) - 1;
    const double to = 2 * Unit(key, channel, knot + 1) - 1;
    return from + (to - from) * t * t * (3 - 2 * t);
}

// One decimal, and never "-0.0".
QString Tenths(double value)
{
    const int tenths = qRound(value * 10);
    const int magnitude = std::abs(tenths);
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    return QStringLiteral("%1%2.%3").arg(sign).arg(magnitude / 10).arg(magnitude % 10);
}
} // namespace

SampleFeed::SampleFeed(const SampleFeedOptions& options)
    : m_options(options)
{
    m_options.stations = std::clamp(m_options.stations, 1, MaxStations);
    m_options.intervalSeconds = std::max(m_options.intervalSeconds, 1);
    // An unknown name, like none, leaves the stamps in this computer's zone.
    m_zone = QTimeZone(m_options.zone.toUtf8());
    m_sinceStart.start();
}

QString SampleFeed::Problem(const SampleFeedOptions& options)
{
    if (options.stations < 1 || options.stations > MaxStations) {
        return QStringLiteral("--stations must be from 1 to %1 (there are %1 station names), not %2")
            .arg(MaxStations)
            .arg(options.stations);
    }
    if (options.intervalSeconds < 1)
        return QStringLiteral("--interval must be at least 1 second, not %1").arg(options.intervalSeconds);
    if (!options.zone.isEmpty() && !QTimeZone(options.zone.toUtf8()).isValid())
        return QStringLiteral("--zone takes a time zone this system knows, such as Europe/London, not '%1'")
            .arg(options.zone);
    if (options.start && !options.start->isValid())
        return QStringLiteral("--start takes a time such as 2026-10-25T00:30:00Z");
    return {};
}

qint64 SampleFeed::Step(const QDateTime& now) const
{
    return FloorDiv(now.toSecsSinceEpoch(), m_options.intervalSeconds);
}

QDateTime SampleFeed::StepStart(qint64 step) const
{
    const qint64 seconds = step * m_options.intervalSeconds;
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
    const quint64 key = StationKey(m_options.seed, station);
    const double baseTemp = 4 + 24 * Unit(key, Channel::BaseTemp, 0);
    const double baseWind = 3 + 22 * Unit(key, Channel::BaseWind, 0);
    const double baseDirection = kPoints * Unit(key, Channel::BaseDirection, 0);
    const double baseHumidity = 45 + 40 * Unit(key, Channel::BaseHumidity, 0);
    const double basePressure = 1006 + 18 * Unit(key, Channel::BasePressure, 0);

    const double temp = baseTemp + 4 * Wander(key, Channel::TempSlow, step, 720)
        + 1.5 * Wander(key, Channel::TempFast, step, 60);
    const bool tempMissing = Unit(key, Channel::TempMissing, step) < kMissingShare;
    // Below zero the wind is calm; a light-wind station spends a while there now and then.
    const double knots = std::clamp(
        baseWind + 9 * Wander(key, Channel::WindSlow, step, 90) + 4 * Wander(key, Channel::WindFast, step, 8),
        0.0, kMaxKnots);
    const int kmh = qRound(knots * kKmhPerKnot);
    const double direction = baseDirection + 4 * Wander(key, Channel::DirectionSlow, step, 48)
        + 1.5 * Wander(key, Channel::DirectionFast, step, 6);
    const int point = ((qRound(direction) % kPoints) + kPoints) % kPoints;
    // Air that warms holds more water, so the relative humidity falls as the temperature rises.
    const int humidity = std::clamp(
        qRound(baseHumidity + 12 * Wander(key, Channel::Humidity, step, 240) - 2 * (temp - baseTemp)), 8,
        100);
    const double pressure = basePressure + 8 * Wander(key, Channel::Pressure, step, 1440);

    const QString time = QLocale::c().toString(StepStart(step), QStringLiteral("HH:mm"));
    const QStringList cells {
        QString::fromUtf8(kStations[station].name),
        QString::fromUtf8(kStations[station].region),
        time,
        tempMissing ? QStringLiteral("-") : Tenths(temp),
        QString::number(humidity),
        Tenths(pressure),
        kmh == 0 ? QStringLiteral("CALM") : QString::fromLatin1(kDirections[point]),
        QString::number(kmh),
        kmh == 0 ? QStringLiteral("0") : Tenths(kmh / kKmhPerKnot),
    };
    return QStringLiteral("<tr><td>") + cells.join(QStringLiteral("<td>")) + u'\n';
}

QByteArray SampleFeed::Page(const QDateTime& now) const
{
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

HttpResponse SampleFeed::Respond(const HttpRequest& request) const
{
    const qsizetype query = request.target.indexOf('?');
    const QByteArray path = query < 0 ? request.target : request.target.left(query);
    HttpResponse response;
    if (request.method == "GET" && path == PagePath) {
        response.headers.emplaceBack("Content-Type", "text/html; charset=utf-8");
        response.headers.emplaceBack("Cache-Control", "no-cache");
        response.body = Page(Now());
        return response;
    }
    response.status = 404;
    response.headers.emplaceBack("Content-Type", "text/plain; charset=utf-8");
    response.body = QByteArray("Not found. The observations are at ") + PagePath + ".\n";
    return response;
}
