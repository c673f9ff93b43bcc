/*
 * Feeds arbitrary bytes to the reader of one per-row format and aborts when the result breaks an
 * invariant. The three entry points differ by format and share FuzzFeed, which checks the file as
 * a whole, then each row, then the filters over all the rows. The rows are checked before the
 * filters because the comparisons there rely on finite values.
 */
#include "FuzzTargets.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "FuzzInput.h"
#include "feeds/FeedFilter.h"
#include "feeds/FeedRow.h"

namespace {
// The instants of the years 100 to 9999 in UTC, a day's offset either way.
constexpr Instant kFirstInstant = -59'011'459'200 - 86'400;
constexpr Instant kLastInstant = 253'402'300'799 + 86'400;

bool FiniteOrMissing(const std::optional<double>& value)
{
    return !value || std::isfinite(*value);
}

// Two missing optionals compare equal, but a NaN would differ even from itself, so a row holding
// one could not be found again. CheckRow has ruled that out by the time this runs.
bool SameRow(const FeedRow& a, const FeedRow& b)
{
    return a.station == b.station && a.at == b.at && a.windSpeed == b.windSpeed
        && a.windDirDeg == b.windDirDeg && a.latitude == b.latitude && a.longitude == b.longitude;
}

// Whether kept is rows with some left out, in their order.
bool IsSubsequence(const std::vector<FeedRow>& kept, const std::vector<FeedRow>& rows)
{
    // Taking the earliest match leaves the most rows for those still to be found, so one pass is
    // enough. With rows A, B, A, a kept list of A, A passes and B, B fails.
    auto next = rows.begin();
    for (const FeedRow& row : kept) {
        next = std::find_if(next, rows.end(), [&row](const FeedRow& r) { return SameRow(r, row); });
        if (next == rows.end())
            return false;
        // Steps past the match, so that one row of the file cannot account for two kept rows.
        ++next;
    }
    return true;
}

void CheckRow(const FeedRow& row)
{
    FuzzCheck(!row.station.isEmpty(), "every row names a station");
    FuzzCheck(
        row.at >= kFirstInstant && row.at <= kLastInstant, "every row's time is one of the years 100-9999");
    FuzzCheck(FiniteOrMissing(row.airTemp) && FiniteOrMissing(row.windSpeed) && FiniteOrMissing(row.windGust)
            && FiniteOrMissing(row.windDirDeg) && FiniteOrMissing(row.latitude)
            && FiniteOrMissing(row.longitude),
        "every value is finite or missing");
    // An empty optional does not equal 0.0, so direction 0 with a missing speed passes, as does
    // direction 0 with speed 3, a wind from the north.
    FuzzCheck(!(row.windDirDeg == 0.0 && row.windSpeed == 0.0), "a still wind has no direction");
    FuzzCheck(row.directionName.isEmpty(), "a per-row file names no direction points");
    if (row.windDirDeg)
        FuzzCheck(IsDirectionPoint(DirectionOfDegrees(*row.windDirDeg)), "every direction has its point");
}

// Each filter keeps rows of the file in their order: all of them, those of a name, those near a row that
// has a position (that row among them).
void CheckFilters(const std::vector<FeedRow>& rows)
{
    FuzzCheck(Filtered(rows, FeedFilter {}).size() == rows.size(), "the filter of all keeps every row");
    if (rows.empty())
        return;
    // The name comes from the first row, so at least one row has to match.
    FeedFilter names { FeedFilter::Kind::Names, { rows.front().station } };
    const std::vector<FeedRow> named = Filtered(rows, names);
    FuzzCheck(IsSubsequence(named, rows), "a filter of names keeps rows of the file in their order");
    // An empty result would pass the order check above, so the count is what shows that no
    // matching row was dropped.
    FuzzCheck(std::ssize(named)
            == std::count_if(
                rows.begin(), rows.end(), [&](const FeedRow& r) { return r.station == names.names[0]; }),
        "a filter of names keeps every row of the name");
    // Both coordinates are required because both are dereferenced for the centre below.
    const auto placed
        = std::find_if(rows.begin(), rows.end(), [](const FeedRow& r) { return r.latitude && r.longitude; });
    if (placed == rows.end())
        return;
    const FeedFilter near { FeedFilter::Kind::Near, {}, *placed->latitude, *placed->longitude, 50 };
    const std::vector<FeedRow> nearby = Filtered(rows, near);
    FuzzCheck(IsSubsequence(nearby, rows), "a filter of distance keeps rows of the file in their order");
    FuzzCheck(
        std::any_of(nearby.begin(), nearby.end(), [&](const FeedRow& r) { return SameRow(r, *placed); }),
        "a filter of distance keeps the row at its centre");
}

int FuzzFeed(FeedFormat format, const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = FuzzBytes(data, size);
    const FeedRows read = ReadFeedRows(format, body);
    FuzzCheck(read.error.isEmpty() || read.rows.empty(), "a file not in its format gives no rows");
    // The header takes a line of its own.
    const qsizetype lines = body.count('\n') + (body.endsWith('\n') ? 0 : 1);
    // Both "h\nr\n" and "h\nr" count as two lines, so they may give one row at most. An empty body
    // counts as one line and may give none.
    FuzzCheck(read.rows.empty() || qsizetype(read.rows.size()) < lines, "a file has fewer rows than lines");
    for (const FeedRow& row : read.rows)
        CheckRow(row);
    CheckFilters(read.rows);
    return 0;
}
} // namespace

// The entry point fixes the format, so no input byte is spent on choosing it and each format keeps
// a corpus folder of its own.
int FuzzNdbc(const std::uint8_t* data, std::size_t size)
{
    return FuzzFeed(FeedFormat::Ndbc, data, size);
}

int FuzzMetar(const std::uint8_t* data, std::size_t size)
{
    return FuzzFeed(FeedFormat::Metar, data, size);
}

int FuzzSwissMetNet(const std::uint8_t* data, std::size_t size)
{
    return FuzzFeed(FeedFormat::SwissMetNet, data, size);
}
