#pragma once

#include <cstdint>
#include <functional>

class DateTime;

// The one place that reads the wall clock, so that tests can set "now".
namespace Clock {
using Source = std::function<DateTime()>;

DateTime Now();
// The instant now: the system clock's, or the set source's local time read in this computer's zone.
std::int64_t NowInstant();
// An empty source restores the system clock.
void SetSource(Source source);
} // namespace Clock
