#pragma once

#include <vector>

#include <QString>
#include <QStringView>

#include "core/DateTime.h"

class PageTable;

// The cell texts of one row of the page's first table, from cell 0. A row is as long as its last cell
// that received text; cells before it without text are empty.
class PageRow {
public:
    size_t size() const { return m_count; }
    QStringView operator[](size_t cell) const;

private:
    friend class PageTable;
    PageRow(const PageTable& table, size_t first, size_t count)
        : m_table(table)
        , m_first(first)
        , m_count(count)
    { }

    const PageTable& m_table;
    size_t m_first;
    size_t m_count;
};

// The rows of the page's first table, in page order. A cell of one piece of text is a view of the page
// it was read from, which the table shares; only cells joined from pieces have text of their own. So
// reading a large page neither allocates nor copies for every cell.
class PageTable {
public:
    explicit PageTable(const QString& page = QString());

    size_t size() const { return m_rowStart.size(); }
    bool empty() const { return m_rowStart.empty(); }
    PageRow operator[](size_t row) const;

    // Room for the table of a page of that many characters, so that it grows without copying.
    void Reserve(qsizetype pageSize);
    void AddRow();
    // Text of the page for the given cell of the last row: a cell beyond the row's end makes it grow,
    // an existing cell takes the text after one blank.
    void AddText(size_t cell, QStringView text);
    // The same for a text of its own, not of the page (a decoded one), which the table copies.
    void AddDecodedText(size_t cell, QStringView text);

private:
    friend class PageRow;
    void Add(size_t cell, QStringView text, bool inPage);

    struct Span {
        qsizetype begin = 0;
        qsizetype length = 0;
        bool joined = false; // in m_joined rather than in the page
    };

    QString m_page;
    QString m_joined;
    std::vector<Span> m_cells;
    std::vector<size_t> m_rowStart;
};

enum class TokenKind { Text, Table, Row, HeaderCell, Cell, LineBreak, OtherTag };

struct ClassifiedToken {
    TokenKind kind = TokenKind::Text;
    bool closing = false;
};

// The next tag ("<" through ">") or run of text after position, skipping white space first; empty at the
// end of the text. position moves past the token.
QStringView NextToken(QStringView text, qsizetype& position);
// The kind of a token; a text token is trimmed in place.
ClassifiedToken ClassifyToken(QStringView& token);
// text without blanks, then its first word, then the blanks after it. Only the blank separates words.
QStringView SkipWord(QStringView text);

// text with its character references decoded: the named ones of HTML 4 and "apos", and numeric ones
// ("&#233;", "&#xE9;"), each ended by ";". Any other "&" stays as written.
QString DecodeCharacterReferences(QStringView text);

// The "Last updated:" stamp of the page, with the traces of each step. Invalid when there is no marker or
// the stamp does not parse; a stamp text of more than 256 characters is not parsed.
DateTime ReadPageStamp(QStringView page);
// The rows of the first table, from its first table tag to the first closing table tag; cell texts with
// their character references decoded.
PageTable ReadFirstTable(const QString& page);
// Whether text holds a C0 control character (a NUL among them) other than the tab, line feed and carriage
// return that wrap text in a page's source.
bool HoldsControlCharacter(QStringView text);
// Each cell as "%s,\t", each row ended by "\n".
void TraceTable(const PageTable& table);
