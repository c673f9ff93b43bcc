/*
 * Tests the steps that turn page text into data: splitting it into tokens, classifying tags,
 * collecting the first table's cells, decoding character references and reading the time after
 * "Last updated:". Tables are compared as flat strings, so gaps and empty rows show up in the
 * expected text. Where the parser reports through the trace, a TraceCapture is constructed before
 * the call under test, and the exact wording and order of its texts are part of what is checked.
 */
#include <gtest/gtest.h>

#include "TraceCapture.h"
#include "poll/PageParser.h"

namespace {
// Joins cells with | and rows with /, so "a||b/" means a row of a, an empty cell and b, followed
// by an empty row. A table without rows and one with a single empty row both give an empty string.
QString Cells(const PageTable& table)
{
    QStringList rows;
    for (size_t r = 0; r < table.size(); ++r) {
        const PageRow row = table[r];
        QStringList cells;
        for (size_t c = 0; c < row.size(); ++c)
            cells << row[c].toString();
        rows << cells.join(u'|');
    }
    return rows.join(u'/');
}
} // namespace

TEST(PageParser, tokens_areTagsAndTrimmedTexts)
{
    const QString page = QStringLiteral(" \t<TD class=x> 12 <b>3</b>\r\n<!-- a > b --> tail");
    qsizetype at = 0;
    QStringList seen;
    // Only the position carries over between calls: NextToken moves it past the token it returns,
    // and an empty token ends the page. White space between tags therefore must not come back as
    // an empty token, or the loop would stop early.
    for (QStringView token = NextToken(page, at); !token.isEmpty(); token = NextToken(page, at)) {
        const ClassifiedToken kind = ClassifyToken(token);
        // The kind is printed as its enum number, so reordering TokenKind changes the expected
        // strings. The token goes in last because a later arg would replace a %1 or %2 found
        // inside it.
        seen << QStringLiteral("%1%2:%3")
                    .arg(int(kind.kind))
                    .arg(kind.closing ? "/" : "")
                    .arg(token.toString());
    }
    // A tag ends at the first >, even within an HTML comment: "<!-- a > b --> tail" splits into
    // the tag "<!-- a >" and the text "b --> tail".
    EXPECT_EQ(seen,
        QStringList({ "4:<TD class=x>", "0:12", "6:<b>", "0:3", "6/:</b>", "6:<!-- a >", "0:b --> tail" }));

    struct Case {
        const char* tag;
        TokenKind kind;
        bool closing;
    };
    // Letter case and attributes do not matter, and THEAD is classed with th while tbody is just
    // another tag. The bare "<" and "</" have no name to look at, yet must still give a kind, and
    // "</" already counts as closing.
    const Case tags[] = {
        { "<br>", TokenKind::LineBreak, false },
        { "<BR/>", TokenKind::LineBreak, false },
        { "<table border=1>", TokenKind::Table, false },
        { "</TABLE>", TokenKind::Table, true },
        { "<th>", TokenKind::HeaderCell, false },
        { "<THEAD>", TokenKind::HeaderCell, false },
        { "<tr>", TokenKind::Row, false },
        { "</Tr>", TokenKind::Row, true },
        { "<td>", TokenKind::Cell, false },
        { "<tbody>", TokenKind::OtherTag, false },
        { "<", TokenKind::OtherTag, false },
        { "</", TokenKind::OtherTag, true },
    };
    for (const Case& c : tags) {
        // The view does not own its characters, so the string needs a name that lives as long as
        // the token.
        QString text = QString::fromLatin1(c.tag);
        QStringView token(text);
        const ClassifiedToken kind = ClassifyToken(token);
        EXPECT_EQ(kind.kind, c.kind) << c.tag;
        EXPECT_EQ(kind.closing, c.closing) << c.tag;
    }
}

// Blanks before and after the dropped word go with it. A tab does not separate words: "one\ttwo"
// is dropped as a single word, leaving "three". With no second word the result is empty.
TEST(PageParser, skipWord_dropsOneBlankSeparatedWord)
{
    EXPECT_EQ(SkipWord(u"  14:30 local time"), u"local time");
    EXPECT_EQ(SkipWord(u"one\ttwo three"), u"three");
    EXPECT_EQ(SkipWord(u"last"), u"");
    EXPECT_EQ(SkipWord(u""), u"");
}

TEST(PageParser, firstTable_becomesRowsOfCells)
{
    struct Case {
        const char* name;
        const char* page;
        const char* cells;
    };
    // Closing cell and row tags advance just as opening ones do. In the second row, a is cell 0,
    // </td> moves to cell 1, <td> to cell 2 where b lands, and </tr> begins an empty row. A cell
    // exists only once text reaches it or a later cell, hence "||c" without a fourth cell. The
    // first closing table tag ends the scan, even before any table has opened. A decoded &lt; is
    // text and never starts a tag.
    const Case cases[] = {
        { "unclosed cells", "<table><tr><td>a<td>b<td>c<tr><td>d</table>", "a|b|c/d" },
        { "closed cells land at even places", "<table><tr><td>a</td><td>b</td></tr></table>", "a||b/" },
        { "tag letter case and attributes", "<TABLE class=\"obs\"><Tr align=left><tD>a<Td width=3>b</table>",
            "a|b" },
        { "header cells count as cells", "<table><tr><th>Station<th>Temp<tr><td>x<td>1</table>",
            "Station|Temp/x|1" },
        { "pieces of one cell are joined by a blank", "<table><tr><td>12 <b>3</b><br>kts<td>x</table>",
            "12 3 kts|x" },
        { "character references are decoded",
            "<table><tr><td>Pointe-&agrave;-Pitre &amp; Co<td>&minus;3<td>AT&T &#233;t&#xE9;</table>",
            "Pointe-\u00E0-Pitre & Co|\u22123|AT&T \u00E9t\u00E9" },
        { "decoded and page texts join in any order",
            "<table><tr><td>&lt;a<b>b</b><td>c<i>&gt;</i> d<td>e<tr><td>&amp;</table>", "<a b|c > d|e/&" },
        { "white space alone fills no cell", "<table><tr><td> <td>\n<td>c<td> </table>", "||c" },
        { "a nested table ends the scan", "<table><tr><td>a<table><tr><td>b</table><tr><td>c</table>",
            "a/b" },
        { "text after the first table is never read", "<table><tr><td>a</table><table><tr><td>b</table>",
            "a" },
        { "a closing table tag before any table", "</table><table><tr><td>a</table>", "" },
        { "text outside rows and cells is dropped", "x<table>y<tr>z<td>a</table>", "a" },
        { "no table", "<p>nothing</p>", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cells(ReadFirstTable(QString::fromUtf8(c.page))), QString::fromUtf8(c.cells)) << c.name;
}

TEST(PageParser, stamp_keepsWordsOneFourAndFiveOn)
{
    struct Case {
        const char* page;
        const char* got;
        const char* stripped;
        const char* parsed; // "" when the stamp does not parse
    };
    // The time string runs up to the first CR or LF and keeps its leading white space. Words two
    // and three are then dropped, whatever they are: in "14:30 x 22/12/2026 y" the date itself is
    // word three, so "14:30 y" is left and fails. A time without a date parses, and falls on
    // 1899-12-30.
    const Case cases[] = {
        { "<p>Last updated: 14:30:00 local time, Tuesday 22 December 2026\r\n<table>",
            " 14:30:00 local time, Tuesday 22 December 2026", "14:30:00 Tuesday 22 December 2026",
            "2026-12-22 14:30:00" },
        { "Last updated: 9:05 EST on 22/12/2026\nrest", " 9:05 EST on 22/12/2026", "9:05 22/12/2026",
            "2026-12-22 09:05:00" },
        { "Last updated:\t2:30pm at the 22 Dec 2026\r", "\t2:30pm at the 22 Dec 2026", "2:30pm 22 Dec 2026",
            "2026-12-22 14:30:00" },
        { "Last updated: 14:30 x 22/12/2026 y\n", " 14:30 x 22/12/2026 y", "14:30 y", "" },
        { "Last updated: 14:30 EST\n", " 14:30 EST", "14:30 ", "1899-12-30 14:30:00" },
        { "Last updated: soon, they say\n", " soon, they say", "soon, ", "" },
        { "Last updated: 14:30 a b 22 December 2026 extra\n", " 14:30 a b 22 December 2026 extra",
            "14:30 22 December 2026 extra", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        TraceCapture trace;
        const DateTime stamp = ReadPageStamp(QString::fromUtf8(c.page));
        const QStringList texts = trace.Texts();
        // Guards the indexing below; as an ASSERT it leaves the whole test, so later rows do not
        // run after a failure here.
        ASSERT_GE(texts.size(), 3);
        EXPECT_EQ(texts[0], QStringLiteral("Got time string '%1'\n").arg(QString::fromUtf8(c.got)));
        EXPECT_EQ(texts[1], QStringLiteral("Stripped down to '%1'\n").arg(QString::fromUtf8(c.stripped)));
        if (*c.parsed) {
            ASSERT_TRUE(stamp.IsValid());
            EXPECT_EQ(stamp.FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S")), QString::fromUtf8(c.parsed));
            // The expected text is built from the stamp itself, so the layout of FormatDefault is
            // not fixed here.
            EXPECT_EQ(texts[2], QStringLiteral("Using time '%1'\n").arg(stamp.FormatDefault()));
        } else {
            EXPECT_FALSE(stamp.IsValid());
            EXPECT_EQ(texts[2], u"Date parse failed!\n");
        }
    }

    TraceCapture trace;
    // The label is matched with its letter case, so "last updated:" is not found, and the search
    // reports that one line and nothing else.
    EXPECT_FALSE(ReadPageStamp(u"<html>last updated: 14:30</html>").IsValid());
    EXPECT_EQ(trace.Texts(), QStringList({ "Could not find 'Last updated:' text\n" }));
}

TEST(PageParser, characterReferences_namedOfHtml4AndNumericEndedBySemicolon)
{
    struct Case {
        const char16_t* text;
        const char16_t* decoded;
    };
    // Names are case-sensitive: &eacute; is U+00E9 but &Eacute; is U+00C9. Leading zeros do not
    // make a number octal, so &#0233; is 233, or U+00E9. The twenty-digit number exceeds 64 bits
    // and must not wrap round to some valid code. Whatever is not a complete reference stays as
    // written, and output is not decoded again: "&&amp;;" gives "&&;".
    const Case cases[] = {
        { u"&AElig;&zwnj;&apos;&nbsp;&eacute;&Eacute;", u"\u00C6\u200C'\u00A0\u00E9\u00C9" },
        { u"&#65;&#x42;&#X43;&#0233;", u"ABC\u00E9" },
        { u"&#128512;", u"\U0001F600" },
        // As HTML 5 reads them: NUL, surrogates and codes beyond Unicode are the replacement character,
        // the C1 range is Windows-1252's.
        { u"&#0;&#xD800;&#x110000;&#99999999999999999999;", u"\uFFFD\uFFFD\uFFFD\uFFFD" },
        { u"&#150;&#x80;", u"\u2013\u20AC" },
        { u"AT&T, &amp &Amp; &unknown; &#; &#x; &#12a; &", u"AT&T, &amp &Amp; &unknown; &#; &#x; &#12a; &" },
        { u"&&amp;;", u"&&;" },
        { u"no reference", u"no reference" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeCharacterReferences(QStringView(c.text)), QStringView(c.decoded))
            << QString::fromUtf16(c.text).toStdString();
}

TEST(PageParser, tableTrace_listsEveryCell)
{
    const PageTable table = ReadFirstTable(
        QStringLiteral("<table><tr><th>Station<th>Temp<tr><tr><td>O'Brien<td><td>12.5</table>"));
    // Started after the table is read, so it holds only what TraceTable writes.
    TraceCapture trace;
    TraceTable(table);
    // Each cell is followed by a comma and a tab, the last one included, and each row by a
    // newline. The empty second row is thus a lone newline, and the empty cell after O'Brien still
    // gets its comma.
    EXPECT_EQ(trace.All(), u"Station,\tTemp,\t\n\nO'Brien,\t,\t12.5,\t\n");
}

TEST(PageParser, stampTextOver256Characters_failsWithoutParsing)
{
    // Words two to four are dropped before parsing, so a long second word would not stop the stamp.
    const QString tail = QStringLiteral(" time, Tuesday 22 December 2026");
    // Pads the second word so that the whole text has the given length. The time with its blank
    // takes 9 characters and the tail 31, so 256 leaves 216 x's; a length below 40 could not be
    // met.
    const auto stampOf = [&tail](qsizetype length) {
        return QStringLiteral("14:30:00 ") + QString(length - 9 - tail.size(), u'x') + tail;
    };
    struct Case {
        const char* name;
        QString text;
        bool parses;
    };
    const Case cases[] = {
        { "256 characters", stampOf(256), true },
        { "blanks around it do not count", QStringLiteral("   ") + stampOf(256) + QStringLiteral(" \t "),
            true },
        { "257 characters", stampOf(257), false },
        { "a line of a million characters", stampOf(1'000'000), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        const DateTime stamp = ReadPageStamp(QStringLiteral("<p>Last updated: %1\r\n<table>").arg(c.text));
        const QStringList texts = trace.Texts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts[0].startsWith(u"Got time string '"));
        EXPECT_TRUE(texts[0].contains(u" 14:30:00 xxx"));
        if (c.parses) {
            ASSERT_TRUE(stamp.IsValid());
            EXPECT_EQ(stamp.FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S")), u"2026-12-22 14:30:00");
        } else {
            EXPECT_FALSE(stamp.IsValid());
            // Exactly two texts: the "Stripped down to" line is absent, which shows that the
            // length is checked before any words are dropped.
            EXPECT_EQ(texts, QStringList({ texts[0], "Date parse failed!\n" }));
        }
    }
}

TEST(PageParser, controlCharacters_areNamedForTheRecorder)
{
    struct Case {
        const char* name;
        QString text;
        bool holds;
    };
    // Only codes below 0x20 count, and tab, CR and LF are exempt because they occur in ordinary
    // page source. Delete, 0x7F, does not count either.
    const Case cases[] = {
        { "plain", QStringLiteral("Sandy Point"), false },
        { "wrapped in the page source", QStringLiteral("Sandy\r\n\tPoint"), false },
        { "accents and a delete", QStringLiteral("Cap d'Agde \u00e9") + QChar(0x7F), false },
        { "a NUL", QStringLiteral("Sandy") + QChar(u'\0') + QStringLiteral("Point"), true },
        { "a terminal sequence", QStringLiteral("\x1B[31mRed"), true },
        { "a vertical tab", QStringLiteral("Sandy\vPoint"), true },
        { "the last C0 character", QStringLiteral("Sandy\x1FPoint"), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HoldsControlCharacter(c.text), c.holds) << c.name;
}

TEST(PageParser, tableTrace_escapesControlCharactersAndKeepsEveryByteOfALongRow)
{
    QString page = QStringLiteral("<table><tr><td>Bad@Name<td>\x1B[31mRed</table>");
    page.replace(u'@', QChar(u'\0'));
    {
        // The inner scope ends this capture before the second one begins.
        TraceCapture trace;
        TraceTable(ReadFirstTable(page));
        EXPECT_EQ(trace.All(), u"Bad\\x00Name,\t\\x1B[31mRed,\t\n");
    }

    // Each escape takes four characters of the trace's 512: the row goes in more pieces, none cut.
    const QString cell = QString(300, u'\x1B') + QStringLiteral("end");
    TraceCapture trace;
    TraceTable(ReadFirstTable(QStringLiteral("<table><tr><td>%1<td>%1</table>").arg(cell)));
    QString escaped;
    for (int i = 0; i < 300; ++i)
        escaped += QStringLiteral("\\x1B");
    EXPECT_EQ(trace.All(), escaped + QStringLiteral("end,\t") + escaped + QStringLiteral("end,\t\n"));
    // The limit is measured in UTF-8 bytes, piece by piece; the comparison above already proves
    // that the joined pieces lose nothing.
    for (const QString& piece : trace.Texts())
        EXPECT_LE(piece.toUtf8().size(), 512);
}
