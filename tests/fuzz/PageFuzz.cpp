#include "FuzzTargets.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include "FuzzInput.h"
#include "core/Trace.h"
#include "poll/FetchPage.h"
#include "poll/PageParser.h"

namespace {
// Where the cells' hashes go, so that reading the cells is not optimised away.
volatile size_t g_cellHashes = 0;
} // namespace

int FuzzPage(const std::uint8_t* data, std::size_t size)
{
    // A sink that listens makes every trace of the parser format its text, as a traced run does.
    static const bool tracing = [] {
        TraceSink::SetCapture([](const QString&) { });
        return true;
    }();
    (void)tracing;

    QByteArray body = FuzzBytes(data, size);
    QByteArray contentType;
    constexpr QByteArrayView header = "Content-Type: ";
    if (body.startsWith(header)) {
        const qsizetype end = body.indexOf('\n');
        if (end >= 0) {
            contentType = body.sliced(header.size(), end - header.size());
            body = body.sliced(end + 1);
        }
    }
    const QString page = DecodePage(body, contentType);
    ReadPageStamp(page);
    const PageTable table = ReadFirstTable(page);
    // Hashing reads every character of a cell, so a view past its text shows under the sanitizers.
    size_t seen = 0;
    for (size_t r = 0; r < table.size(); ++r) {
        const PageRow row = table[r];
        for (size_t c = 0; c < row.size(); ++c)
            seen ^= qHash(row[c]);
    }
    g_cellHashes = seen;
    TraceTable(table);
    return 0;
}
