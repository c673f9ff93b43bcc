/*
 * Writes real files through COutputFile and checks what is left on disk. One test covers symbolic
 * links in shared folders, the other the hidden files that interrupted writers leave beside the
 * target. Both go through one helper that opens, writes and commits, and both finish by listing
 * the folder, so that a stray or missing file shows up.
 */
#include <gtest/gtest.h>

#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "SharedFolder.h"
#include "TempDatabase.h"
#include "core/OutputFile.h"

namespace {
// The steps are chained, so a failed Open or Write skips the rest and Commit runs after a full
// write alone. The error is copied out because the file object ends with this function.
bool WriteWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    COutputFile file;
    const bool written = file.Open(path, COutputFile::Others::Refuse)
        && file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) && file.Commit();
    *error = file.Error();
    return written;
}
} // namespace

// The rule is the one Linux applies to protected symlinks: in a sticky, world-writable folder a
// link is followed if it belongs to the user following it or to the folder's owner. Elsewhere the
// owner of the link does not matter.
TEST(OutputFile, linkInASharedFolder_isFollowedOnlyWhereTheKernelsRuleFollowsIt)
{
    if (!SharedFolder::CanPlant())
        GTEST_SKIP() << "only root can give a link to another user";
    struct Case {
        const char* what;
        // Octal: the leading 1 is the sticky bit, and the last digit decides whether everybody may
        // write. 01777 has both, 0777 lacks the first and 01755 the second.
        mode_t mode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const uid_t me = ::geteuid();
    const Case cases[] = {
        { "another user's link in a sticky world-writable folder", 01777, me, SharedFolder::OtherUser,
            false },
        { "another user's link in a sticky world-writable folder of a third", 01777,
            SharedFolder::FolderOwner, SharedFolder::OtherUser, false },
        { "the user's own link", 01777, SharedFolder::FolderOwner, me, true },
        { "the folder owner's link", 01777, SharedFolder::FolderOwner, SharedFolder::FolderOwner, true },
        { "another user's link in a folder without the sticky bit", 0777, me, SharedFolder::OtherUser, true },
        { "another user's link in a sticky folder that only its owner writes", 01755, me,
            SharedFolder::OtherUser, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SharedFolder shared(c.mode, c.folderOwner);
        ASSERT_TRUE(shared.Plant(QStringLiteral("report.csv"), shared.Victim(), c.linkOwner));
        // A link to a folder on the way counts as one at the end.
        ASSERT_TRUE(shared.Plant(QStringLiteral("reports"), QFileInfo(shared.Victim()).path(), c.linkOwner));
        // The path to write and the link that the error must name. In the second pair the last
        // part is a plain file and the link is the folder before it, so the two differ.
        const std::pair<QString, QString> pathsAndLinks[] = {
            { shared.Path(QStringLiteral("report.csv")), shared.Path(QStringLiteral("report.csv")) },
            { shared.Path(QStringLiteral("reports/own.txt")), shared.Path(QStringLiteral("reports")) },
        };
        for (const auto& [path, link] : pathsAndLinks) {
            SCOPED_TRACE(path.toStdString());
            QString error;
            EXPECT_EQ(WriteWhole(path, "written\n", &error), c.followed);
            if (c.followed) {
                EXPECT_EQ(ReadFileBytes(shared.Victim()), "written\n");
                // Puts the old text back; otherwise the second path would find "written" left by
                // the first and pass without having written anything.
                WriteFileBytes(shared.Victim(), SharedFolder::VictimText);
            } else {
                EXPECT_EQ(error,
                    QStringLiteral(
                        "Cannot write '%1': the link '%2' belongs to another user of a shared folder")
                        .arg(path, link));
                EXPECT_TRUE(shared.VictimUntouched());
            }
            // The write must go to the link's target and leave the link itself in place, not
            // replace it with a file.
            EXPECT_TRUE(QFileInfo(shared.Path(QStringLiteral("report.csv"))).isSymLink());
            EXPECT_EQ(QDir(shared.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList({ "report.csv", "reports" }));
        }
    }
}

TEST(OutputFile, filesLeftBesideThePlace_areRemovedWhenNoWriterHoldsThem_andOthersAreKept)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.csv"));
    const QString left = dir.filePath(QStringLiteral(".out.csv.zephyrix-Ab3dEf"));
    const QString held = dir.filePath(QStringLiteral(".out.csv.zephyrix-Gh5jKl"));
    // The first name is the locked one. The others each miss the pattern in one point: too short
    // an ending, another target's name, no leading dot.
    const QStringList kept
        = { QStringLiteral(".out.csv.zephyrix-Gh5jKl"), QStringLiteral(".out.csv.zephyrix-x"),
              QStringLiteral(".other.csv.zephyrix-Ab3dEf"), QStringLiteral("out.csv.zephyrix-Ab3dEf") };
    for (const QString& name : kept)
        WriteFileBytes(dir.filePath(name), "another's\n");
    WriteFileBytes(left, "half an export");
    // A writer that runs holds its file locked.
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // flock ties the lock to this open file, so a second open of the same file conflicts even
    // within one process. That lets the test play the other writer; the lock has to last until
    // WriteWhole has returned.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    QString error;
    ASSERT_TRUE(WriteWhole(target, "whole\n", &error)) << error.toStdString();
    ::close(holder);
    EXPECT_EQ(ReadFileBytes(target), "whole\n");
    EXPECT_FALSE(QFileInfo::exists(left));
    QStringList expected = kept;
    expected << QStringLiteral("out.csv");
    expected.sort();
    // Hidden is needed because most of the names start with a dot and would be missing from the
    // list without it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}
