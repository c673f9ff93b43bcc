/*
 * Finds the update time in a page's text and reads the page's first table into rows of cell texts,
 * in one forward pass and without a document tree. ReadFirstTable pulls tokens from NextToken, has
 * ClassifyToken sort them and hands the texts to a PageTable by cell number. The table keeps a
 * cell as a span of characters, either in the page itself or in m_joined, a side buffer for texts
 * that were joined or decoded. Rows are start indexes into one flat list of spans, so cells can be
 * added to the last row alone. ReadPageStamp works on the raw page text and needs no table.
 */
#include "PageParser.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/Trace.h"

namespace {
// Searched for with its exact letter case. ReadPageStamp's trace message spells the same text out
// again, so the two change together.
constexpr QStringView kMarker = u"Last updated:";
// A stamp is a few words. A longer text is none, and parsing it would cost memory and time at every poll.
constexpr qsizetype kLongestStamp = 256;

// White space as the C library's isspace sees it in the "C" locale; nothing from 128 up.
bool IsSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// Cuts white space off both ends without copying: the result is a view into the same characters,
// empty when the text is nothing but white space.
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
    // Without the cast, a UTF-8 byte from 0x80 up could be negative where char is signed, and
    // would then pass for a control character.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\n') || u == 0x7F ? 4 : 1;
}

// Folds ASCII letters only, which is enough for tag names and independent of any locale.
char16_t Upper(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
}

// The kind named by the start of a tag name, in any letter case.
TokenKind TagKind(QStringView name)
{
    // The name runs on to the end of the token, attributes and '>' included, so "<b>" arrives here
    // as "b>" and its second character is '>', not a letter. Fewer than two characters, as from
    // "<>", name no known tag.
    if (name.size() < 2)
        return TokenKind::OtherTag;
    const char16_t first = Upper(name[0]);
    const char16_t second = Upper(name[1]);
    if (first == u'B')
        return second == u'R' ? TokenKind::LineBreak : TokenKind::OtherTag;
    if (first != u'T')
        return TokenKind::OtherTag;
    switch (second) {
    // The other kinds are told by two letters; a table is checked to its fifth, since it starts
    // and ends the whole reading.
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
// One entry of the table below. The code is a single UTF-16 unit, so a character beyond U+FFFF
// cannot be entered here.
struct NamedReference {
    QStringView name;
    char16_t code;
};

// The named character references of HTML 4, which pages written before HTML 5 use, and "apos"; sorted by
// name. HTML 5's further two thousand names are for mathematics and rare scripts, not station names.
constexpr NamedReference kNamedReferences[] = {
    { u"AElig", 0x00C6 },
    { u"Aacute", 0x00C1 },
    { u"Acirc", 0x00C2 },
    { u"Agrave", 0x00C0 },
    { u"Alpha", 0x0391 },
    { u"Aring", 0x00C5 },
    { u"Atilde", 0x00C3 },
    { u"Auml", 0x00C4 },
    { u"Beta", 0x0392 },
    { u"Ccedil", 0x00C7 },
    { u"Chi", 0x03A7 },
    { u"Dagger", 0x2021 },
    { u"Delta", 0x0394 },
    { u"ETH", 0x00D0 },
    { u"Eacute", 0x00C9 },
    { u"Ecirc", 0x00CA },
    { u"Egrave", 0x00C8 },
    { u"Epsilon", 0x0395 },
    { u"Eta", 0x0397 },
    { u"Euml", 0x00CB },
    { u"Gamma", 0x0393 },
    { u"Iacute", 0x00CD },
    { u"Icirc", 0x00CE },
    { u"Igrave", 0x00CC },
    { u"Iota", 0x0399 },
    { u"Iuml", 0x00CF },
    { u"Kappa", 0x039A },
    { u"Lambda", 0x039B },
    { u"Mu", 0x039C },
    { u"Ntilde", 0x00D1 },
    { u"Nu", 0x039D },
    { u"OElig", 0x0152 },
    { u"Oacute", 0x00D3 },
    { u"Ocirc", 0x00D4 },
    { u"Ograve", 0x00D2 },
    { u"Omega", 0x03A9 },
    { u"Omicron", 0x039F },
    { u"Oslash", 0x00D8 },
    { u"Otilde", 0x00D5 },
    { u"Ouml", 0x00D6 },
    { u"Phi", 0x03A6 },
    { u"Pi", 0x03A0 },
    { u"Prime", 0x2033 },
    { u"Psi", 0x03A8 },
    { u"Rho", 0x03A1 },
    { u"Scaron", 0x0160 },
    { u"Sigma", 0x03A3 },
    { u"THORN", 0x00DE },
    { u"Tau", 0x03A4 },
    { u"Theta", 0x0398 },
    { u"Uacute", 0x00DA },
    { u"Ucirc", 0x00DB },
    { u"Ugrave", 0x00D9 },
    { u"Upsilon", 0x03A5 },
    { u"Uuml", 0x00DC },
    { u"Xi", 0x039E },
    { u"Yacute", 0x00DD },
    { u"Yuml", 0x0178 },
    { u"Zeta", 0x0396 },
    { u"aacute", 0x00E1 },
    { u"acirc", 0x00E2 },
    { u"acute", 0x00B4 },
    { u"aelig", 0x00E6 },
    { u"agrave", 0x00E0 },
    { u"alefsym", 0x2135 },
    { u"alpha", 0x03B1 },
    { u"amp", 0x0026 },
    { u"and", 0x2227 },
    { u"ang", 0x2220 },
    { u"apos", 0x0027 },
    { u"aring", 0x00E5 },
    { u"asymp", 0x2248 },
    { u"atilde", 0x00E3 },
    { u"auml", 0x00E4 },
    { u"bdquo", 0x201E },
    { u"beta", 0x03B2 },
    { u"brvbar", 0x00A6 },
    { u"bull", 0x2022 },
    { u"cap", 0x2229 },
    { u"ccedil", 0x00E7 },
    { u"cedil", 0x00B8 },
    { u"cent", 0x00A2 },
    { u"chi", 0x03C7 },
    { u"circ", 0x02C6 },
    { u"clubs", 0x2663 },
    { u"cong", 0x2245 },
    { u"copy", 0x00A9 },
    { u"crarr", 0x21B5 },
    { u"cup", 0x222A },
    { u"curren", 0x00A4 },
    { u"dArr", 0x21D3 },
    { u"dagger", 0x2020 },
    { u"darr", 0x2193 },
    { u"deg", 0x00B0 },
    { u"delta", 0x03B4 },
    { u"diams", 0x2666 },
    { u"divide", 0x00F7 },
    { u"eacute", 0x00E9 },
    { u"ecirc", 0x00EA },
    { u"egrave", 0x00E8 },
    { u"empty", 0x2205 },
    { u"emsp", 0x2003 },
    { u"ensp", 0x2002 },
    { u"epsilon", 0x03B5 },
    { u"equiv", 0x2261 },
    { u"eta", 0x03B7 },
    { u"eth", 0x00F0 },
    { u"euml", 0x00EB },
    { u"euro", 0x20AC },
    { u"exist", 0x2203 },
    { u"fnof", 0x0192 },
    { u"forall", 0x2200 },
    { u"frac12", 0x00BD },
    { u"frac14", 0x00BC },
    { u"frac34", 0x00BE },
    { u"frasl", 0x2044 },
    { u"gamma", 0x03B3 },
    { u"ge", 0x2265 },
    { u"gt", 0x003E },
    { u"hArr", 0x21D4 },
    { u"harr", 0x2194 },
    { u"hearts", 0x2665 },
    { u"hellip", 0x2026 },
    { u"iacute", 0x00ED },
    { u"icirc", 0x00EE },
    { u"iexcl", 0x00A1 },
    { u"igrave", 0x00EC },
    { u"image", 0x2111 },
    { u"infin", 0x221E },
    { u"int", 0x222B },
    { u"iota", 0x03B9 },
    { u"iquest", 0x00BF },
    { u"isin", 0x2208 },
    { u"iuml", 0x00EF },
    { u"kappa", 0x03BA },
    { u"lArr", 0x21D0 },
    { u"lambda", 0x03BB },
    { u"lang", 0x2329 },
    { u"laquo", 0x00AB },
    { u"larr", 0x2190 },
    { u"lceil", 0x2308 },
    { u"ldquo", 0x201C },
    { u"le", 0x2264 },
    { u"lfloor", 0x230A },
    { u"lowast", 0x2217 },
    { u"loz", 0x25CA },
    { u"lrm", 0x200E },
    { u"lsaquo", 0x2039 },
    { u"lsquo", 0x2018 },
    { u"lt", 0x003C },
    { u"macr", 0x00AF },
    { u"mdash", 0x2014 },
    { u"micro", 0x00B5 },
    { u"middot", 0x00B7 },
    { u"minus", 0x2212 },
    { u"mu", 0x03BC },
    { u"nabla", 0x2207 },
    { u"nbsp", 0x00A0 },
    { u"ndash", 0x2013 },
    { u"ne", 0x2260 },
    { u"ni", 0x220B },
    { u"not", 0x00AC },
    { u"notin", 0x2209 },
    { u"nsub", 0x2284 },
    { u"ntilde", 0x00F1 },
    { u"nu", 0x03BD },
    { u"oacute", 0x00F3 },
    { u"ocirc", 0x00F4 },
    { u"oelig", 0x0153 },
    { u"ograve", 0x00F2 },
    { u"oline", 0x203E },
    { u"omega", 0x03C9 },
    { u"omicron", 0x03BF },
    { u"oplus", 0x2295 },
    { u"or", 0x2228 },
    { u"ordf", 0x00AA },
    { u"ordm", 0x00BA },
    { u"oslash", 0x00F8 },
    { u"otilde", 0x00F5 },
    { u"otimes", 0x2297 },
    { u"ouml", 0x00F6 },
    { u"para", 0x00B6 },
    { u"part", 0x2202 },
    { u"permil", 0x2030 },
    { u"perp", 0x22A5 },
    { u"phi", 0x03C6 },
    { u"pi", 0x03C0 },
    { u"piv", 0x03D6 },
    { u"plusmn", 0x00B1 },
    { u"pound", 0x00A3 },
    { u"prime", 0x2032 },
    { u"prod", 0x220F },
    { u"prop", 0x221D },
    { u"psi", 0x03C8 },
    { u"quot", 0x0022 },
    { u"rArr", 0x21D2 },
    { u"radic", 0x221A },
    { u"rang", 0x232A },
    { u"raquo", 0x00BB },
    { u"rarr", 0x2192 },
    { u"rceil", 0x2309 },
    { u"rdquo", 0x201D },
    { u"real", 0x211C },
    { u"reg", 0x00AE },
    { u"rfloor", 0x230B },
    { u"rho", 0x03C1 },
    { u"rlm", 0x200F },
    { u"rsaquo", 0x203A },
    { u"rsquo", 0x2019 },
    { u"sbquo", 0x201A },
    { u"scaron", 0x0161 },
    { u"sdot", 0x22C5 },
    { u"sect", 0x00A7 },
    { u"shy", 0x00AD },
    { u"sigma", 0x03C3 },
    { u"sigmaf", 0x03C2 },
    { u"sim", 0x223C },
    { u"spades", 0x2660 },
    { u"sub", 0x2282 },
    { u"sube", 0x2286 },
    { u"sum", 0x2211 },
    { u"sup", 0x2283 },
    { u"sup1", 0x00B9 },
    { u"sup2", 0x00B2 },
    { u"sup3", 0x00B3 },
    { u"supe", 0x2287 },
    { u"szlig", 0x00DF },
    { u"tau", 0x03C4 },
    { u"there4", 0x2234 },
    { u"theta", 0x03B8 },
    { u"thetasym", 0x03D1 },
    { u"thinsp", 0x2009 },
    { u"thorn", 0x00FE },
    { u"tilde", 0x02DC },
    { u"times", 0x00D7 },
    { u"trade", 0x2122 },
    { u"uArr", 0x21D1 },
    { u"uacute", 0x00FA },
    { u"uarr", 0x2191 },
    { u"ucirc", 0x00FB },
    { u"ugrave", 0x00F9 },
    { u"uml", 0x00A8 },
    { u"upsih", 0x03D2 },
    { u"upsilon", 0x03C5 },
    { u"uuml", 0x00FC },
    { u"weierp", 0x2118 },
    { u"xi", 0x03BE },
    { u"yacute", 0x00FD },
    { u"yen", 0x00A5 },
    { u"yuml", 0x00FF },
    { u"zeta", 0x03B6 },
    { u"zwj", 0x200D },
    { u"zwnj", 0x200C },
};

// What HTML 5 reads for a numeric reference to a code of the C1 range: Windows-1252's character there.
constexpr std::array<char16_t, 32> kWindows1252C1 = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
    0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C,
    0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

constexpr char32_t kReplacement = 0xFFFD;

// The characters that may stand between the '&' and the ';' of a reference, apart from a leading
// '#'. An accented letter is not among them and ends the scan.
bool IsAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// The character of a numeric reference's digits ("233", "xE9"), as HTML 5 reads it: NUL, a surrogate or
// a code beyond Unicode is the replacement character. Nothing when the digits are none.
std::optional<char32_t> NumericReference(QStringView digits)
{
    // The '#' is already gone when the digits come in; an 'x' in either case switches to base 16.
    const bool hex = !digits.isEmpty() && (digits[0] == u'x' || digits[0] == u'X');
    if (hex)
        digits = digits.sliced(1);
    // "&#;" and "&#x;" have no digits; with nothing returned, the caller leaves them in the text
    // as written.
    if (digits.isEmpty())
        return std::nullopt;
    char32_t code = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (hex && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (hex && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        // One wrong character rejects the whole reference: "12e" fails in decimal, while "x12e" is
        // read as 0x12E.
        if (digit < 0)
            return std::nullopt;
        // Held just above the last code point, so that a long run of digits cannot overflow.
        code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000);
    }
    // A number that was held at 0x110000 in the loop ends here too, as it is above 0x10FFFF.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return kReplacement;
    // For example "&#150;" is 0x96, entry 22 of the table, which gives the en dash U+2013.
    if (code >= 0x80 && code <= 0x9F)
        return kWindows1252C1[code - 0x80];
    return code;
}

// Looks a name up with its letter case, which matters: "Prime" is U+2033 and "prime" U+2032.
std::optional<char32_t> NamedReferenceCode(QStringView name)
{
    // A binary search, so the table must stay sorted by UTF-16 code unit, capitals before small
    // letters; a name entered out of order may not be found. The search yields the first entry not
    // less than the name, hence the comparison for equality after it.
    const auto found = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), name,
        [](const NamedReference& entry, QStringView key) { return entry.name < key; });
    if (found == std::end(kNamedReferences) || found->name != name)
        return std::nullopt;
    return found->code;
}
} // namespace

// Replaces the references in one pass and does not read its own output again, so "&amp;lt;"
// becomes "&lt;" and not "<". Whatever is not a known, complete reference stays as it was.
QString DecodeCharacterReferences(QStringView text)
{
    QString decoded;
    // A reference is longer than the one or two UTF-16 units it decodes to, so the result never
    // outgrows the text and this one allocation is enough.
    decoded.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype amp = text.indexOf(u'&', at);
        if (amp < 0)
            break;
        decoded += text.sliced(at, amp - at);
        // From here end moves over an optional '#' and the letters and digits after it, and stops
        // where a ';' has to stand.
        qsizetype end = amp + 1;
        if (end < text.size() && text[end] == u'#')
            ++end;
        while (end < text.size() && IsAsciiAlnum(text[end]))
            ++end;
        std::optional<char32_t> code;
        // The ';' is required, so "AT&T" and "&copy 5" pass through unchanged.
        if (end < text.size() && text[end] == u';') {
            const QStringView body = text.sliced(amp + 1, end - amp - 1);
            code = body.startsWith(u'#') ? NumericReference(body.sliced(1)) : NamedReferenceCode(body);
        }
        if (code) {
            // A code above U+FFFF becomes a surrogate pair here, and anything else one unit.
            decoded += QStringView(QChar::fromUcs4(*code));
            at = end + 1;
        } else {
            // Only the '&' itself is used up, so a reference right behind a stray one is still
            // found: "&x&amp;" gives "&x&".
            decoded += u'&';
            at = amp + 1;
        }
    }
    // The rest after the last '&', or the whole text when it holds none. When the text ended with
    // a reference, this adds an empty slice.
    decoded += text.sliced(at);
    return decoded;
}

// The span says which of the two buffers holds the text. The view points into that buffer, so it
// must not be kept while more cells are added or after the table is gone. The cell number is not
// checked; it has to be below the row's size.
QStringView PageRow::operator[](size_t cell) const
{
    const PageTable::Span& span = m_table.m_cells[m_first + cell];
    return QStringView(span.joined ? m_table.m_joined : m_table.m_page).sliced(span.begin, span.length);
}

PageTable::PageTable(const QString& page)
    : m_page(page)
{ }

// A row ends where the next one starts, the last row at the end of the cells. With row starts 0
// and 3 and five cells, row 0 has cells 0 to 2 and row 1 has two cells. The row number must be
// below the table's size.
PageRow PageTable::operator[](size_t row) const
{
    const size_t first = m_rowStart[row];
    const size_t end = row + 1 < m_rowStart.size() ? m_rowStart[row + 1] : m_cells.size();
    return PageRow(*this, first, end - first);
}

// Only sets memory aside: a page of 80,000 characters gets room for 10,000 spans, and the list
// still grows past that if need be.
void PageTable::Reserve(qsizetype pageSize)
{
    // Every cell takes a tag of at least four characters besides its text.
    m_cells.reserve(size_t(pageSize / 8));
}

// Notes where the new row's cells will start. It has to come before a row's first text, because
// Add reads the last row start; two calls in a row leave a row with no cells.
void PageTable::AddRow()
{
    m_rowStart.push_back(m_cells.size());
}

// For text that lies in the characters of m_page itself: what is stored is its distance from their
// start, so a view into any other string would give a wrong offset.
void PageTable::AddText(size_t cell, QStringView text)
{
    Add(cell, text, true);
}

// For text that exists outside the page, such as a decoded copy. Its characters are copied into
// m_joined, so the caller's string may go away afterwards.
void PageTable::AddDecodedText(size_t cell, QStringView text)
{
    Add(cell, text, false);
}

// Puts text into a cell of the last row. A cell that already has a span gets the text joined on;
// otherwise the cells skipped on the way are filled in as empty and a new span is appended.
void PageTable::Add(size_t cell, QStringView text, bool inPage)
{
    const size_t count = m_cells.size() - m_rowStart.back();
    if (cell < count) {
        Span& span = m_cells[m_rowStart.back() + cell];
        // Text only ever joins the row's last cell, and a decoded text is only ever the last one added,
        // so a joined cell is always the end of m_joined.
        if (!span.joined) {
            // The cell's text moves from the page to the end of m_joined, and its span with it. A
            // span of 5 characters at page offset 100, with m_joined 20 long, becomes 20, 5;
            // joining "Bay" then makes the length 9 and m_joined 29 long.
            const qsizetype begin = m_joined.size();
            m_joined += QStringView(m_page).sliced(span.begin, span.length);
            span = { begin, span.length, true };
        }
        // One blank parts the pieces, so "North<br>Sea" reads "North Sea"; the length below counts
        // it as the 1.
        m_joined += u' ';
        m_joined += text;
        span.length += 1 + text.size();
        return;
    }
    // A cell without text gets its span only when a later cell of the row has text. With one cell
    // stored and text for cell 3, this adds cells 1 and 2. Empty cells at the end of a row are
    // therefore not stored and do not count in its size.
    while (m_cells.size() < m_rowStart.back() + cell)
        m_cells.push_back({});
    if (inPage) {
        m_cells.push_back({ text.data() - m_page.constData(), text.size(), false });
        return;
    }
    // The span must be made before the text is appended, while m_joined's size is still the offset
    // at which the text will begin.
    m_cells.push_back({ m_joined.size(), text.size(), true });
    m_joined += text;
}

// Gives the next tag, or the next run of text up to a '<', and moves position past it. White space
// before a token is skipped, that at the end of a text is kept: "<td> 12 </td>" gives "<td>", "12
// " and "</td>". A token takes at least one character, so an empty result means the end of the
// text and nothing else.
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
        // Takes the '>' into the tag. A tag that is never closed runs to the end of the text and
        // has none to take.
        if (at < size)
            ++at;
    } else {
        while (at < size && data[at] != u'<')
            ++at;
    }
    position = at;
    return text.sliced(start, at - start);
}

// Besides sorting the token, this trims a text in place, since NextToken leaves the white space at
// its end. A tag is left as it is.
ClassifiedToken ClassifyToken(QStringView& token)
{
    if (!token.startsWith(u'<')) {
        token = Trimmed(token);
        return { TokenKind::Text, false };
    }
    // The name starts after "<" or "</". Either one alone leaves an empty name, which TagKind
    // takes as some other tag.
    const bool closing = token.size() > 1 && token[1] == u'/';
    return { TagKind(token.sliced(closing ? 2 : 1)), closing };
}

// Drops leading blanks, one word and the blanks after it: "one two three" gives "two three". Only
// the space character parts words here, not a tab. An empty text stays empty, so it can be called
// more often than there are words.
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

// Takes the rest of the line after the marker, leaves out its second and third words and parses
// what remains. An invalid time is the only sign of failure to the caller; the reason goes to the
// trace.
DateTime ReadPageStamp(QStringView page)
{
    const qsizetype marker = page.indexOf(kMarker);
    if (marker < 0) {
        Trace("Could not find '%s' text\n", "Last updated:");
        return DateTime::Invalid();
    }
    // The stamp ends at the first carriage return or line feed; without either it would run to the
    // end of the page, which the length check below catches.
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
    // Measured without the white space around it, so padding does not count towards the limit, and
    // before the text is copied for parsing.
    if (Trimmed(raw).size() > kLongestStamp) {
        Trace("Date parse failed!\n");
        return DateTime::Invalid();
    }

    // White space left in front would put the first blank at index 0 and make the first word
    // empty.
    while (!raw.isEmpty() && IsSpace(raw.front()))
        raw = raw.sliced(1);
    // From "a b c d e" the first word is "a" and three skips leave "d e", so "a d e" is parsed.
    // Without any blank the whole line is the first word and the rest is empty.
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

// Walks the tokens with two pieces of state: whether a table has been opened, and the number of
// the current cell, -1 while the row has none. The first closing table tag ends the walk, or else
// the end of the page; a page without a table gives an empty result.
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
            // A further opening tag changes nothing: the walk stays in the table, and texts go on
            // into the current cell.
            if (++opened == 1)
                inTable = true;
            continue;
        }
        if (!inTable)
            continue;
        switch (kind.kind) {
        case TokenKind::Row:
            table.AddRow();
            // The count starts afresh, so the row's first cell tag makes it 0.
            cell = -1;
            break;
        case TokenKind::HeaderCell:
        case TokenKind::Cell:
            // Only the number moves. Nothing is stored until a text arrives, and Add then fills
            // the gap.
            ++cell;
            break;
        case TokenKind::Text:
            // Text before a row's first cell, or before the first row, has no cell to go to.
            if (table.empty() || cell < 0)
                break;
            // Most of the work is saved for texts without '&', which stay in the page and are not
            // copied. Decoding comes after the page was cut into tokens, so a "&lt;" in a cell
            // cannot start a tag.
            if (token.contains(u'&'))
                table.AddDecodedText(size_t(cell), DecodeCharacterReferences(token));
            else
                table.AddText(size_t(cell), token);
            break;
        // A line break or other tag leaves the cell number alone, so the texts on both sides of it
        // are joined in one cell. Table tags were dealt with before the switch.
        case TokenKind::Table:
        case TokenKind::LineBreak:
        case TokenKind::OtherTag:
            break;
        }
    }
    return table;
}

// True for any character below U+0020 except tab, line feed and carriage return; NUL counts, while
// U+007F and the codes above it do not.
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
    // Leaves before any row is converted to UTF-8, so the call costs next to nothing when nobody
    // listens.
    if (!TraceSink::IsListening())
        return;
    for (size_t r = 0; r < table.size(); ++r) {
        const PageRow row = table[r];
        QByteArray line;
        // The trace would end its text at a NUL, so a NUL goes in already written as the trace writes it.
        for (size_t c = 0; c < row.size(); ++c)
            line += row[c].toUtf8().replace('\0', "\\x00") + ",\t";
        line += '\n';
        // start is the first byte of the piece being gathered, and width what that piece will take
        // up once the trace has written its control characters out.
        qsizetype start = 0;
        qsizetype width = 0;
        for (qsizetype at = 0; at < line.size(); ++at) {
            const qsizetype charWidth = TraceWidth(line[at]);
            // The byte that no longer fits opens the next piece. With three places left, a control
            // character of width 4 goes over to the next one.
            if (width + charWidth > kRoom) {
                // The slice is a copy with its own terminating NUL, which "%s" needs. Passing the
                // text as an argument also keeps a '%' in the page from being read as a format.
                Trace("%s", line.sliced(start, at - start).constData());
                start = at;
                width = 0;
            }
            width += charWidth;
        }
        // The last piece is never empty, as it holds at least the line feed that ends the row.
        Trace("%s", line.sliced(start).constData());
    }
}
