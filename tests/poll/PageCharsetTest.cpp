/*
 * Checks how DecodePage chooses a character set for a page's raw bytes and turns them into text. A
 * single loop decodes each row's body with its content type and compares the result. Together the
 * rows fix the precedence: a byte-order mark beats the header's label, the header beats a meta
 * tag, and unlabelled bytes are UTF-8 if valid and Windows-1252 otherwise.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "QtPrinters.h"
#include "poll/PageCharset.h"

namespace {
TEST(DecodePage, charsetComesFromTheHeaderThenTheMetaTagThenTheBytes)
{
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
        QStringView text;
    };
    // An unknown label leaves the choice to the bytes: a lone 0xE9 is not valid UTF-8, so it reads
    // as Windows-1252. The utf-16le body states its length, 8, because its first NUL would
    // otherwise end it. The byte-order mark has its own literal since \xBFcaf would be one hex
    // escape. Bytes without a Windows-1252 character, such as 0x81, keep their code.
    const Case cases[] = {
        { "header charset", "text/html; charset=ISO-8859-1", "caf\xE9", u"café" },
        { "quoted header charset", "text/html; Charset=\"ISO-8859-1\"", "caf\xC3\xA9", u"cafÃ©" },
        { "header over meta", "text/html; charset=utf-8", "<meta charset=\"iso-8859-1\">caf\xC3\xA9",
            u"<meta charset=\"iso-8859-1\">café" },
        { "meta charset", "text/html", "<META CHARSET='windows-1252'>\xE2\x80\x9Cwind\xE2\x80\x9D",
            u"<META CHARSET='windows-1252'>â€œwindâ€\u009D" },
        { "http-equiv meta", "",
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=latin1\">caf\xC3\xA9",
            u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=latin1\">cafÃ©" },
        { "other charset by name", "text/plain; charset=utf-16le", QByteArray("c\0a\0f\0\xE9\0", 8),
            u"café" },
        { "unknown charset", "text/plain; charset=x-no-such", "caf\xE9", u"café" },
        { "valid UTF-8 without charset", "", "Pointe-\xC3\xA0-Pitre \xE2\x82\xAC", u"Pointe-à-Pitre €" },
        { "invalid UTF-8 without charset", "", "\x80 caf\xE9 \xFF", u"€ café ÿ" },
        { "byte-order mark", "",
            "\xEF\xBB\xBF"
            "caf\xC3\xA9",
            u"café" },
        { "byte-order mark over a label", "text/html; charset=windows-1252",
            "\xEF\xBB\xBF"
            "caf\xC3\xA9",
            u"café" },
        { "every Windows-1252 byte from 0x80", "text/html; charset=cp1252",
            "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
            "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\xA0\xFF",
            u"€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ\u00A0ÿ" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodePage(c.body, c.contentType), c.text.toString());
    }
}
} // namespace
