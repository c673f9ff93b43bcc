#include "PageParser.h"

#include <algorithm>

#include "core/Trace.h"

namespace {
constexpr QStringView kMarker = u"Last updated:";
// A stamp is a few words. A longer text is none, and parsing it would cost memory and time at every poll.
constexpr qsizetype kLongestStamp = 256;

// White space as the C library's isspace sees it in the "C" locale; nothing from 128 up.
bool IsSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

QStringView Trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The characters that the trace writes for a byte of a row: a control character other than tab and line
// feed goes as \xNN.
qsizetype TraceWidth(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\n') || u == 0x7F ? 4 : 1;
}

char16_t Upper(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
}

// The kind named by the start of a tag name, in any letter case.
TokenKind TagKind(QStringView name)
{
    if (name.size() < 2)
        return TokenKind::OtherTag;
    const char16_t first = Upper(name[0]);
    const char16_t second = Upper(name[1]);
    if (first == u'B')
        return second == u'R' ? TokenKind::LineBreak : TokenKind::OtherTag;
    if (first != u'T')
        return TokenKind::OtherTag;
    switch (second) {
    case u'A':
        return name.size() >= 5 && Upper(name[2]) == u'B' && Upper(name[3]) == u'L' && Upper(name[4]) == u'E'
            ? TokenKind::Table
            : TokenKind::OtherTag;
    case u'H':
        return TokenKind::HeaderCell;
    case u'R':
        return TokenKind::Row;
    case u'D':
        return TokenKind::Cell;
    default:
        return TokenKind::OtherTag;
    }
}
} // namespace

QStringView PageRow::operator[](size_t cell) const
{
    const PageTable::Span& span = m_table.m_cells[m_first + cell];
    return QStringView(span.joined ? m_table.m_joined : m_table.m_page).sliced(span.begin, span.length);
}

PageTable::PageTable(const QString& page)
    : m_page(page)
{ }

PageRow PageTable::operator[](size_t row) const
{
    const size_t first = m_rowStart[row];
    const size_t end = row + 1 < m_rowStart.size() ? m_rowStart[row + 1] : m_cells.size();
    return PageRow(*this, first, end - first);
}

void PageTable::Reserve(qsizetype pageSize)
{
    // Every cell takes a tag of at least four characters besides its text.
    m_cells.reserve(size_t(pageSize / 8));
}

void PageTable::AddRow()
{
    m_rowStart.push_back(m_cells.size());
}

void PageTable::AddText(size_t cell, QStringView text)
{
    const size_t count = m_cells.size() - m_rowStart.back();
    if (cell < count) {
        Span& span = m_cells[m_rowStart.back() + cell];
        // Text only ever joins the row's last cell, so a joined cell is always the end of m_joined.
        if (!span.joined) {
            const qsizetype begin = m_joined.size();
            m_joined += QStringView(m_page).sliced(span.begin, span.length);
            span = { begin, span.length, true };
        }
        m_joined += u' ';
        m_joined += text;
        span.length += 1 + text.size();
        return;
    }
    while (m_cells.size() < m_rowStart.back() + cell)
        m_cells.push_back({});
    m_cells.push_back({ text.data() - m_page.constData(), text.size(), false });
}

QStringView NextToken(QStringView text, qsizetype& position)
{
    // Tags and cell texts are short, so a plain loop beats a library search here.
    const QChar* data = text.data();
    const qsizetype size = text.size();
    qsizetype at = position;
    while (at < size && IsSpace(data[at]))
        ++at;
    if (at >= size) {
        position = at;
        return {};
    }
    const qsizetype start = at;
    if (data[at] == u'<') {
        while (at < size && data[at] != u'>')
            ++at;
        if (at < size)
            ++at;
    } else {
        while (at < size && data[at] != u'<')
            ++at;
    }
    position = at;
    return text.sliced(start, at - start);
}

ClassifiedToken ClassifyToken(QStringView& token)
{
    if (!token.startsWith(u'<')) {
        token = Trimmed(token);
        return { TokenKind::Text, false };
    }
    const bool closing = token.size() > 1 && token[1] == u'/';
    return { TagKind(token.sliced(closing ? 2 : 1)), closing };
}

QStringView SkipWord(QStringView text)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && text[i] == u' ')
        ++i;
    while (i < size && text[i] != u' ')
        ++i;
    while (i < size && text[i] == u' ')
        ++i;
    return text.sliced(i);
}

DateTime ReadPageStamp(QStringView page)
{
    const qsizetype marker = page.indexOf(kMarker);
    if (marker < 0) {
        Trace("Could not find '%s' text\n", "Last updated:");
        return DateTime::Invalid();
    }
    QStringView raw = page.sliced(marker + kMarker.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\r' || raw[i] == u'\n') {
            raw.truncate(i);
            break;
        }
    }
    // The trace keeps no more than its buffer, so only that much of a long line is converted.
    Trace("Got time string '%s'\n",
        raw.first(std::min(raw.size(), qsizetype(TraceSink::BufferSize))).toUtf8().constData());
    if (Trimmed(raw).size() > kLongestStamp) {
        Trace("Date parse failed!\n");
        return DateTime::Invalid();
    }

    while (!raw.isEmpty() && IsSpace(raw.front()))
        raw = raw.sliced(1);
    const qsizetype blank = raw.indexOf(u' ');
    const QStringView firstWord = blank < 0 ? raw : raw.first(blank);
    QStringView rest = raw;
    for (int i = 0; i < 3; ++i)
        rest = SkipWord(rest);
    QString stamp = firstWord.toString();
    stamp += u' ';
    stamp += rest;
    Trace("Stripped down to '%s'\n", qUtf8Printable(stamp));

    const DateTime time = DateTime::Parse(stamp);
    if (!time.IsValid()) {
        Trace("Date parse failed!\n");
        return time;
    }
    Trace("Using time '%s'\n", qUtf8Printable(time.FormatDefault()));
    return time;
}

PageTable ReadFirstTable(const QString& page)
{
    PageTable table(page);
    table.Reserve(page.size());
    bool inTable = false;
    int opened = 0;
    int cell = -1;
    qsizetype position = 0;
    for (;;) {
        QStringView token = NextToken(page, position);
        if (token.isEmpty())
            break;
        const ClassifiedToken kind = ClassifyToken(token);
        if (kind.kind == TokenKind::Table) {
            if (kind.closing)
                break;
            if (++opened == 1)
                inTable = true;
            continue;
        }
        if (!inTable)
            continue;
        switch (kind.kind) {
        case TokenKind::Row:
            table.AddRow();
            cell = -1;
            break;
        case TokenKind::HeaderCell:
        case TokenKind::Cell:
            ++cell;
            break;
        case TokenKind::Text:
            // Text before a row's first cell, or before the first row, has no cell to go to.
            if (!table.empty() && cell >= 0)
                table.AddText(size_t(cell), token);
            break;
        case TokenKind::Table:
        case TokenKind::LineBreak:
        case TokenKind::OtherTag:
            break;
        }
    }
    return table;
}

bool HoldsControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r';
    });
}

void TraceTable(const PageTable& table)
{
    // One trace text a row, not a cell, keeps a page of a thousand rows cheap. A long row goes in pieces
    // that each fit the trace's buffer as the trace writes them.
    constexpr qsizetype kRoom = TraceSink::BufferSize - 1;
    if (!TraceSink::IsListening())
        return;
    for (size_t r = 0; r < table.size(); ++r) {
        const PageRow row = table[r];
        QByteArray line;
        // The trace would end its text at a NUL, so a NUL goes in already written as the trace writes it.
        for (size_t c = 0; c < row.size(); ++c)
            line += row[c].toUtf8().replace('\0', "\\x00") + ",\t";
        line += '\n';
        qsizetype start = 0;
        qsizetype width = 0;
        for (qsizetype at = 0; at < line.size(); ++at) {
            const qsizetype charWidth = TraceWidth(line[at]);
            if (width + charWidth > kRoom) {
                Trace("%s", line.sliced(start, at - start).constData());
                start = at;
                width = 0;
            }
            width += charWidth;
        }
        Trace("%s", line.sliced(start).constData());
    }
}
