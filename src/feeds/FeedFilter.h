#pragma once

#include <vector>

#include <QStringList>

#include "FeedRow.h"

// Which of a source's stations are recorded: all, those named (exactly as the file names them), or those
// within a distance of a point, where the format gives positions (a row without one is not near).
struct FeedFilter {
    enum class Kind { All, Names, Near };
    Kind kind = Kind::All;
    QStringList names;
    double latitude = 0; // degrees north
    double longitude = 0; // degrees east
    double kilometres = 0;
    bool operator==(const FeedFilter&) const = default;
};

// The rows that pass the filter, in their order.
std::vector<FeedRow> Filtered(const std::vector<FeedRow>& rows, const FeedFilter& filter);
