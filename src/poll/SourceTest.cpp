#include "SourceTest.h"

#include <optional>

#include "FetchPage.h"
#include "PageParser.h"
#include "Recorder.h"
#include "RecordingWorker.h"
#include "db/Schema.h"
#include "db/StoredValue.h"
#include "feeds/FeedFilter.h"

namespace {
SourceTestResult Failed(const QString& error)
{
    return { {}, error };
}

// A number of the page as the record keeps it: read as the recorder reads it, stored as a float is.
std::optional<double> StoredNumber(QStringView cell)
{
    const std::optional<float> value = ReadCellNumber(cell);
    return value ? std::optional<double>(ToStoredReal(*value)) : std::nullopt;
}

SourceTestResult ReadTablePage(const SourceSettings& source, const QString& page)
{
    const DateTime stamp = ReadPageStamp(page);
    if (!stamp.IsValid())
        return Failed(Sentence(NoStampReason(source.address)));
    // With no page recorded before it, the first occurrence of a repeated hour.
    const Instant at = StampInstant(stamp, PageZoneRules(source.zone), std::nullopt);
    if (at - InstantNow() > 86400)
        return Failed(QStringLiteral("The page's time, %1, is more than a day ahead of this computer's clock")
                          .arg(LocalOfInstant(at).FormatC(QStringLiteral("%H:%M %d %B %Y"))));
    const PageTable table = ReadFirstTable(page);
    SourceTestResult result;
    for (size_t r = 2; r < table.size(); ++r) {
        const PageRow row = table[r];
        if (row.size() < PageCellsUsed)
            continue;
        FeedRow read;
        read.station = row[StationCell].trimmed().toString();
        // Names the record refuses: none, one with a control character, one longer than a station takes.
        if (read.station.isEmpty() || HoldsControlCharacter(read.station)
            || read.station.toUcs4().size() > LongestStationName)
            continue;
        read.at = at;
        read.airTemp = StoredNumber(row[AirTempCell]);
        read.windSpeed = StoredNumber(row[WindSpeedCell]);
        if (IsDirectionPoint(row[WindDirectionCell]))
            read.directionName = row[WindDirectionCell].toString();
        result.rows.push_back(std::move(read));
    }
    return result;
}

// Why a fetch brought nothing to read, as the message pane says it; empty when it brought a body. An
// error answer is told whatever its body, which is no observations.
QString FetchError(bool fetched, bool empty, const FetchRequest& request)
{
    if (fetched && !request.errorAnswer.isEmpty())
        return Sentence(ErrorAnswerReason(request.errorAnswer, request.url));
    if (!fetched || empty)
        return UnfetchedMessage(
            request.url, request.failure.isEmpty() ? QStringLiteral("the page is empty") : request.failure);
    return QString();
}

SourceTestResult FetchTablePage(const SourceSettings& source, FetchRequest& request)
{
    QString page;
    const bool fetched = FetchPage(request, page);
    const QString error = FetchError(fetched, page.isEmpty(), request);
    return error.isEmpty() ? ReadTablePage(source, page) : Failed(error);
}

SourceTestResult FetchFeedFile(const SourceSettings& source, FetchRequest& request)
{
    QByteArray body;
    const bool fetched = FetchBody(request, body);
    // An empty file is read, and told apart from the format by its missing header.
    if (const QString error = FetchError(fetched, false, request); !error.isEmpty())
        return Failed(error);
    FeedRows read = ReadFeedRows(source.format, body);
    if (!read.error.isEmpty())
        return Failed(Sentence(NotInFormatReason(source.address, source.format, read.error)));
    return { std::move(read.rows), QString() };
}
} // namespace

SourceTestResult TestSource(const SourceSettings& source, const std::atomic<bool>* abort)
{
    FetchRequest request;
    request.url = source.address;
    request.abort = abort;
    request.limits.totalTimeSeconds = CRecordingWorker::FetchSecondsFor(source.pollSeconds);
    SourceTestResult result = source.format == FeedFormat::Table ? FetchTablePage(source, request)
                                                                 : FetchFeedFile(source, request);
    if (result.error.isEmpty())
        result.rows = Filtered(result.rows, source.filter);
    return result;
}
