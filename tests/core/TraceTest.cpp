/*
 * Checks the text that Trace produces, read back through a capture and from a trace file: printf
 * formatting, a limit of 512 bytes, and control characters written as hex escapes. The limit
 * applies to the text after escaping, and splits neither an escape nor a UTF-8 character. Tests
 * that write a file end it with SetFile(QString()) before they read it back.
 */
#include <gtest/gtest.h>

#include <string>

#include <QFile>
#include <QTemporaryDir>

#include "TraceCapture.h"
#include "core/Trace.h"

TEST(Trace, formatsLikePrintf)
{
    TraceCapture capture;
    Trace("Duplicate observation, '%s':%s\n", "14:00:00 22 December 2026", "O'Brien");
    // 12.25 is exact in binary, so it is a true tie and rounds to the even digit: 12.2, not 12.3.
    Trace("%d rows, %.1f kts\n", 3, 12.25);
    EXPECT_EQ(capture.Texts(),
        QStringList(
            { "Duplicate observation, '14:00:00 22 December 2026':O'Brien\n", "3 rows, 12.2 kts\n" }));
}

TEST(Trace, longOutput_isCutAt512Characters)
{
    TraceCapture capture;
    // Exactly at the limit, so it must come through whole.
    const std::string exact(512, 'x');
    const std::string longer(2000, 'y');
    Trace("%s", exact.c_str());
    // The limit is on the whole formatted text, not on each argument: the first one fills it and
    // "tail" never shows.
    Trace("%s%s", longer.c_str(), "tail");
    // A cut inside a two-byte character drops that character whole.
    const std::string accents = std::string(511, 'z') + "é";
    // 511 bytes and the two of the accented letter make 513, one too many, so 511 characters are
    // left.
    Trace("%s", accents.c_str());

    const QStringList texts = capture.Texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QString::fromStdString(exact));
    EXPECT_EQ(texts[1], QString(512, u'y'));
    EXPECT_EQ(texts[2], QString(511, u'z'));
}

TEST(Trace, file_receivesTheTextsAsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zephyrix.trace"));
    ASSERT_TRUE(TraceSink::SetFile(path));
    Trace("Got time string '%s'\n", " 14:30 EST on 22/12/2026");
    Trace("%s,\t", "Sandy Point");
    TraceSink::SetFile(QString());
    Trace("after the file is closed\n");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Got time string ' 14:30 EST on 22/12/2026'\nSandy Point,\t"));
    // A file cannot be made in a folder that does not exist, and SetFile says so by returning
    // false.
    EXPECT_FALSE(TraceSink::SetFile(dir.filePath(QStringLiteral("missing/folder/trace"))));
}

TEST(Trace, controlCharacters_areWrittenAsHexEscapes)
{
    struct Case {
        const char* argument;
        const char* written;
    };
    const Case cases[] = {
        { "\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m" },
        { "over\rwritten", "over\\x0Dwritten" },
        { "\x01\x08\x0B\x0C\x1F\x7F", "\\x01\\x08\\x0B\\x0C\\x1F\\x7F" },
        { "tab\tand\nline feed", "tab\tand\nline feed" },
        { "Cap d'Agde \xC3\xA9t\xC3\xA9", "Cap d'Agde \xC3\xA9t\xC3\xA9" },
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zephyrix.trace"));
    ASSERT_TRUE(TraceSink::SetFile(path));
    // The capture and the file listen to the same calls, so both are held to the same expected
    // bytes.
    TraceCapture capture;
    QByteArray expected;
    for (const Case& c : cases) {
        Trace("Station '%s'\n", c.argument);
        expected += QByteArray("Station '") + c.written + "'\n";
    }
    TraceSink::SetFile(QString());

    EXPECT_EQ(capture.All(), QString::fromUtf8(expected));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

TEST(Trace, escapes_stayWithinTheCutAndAreNeverSplit)
{
    struct Case {
        const char* name;
        std::string argument;
        std::string written;
    };
    // An escape takes four characters: 508 + 4 = 512 just fits, while 509 + 4 = 513 does not. Once
    // an escape is dropped the text ends there, so the 'y' after it goes too, although there would
    // be room for it.
    const Case cases[] = {
        { "an escape that ends at the cut", std::string(508, 'x') + "\x1B", std::string(508, 'x') + "\\x1B" },
        { "an escape that would cross the cut", std::string(509, 'x') + "\x1B" + "y", std::string(509, 'x') },
        { "a text of escapes only", std::string(200, '\x1B'),
            [] {
                // 512 / 4 = 128 of the 200 escapes fit.
                std::string all;
                for (int i = 0; i < 128; ++i)
                    all += "\\x1B";
                return all;
            }() },
        { "a character after escapes that would cross the cut", "\x1B" + std::string(507, 'x') + "é",
            "\\x1B" + std::string(507, 'x') },
    };
    for (const Case& c : cases) {
        TraceCapture capture;
        Trace("%s", c.argument.c_str());
        EXPECT_EQ(capture.All(), QString::fromStdString(c.written)) << c.name;
    }
}
