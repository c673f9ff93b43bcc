#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include <QString>

#include "core/DateTime.h"

// What the list and the compass show of a station beyond its readings.
struct StationMark {
    // The stored texts of the rules the station is in alarm for, in the rules' order.
    std::vector<QString> alarms;
    // Its latest observation, when that is older than the newest page by more than the stale limit.
    std::optional<DateTime> staleSince;
    // Since when its wind has not changed, when it looks frozen.
    std::optional<DateTime> frozenSince;

    bool IsEmpty() const { return alarms.empty() && !staleSince && !frozenSince; }

    friend bool operator==(const StationMark&, const StationMark&) = default;
};

// The stations that have a mark, by name.
using StationMarks = std::unordered_map<QString, StationMark>;
