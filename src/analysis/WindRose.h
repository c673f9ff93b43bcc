#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QStringView>

// How often the wind came from each of the 16 directions in each speed band, counted one observation at a
// time. The sectors are the stored direction names N, NNE, ... NNW clockwise from north, whatever angles
// the database gives them; the bands are Beaufort forces F1-2, F3, F4, F5, F6 and F7+, from calm outward.
class CWindRose {
public:
    static constexpr int SectorCount = 16;
    static constexpr int BandCount = 6;

    // "N", "NNE", ... "NNW"; "F1-2", "F3", "F4", "F5", "F6", "F7+".
    static QString SectorName(int sector);
    static QString BandName(int band);
    // The sector of a stored direction name, or nothing for a name outside the 16.
    static std::optional<int> SectorNamed(QStringView direction);
    // The band of a Beaufort force of 1 or more.
    static int BandOfForce(int force);

    // One observation: its sector (nothing when it has no direction, or one outside the 16) and its speed
    // in knots (nothing when it has none). Calm counts as calm with or without a direction, a speed of
    // force 1 or more without a sector as variable, an observation without a speed as missing.
    void Add(std::optional<int> sector, std::optional<double> knots);

    long long Count(int sector, int band) const { return m_counts[sector][band]; }
    long long SectorTotal(int sector) const;
    long long Calm() const { return m_calm; }
    long long Variable() const { return m_variable; }
    long long Missing() const { return m_missing; }
    // Every observation added: the bands, calm, variable and missing add up to it.
    long long Total() const;
    // The observations with a speed, of which the percentages are.
    long long WithSpeed() const { return Total() - m_missing; }
    // count as a percentage of the observations with a speed; 0 when there are none.
    double Percent(long long count) const;

    // Adds what another rose counted, as though its observations had been added here.
    void Merge(const CWindRose& other);

private:
    std::array<std::array<long long, BandCount>, SectorCount> m_counts {};
    long long m_placed = 0;
    long long m_calm = 0;
    long long m_variable = 0;
    long long m_missing = 0;
};
