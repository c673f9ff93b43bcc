#include "FuzzTargets.h"

#include <vector>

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

// The cells opened in each row of the page's first table, counted from its tokens: from the first table
// tag to the first closing one, a row tag starts a row and a cell tag opens a cell in it.
std::vector<size_t> OpenedCells(const QString& page)
{
    std::vector<size_t> rows;
    bool inTable = false;
    qsizetype position = 0;
    for (QStringView token = NextToken(page, position); !token.isEmpty(); token = NextToken(page, position)) {
        const ClassifiedToken kind = ClassifyToken(token);
        if (kind.kind == TokenKind::Table) {
            if (kind.closing)
                break;
            inTable = true;
        } else if (inTable && kind.kind == TokenKind::Row) {
            rows.push_back(0);
        } else if (inTable && !rows.empty()
            && (kind.kind == TokenKind::Cell || kind.kind == TokenKind::HeaderCell)) {
            ++rows.back();
        }
    }
    return rows;
}
} // namespace

int FuzzPage(const std::uint8_t* data, std::size_t size)
{
    // A sink that listens makes every trace of the parser format its text, as a traced run does.
    static const bool tracing = [] {
        TraceSink::SetCapture([](const QString&) {});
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
    const DateTime stamp = ReadPageStamp(page);
    if (stamp.IsValid()) {
        const DateTimeFields f = stamp.Fields();
        FuzzCheck(DateTime(f.year, f.month, f.day, f.hour, f.minute, f.second) == stamp,
            "a page's stamp is a date its fields rebuild");
    }
    const PageTable table = ReadFirstTable(page);
    // No row comes from outside the table, nor a cell that no tag opened.
    const std::vector<size_t> opened = OpenedCells(page);
    FuzzCheck(table.size() == opened.size(), "the table has one row for each row tag in it");
    // Hashing reads every character of a cell, so a view past its text shows under the sanitizers.
    size_t seen = 0;
    for (size_t r = 0; r < table.size(); ++r) {
        const PageRow row = table[r];
        FuzzCheck(row.size() <= opened[r], "a row has no more cells than were opened in it");
        for (size_t c = 0; c < row.size(); ++c)
            seen ^= qHash(row[c]);
    }
    g_cellHashes = seen;
    TraceTable(table);
    return 0;
}
