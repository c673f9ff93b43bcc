/*
 * Saves 600 by 300 pictures with WriteBitmapFile and judges the result by what is then on disk:
 * header fields and packed pixels at fixed offsets or, where the write has to fail, the old
 * content, the folder's other entries and the trace. Each test has a folder of its own, so a
 * listing shows what the write left behind.
 */
#include <csignal>
#include <cstdlib>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "ListenedPipe.h"
#include "SharedFolder.h"
#include "TraceCapture.h"
#include "graph/BitmapFile.h"

namespace {
// Reads a little-endian number, highest byte first, so 76 00 00 00 gives 118. The cast stops a
// signed char of 0x80 or more from spreading its sign bits over the result. The caller ensures
// that four bytes exist at the offset.
std::uint32_t Read32(const QByteArray& bytes, int at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + i]);
    return value;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage WhitePicture()
{
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// In a child process whose files may not grow past cap bytes, so that a write fails part-way as on a
// full disk, for root too: 0 when the picture is refused with a trace.
int WriteWithFilesCappedAt(rlim_t cap, const QString& path)
{
    // The default action of SIGXFSZ would kill the process; with it ignored, the write past the
    // cap returns an error that the code under test can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit { cap, cap };
    // A separate code keeps a failed setup apart from a wrong result, which gives 1.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    TraceCapture trace;
    const bool written = WriteBitmapFile(path, BuildBitmapInfo(600, 300), WhitePicture());
    return !written && trace.Contains(QStringLiteral("Cannot write the bitmap file")) ? 0 : 1;
}
} // namespace

TEST(BitmapFile, snapshot_isTheWholeFileWithItsHeadersAndColours)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("graph.bmp"));
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 128));
    image.setPixelColor(0, 0, QColor(255, 0, 0)); // top left: the last row of the file
    image.setPixelColor(1, 299, QColor(0, 0, 255)); // bottom row: the first row of the file
    image.setPixelColor(2, 299, QColor(250, 12, 9)); // not a table colour: the nearest, red
    image.setPixelColor(3, 299, QColor(100, 100, 100)); // nearest grey
    ASSERT_TRUE(WriteBitmapFile(path, BuildBitmapInfo(600, 300), image));

    const QByteArray bmp = ReadAll(path);
    // The headers take 14 + 40 bytes and the 16 colours 4 each, 118 in all. A row of 600 pixels at
    // four bits is 300 bytes, already a multiple of four, so 300 rows add 90000 with no padding.
    ASSERT_EQ(bmp.size(), 90118);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(Read32(bmp, 2), 90118u);
    EXPECT_EQ(Read32(bmp, 10), 118u);
    EXPECT_EQ(Read32(bmp, 14), 40u);
    EXPECT_EQ(Read32(bmp, 18), 600u);
    EXPECT_EQ(Read32(bmp, 22), 300u);
    EXPECT_EQ(Read32(bmp, 26), 1u | (4u << 16)); // one plane, four bits a pixel
    EXPECT_EQ(Read32(bmp, 34), 90000u);
    EXPECT_EQ(Read32(bmp, 46), 16u);
    // Colour 6 is the background, as blue, green, red, 0.
    EXPECT_EQ(Read32(bmp, 54 + 6 * 4), 0x008080u);

    // The left pixel of a pair sits in the high four bits: background 6 and blue 12 make 0x6C.
    EXPECT_EQ(std::uint8_t(bmp[118]), 0x6C); // background, then blue
    EXPECT_EQ(std::uint8_t(bmp[119]), 0x98); // near-red, then grey
    // Rows are stored from the bottom up, so the picture's top row starts 299 rows of 300 bytes
    // after the headers.
    EXPECT_EQ(std::uint8_t(bmp[118 + 299 * 300]), 0x96); // red, then background
    EXPECT_EQ(std::uint8_t(bmp[118 + 150 * 300 + 17]), 0x66);
}

TEST(BitmapFile, missingFolder_writesNothingAndAnExistingFileIsReplaced)
{
    QTemporaryDir dir;
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/graph.bmp"));
    EXPECT_FALSE(WriteBitmapFile(missing, BuildBitmapInfo(600, 300), image));
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString path = dir.filePath(QStringLiteral("graph.bmp"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old file is longer than the new one, so a tail left over from it would show in the size.
    old.write(QByteArray(200000, 'x'));
    old.close();
    ASSERT_TRUE(WriteBitmapFile(path, BuildBitmapInfo(600, 300), image));
    const QByteArray bmp = ReadAll(path);
    ASSERT_EQ(bmp.size(), 90118);
    // White is colour 15, and two white pixels fill the byte.
    EXPECT_EQ(std::uint8_t(bmp[118]), 0xFF);
}

TEST(BitmapFile, pathThatIsNotARegularFile_isRefusedAndLeftAsItIs)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    const ListenedPipe listened(pipe);
    ASSERT_TRUE(listened.IsReady());
    const QString link = dir.filePath(QStringLiteral("link.bmp"));
    // The link leads to the pipe, so a refusal here shows that what the path leads to is judged
    // too.
    ASSERT_TRUE(QFile::link(pipe, link));
    const QString folder = dir.filePath(QStringLiteral("folder.bmp"));
    ASSERT_TRUE(QDir().mkdir(folder));

    for (const QString& path : { pipe, link, folder }) {
        SCOPED_TRACE(path.toStdString());
        TraceCapture trace;
        EXPECT_FALSE(WriteBitmapFile(path, BuildBitmapInfo(600, 300), WhitePicture()));
        EXPECT_EQ(trace.All(),
            QStringLiteral("Cannot write the bitmap file '%1': it is not a regular file\n").arg(path));
    }
    // Nothing waiting in the pipe means that no byte was written before the refusal.
    EXPECT_EQ(listened.Waiting(), 0);
    EXPECT_TRUE(QFileInfo::exists(pipe));
    EXPECT_FALSE(QFileInfo(pipe).isFile());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoSymLinks), QStringList());
}

TEST(BitmapFile, writeFailingHalfWay_leavesTheFileThatWasThereAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("graph.bmp"));
    const QByteArray old(1000, 'x');
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(old);
    file.close();

    // The child process takes the size cap and the ignored signal with it, so neither affects
    // later tests. The cap of 50000 lies between the 118 bytes of headers and the full 90118, so
    // the failure comes among the pixels.
    EXPECT_EXIT(std::_Exit(WriteWithFilesCappedAt(50000, path)), testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadAll(path), old);
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would be
    // seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ "graph.bmp" }));
}

TEST(BitmapFile, linkThatAnotherUserPlantedInASharedFolder_isRefusedAndTheFileItNamesKept)
{
    if (!SharedFolder::CanPlant())
        GTEST_SKIP() << "only root can give a link to another user";
    const SharedFolder shared;
    const QString link = shared.Path(QStringLiteral("graph.bmp"));
    ASSERT_TRUE(shared.Plant(QStringLiteral("graph.bmp"), shared.Victim(), SharedFolder::OtherUser));
    TraceCapture trace;
    EXPECT_FALSE(WriteBitmapFile(link, BuildBitmapInfo(600, 300), WhitePicture()));
    // One call to arg fills both places marked %1, so the path appears twice in the expected text.
    EXPECT_EQ(trace.All(),
        QStringLiteral(
            "Cannot write the bitmap file '%1': the link '%1' belongs to another user of a shared folder\n")
            .arg(link));
    EXPECT_TRUE(shared.VictimUntouched());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
