/*
 * Sorts wind observations into a grid of sector by speed band, with separate counters for those
 * that have no place in it. Each observation raises exactly one of placed, calm, variable or
 * missing, and a placed one also raises its grid cell, so the placed counter stays equal to the
 * sum of the grid and totals need not walk it.
 */
#include "WindRose.h"

#include "Units.h"

namespace {
const char* const kSectors[CWindRose::SectorCount]
    = { "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW" };
const char* const kBands[CWindRose::BandCount] = { "F1-2", "F3", "F4", "F5", "F6", "F7+" };
} // namespace

QString CWindRose::SectorName(int sector)
{
    return QString::fromLatin1(kSectors[sector]);
}

QString CWindRose::BandName(int band)
{
    return QString::fromLatin1(kBands[band]);
}

std::optional<int> CWindRose::SectorNamed(QStringView direction)
{
    const QStringView name = direction.trimmed();
    for (int sector = 0; sector < SectorCount; ++sector) {
        if (name.compare(QLatin1String(kSectors[sector]), Qt::CaseInsensitive) == 0)
            return sector;
    }
    return std::nullopt;
}

int CWindRose::BandOfForce(int force)
{
    if (force <= 2)
        return 0;
    // Force 3 gives band 1 and force 6 band 4; from 7 on everything shares the last band, 5.
    return force >= 7 ? BandCount - 1 : force - 2;
}

void CWindRose::Add(std::optional<int> sector, std::optional<double> knots)
{
    if (!knots) {
        ++m_missing;
        return;
    }
    const int force = BeaufortForce(*knots);
    // Calm is tested before the sector, so a direction stored with a calm never reaches the grid.
    if (force == 0) {
        ++m_calm;
    } else if (!sector) {
        ++m_variable;
    } else {
        // The force is at least 1 here, as BandOfForce expects; the sector is used as an index
        // unchecked and must lie in 0 to 15.
        ++m_counts[*sector][BandOfForce(force)];
        ++m_placed;
    }
}

long long CWindRose::SectorTotal(int sector) const
{
    long long total = 0;
    for (long long count : m_counts[sector])
        total += count;
    return total;
}

long long CWindRose::Total() const
{
    return m_placed + m_calm + m_variable + m_missing;
}

double CWindRose::Percent(long long count) const
{
    const long long base = WithSpeed();
    // The guard avoids dividing by zero when no observation had a speed.
    return base == 0 ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(base);
}

void CWindRose::Merge(const CWindRose& other)
{
    for (int sector = 0; sector < SectorCount; ++sector) {
        for (int band = 0; band < BandCount; ++band)
            m_counts[sector][band] += other.m_counts[sector][band];
    }
    m_placed += other.m_placed;
    m_calm += other.m_calm;
    m_variable += other.m_variable;
    m_missing += other.m_missing;
}
