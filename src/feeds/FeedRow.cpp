/*
 * Translates between feed formats, compass points and their names. Both format lookups scan one
 * table, so a name that reads in also writes back out; the direction functions likewise share one
 * list of points.
 */
#include "FeedRow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
struct FormatName {
    FeedFormat format;
    const char* name;
};
constexpr FormatName kFormats[] = {
    { FeedFormat::Table, "table" },
    { FeedFormat::Ndbc, "ndbc" },
    { FeedFormat::Metar, "metar" },
    { FeedFormat::SwissMetNet, "swissmetnet" },
};

// Clockwise from north.
constexpr std::array<const char*, 16> kPoints
    = { "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW" };
} // namespace

std::optional<FeedFormat> FeedFormatNamed(const QString& name)
{
    for (const FormatName& f : kFormats) {
        if (name == QLatin1String(f.name))
            return f.format;
    }
    return std::nullopt;
}

QString FeedFormatName(FeedFormat format)
{
    for (const FormatName& f : kFormats) {
        if (f.format == format)
            return QString::fromLatin1(f.name);
    }
    return QString();
}

QString DirectionOfDegrees(double degrees)
{
    // fmod keeps the sign of its input, so a negative remainder gets one turn added. Adding 0.5
    // before floor centres each sector on its point, and the modulo wraps the top half-sector to
    // north: -10 becomes 350, then sector 16, then index 0, "N".
    const double turned = std::fmod(degrees, 360.0);
    const double sector = std::floor((turned < 0 ? turned + 360.0 : turned) / 22.5 + 0.5);
    return QString::fromLatin1(kPoints[std::size_t(sector) % kPoints.size()]);
}

bool IsDirectionPoint(QStringView name)
{
    return std::any_of(
        kPoints.begin(), kPoints.end(), [name](const char* point) { return name == QLatin1String(point); });
}
