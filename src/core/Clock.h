#pragma once

#include <functional>

class DateTime;

// The one place that reads the wall clock, so that tests can set "now".
namespace Clock {
using Source = std::function<DateTime()>;

DateTime Now();
// An empty source restores the system clock.
void SetSource(Source source);
} // namespace Clock
