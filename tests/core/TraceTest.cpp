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
    Trace("%d rows, %.1f kts\n", 3, 12.25);
    EXPECT_EQ(capture.Texts(),
        QStringList(
            { "Duplicate observation, '14:00:00 22 December 2026':O'Brien\n", "3 rows, 12.2 kts\n" }));
}

TEST(Trace, longOutput_isCutAt512Characters)
{
    TraceCapture capture;
    const std::string exact(512, 'x');
    const std::string longer(2000, 'y');
    Trace("%s", exact.c_str());
    Trace("%s%s", longer.c_str(), "tail");
    // A cut inside a two-byte character drops that character whole.
    const std::string accents = std::string(511, 'z') + "é";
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
    EXPECT_FALSE(TraceSink::SetFile(dir.filePath(QStringLiteral("missing/folder/trace"))));
}
