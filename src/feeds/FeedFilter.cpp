/*
 * Selects feed rows by exact station name or by great-circle distance from a point, returning
 * copies in their original order.
 */
#include "FeedFilter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include <QSet>

namespace {
constexpr double kEarthRadiusKm = 6371.0088; // the mean radius

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Haversine: well conditioned for the short distances a filter asks about.
double KilometresBetween(double lat1, double lon1, double lat2, double lon2)
{
    const double dLat = std::sin(Radians(lat2 - lat1) / 2);
    const double dLon = std::sin(Radians(lon2 - lon1) / 2);
    const double a = dLat * dLat + std::cos(Radians(lat1)) * std::cos(Radians(lat2)) * dLon * dLon;
    // Rounding can lift the root just above 1 for points on opposite sides of the globe, where
    // asin would give NaN; min prevents that. One degree of latitude gives 2 * 6371.0088 *
    // asin(0.0087265), about 111.2 km.
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}
} // namespace

std::vector<FeedRow> Filtered(const std::vector<FeedRow>& rows, const FeedFilter& filter)
{
    std::vector<FeedRow> kept;
    switch (filter.kind) {
    case FeedFilter::Kind::All:
        return rows;
    case FeedFilter::Kind::Names: {
        const QSet<QString> names(filter.names.begin(), filter.names.end());
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept),
            [&names](const FeedRow& row) { return names.contains(row.station); });
        break;
    }
    case FeedFilter::Kind::Near:
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept), [&filter](const FeedRow& row) {
            // Both coordinates are tested before they are dereferenced. The limit is inclusive: a
            // station exactly at the distance is kept.
            return row.latitude && row.longitude
                && KilometresBetween(filter.latitude, filter.longitude, *row.latitude, *row.longitude)
                <= filter.kilometres;
        });
        break;
    }
    return kept;
}
