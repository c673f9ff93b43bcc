/*
 * Exercises the claim on a database that one holder at a time can have, through lock files in
 * temporary folders. The tests take claims with Take and ask who holds them, either through the
 * refused object or through the static HolderOf, which needs no claim object. Most of them work
 * inside one process; one forks a child that places the locks by hand and is then killed, with
 * KillAndReap and ForkedChild seeing to its end.
 */
#include <chrono>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "db/RecordingClaim.h"

// GoogleTest finds this through the argument's type, so a failed comparison shows a name instead
// of raw bytes.
void PrintTo(ClaimHolder holder, std::ostream* os)
{
    *os << (holder == ClaimHolder::Window ? "Window" : holder == ClaimHolder::Recorder ? "Recorder" : "None");
}

namespace {
using Kind = CRecordingClaim::Kind;

// Kills the process and waits at most ten seconds for it to end; true when SIGKILL ended it.
bool KillAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        // waitpid gives 0 while the child still runs and -1 on an error; both go round again,
        // because status is filled in only when the pid comes back.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Ends the child also when the test stops early.
struct ForkedChild {
    // Zero or less means nothing to kill: 0 in the child's own copy and after the test has reaped
    // it, -1 when fork() failed. kill() with 0 would signal the whole process group, and with -1
    // every process it may reach.
    pid_t pid;
    ~ForkedChild()
    {
        if (pid > 0)
            KillAndReap(pid);
    }
};
} // namespace

TEST(RecordingClaim, secondTaker_isRefusedAndToldWhoHolds_untilRelease)
{
    const struct {
        Kind first;
        Kind second;
        ClaimHolder holder;
    } cases[] = {
        { Kind::Window, Kind::Window, ClaimHolder::Window },
        { Kind::Recorder, Kind::Recorder, ClaimHolder::Recorder },
        { Kind::Window, Kind::Recorder, ClaimHolder::Window },
        { Kind::Recorder, Kind::Window, ClaimHolder::Recorder },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first " << int(c.first) << ", second " << int(c.second));
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("wind.db"));
        CRecordingClaim first(c.first);
        CRecordingClaim second(c.second);

        ASSERT_TRUE(first.Take(db)) << qPrintable(first.ErrorString());
        EXPECT_TRUE(first.Take(db)); // held already
        EXPECT_EQ(CRecordingClaim::HolderOf(db), c.holder);
        EXPECT_FALSE(second.Take(db));
        EXPECT_FALSE(second.IsHeld());
        EXPECT_EQ(second.Holder(), c.holder);
        // Being refused is not an error, so the text stays empty. A missing folder, in the last
        // test, does fill it.
        EXPECT_EQ(second.ErrorString(), QString());

        first.Release();
        EXPECT_FALSE(first.IsHeld());
        EXPECT_EQ(CRecordingClaim::HolderOf(db), ClaimHolder::None);
        // Release gives up the lock but leaves the file, so a lock file that exists does not mean
        // that somebody holds the claim.
        EXPECT_TRUE(QFileInfo::exists(CRecordingClaim::LockFilePath(db)));
        EXPECT_TRUE(second.Take(db)) << qPrintable(second.ErrorString());
    }
}

TEST(RecordingClaim, claim_endsWithTheObjectOrOnAnotherDatabase)
{
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one.db"));
    const QString two = dir.filePath(QStringLiteral("two.db"));
    {
        CRecordingClaim recorder(Kind::Recorder);
        ASSERT_TRUE(recorder.Take(one));
        // Taking another database gives up the first one: an object holds one claim at most.
        ASSERT_TRUE(recorder.Take(two));
        EXPECT_EQ(CRecordingClaim::HolderOf(one), ClaimHolder::None);
        EXPECT_EQ(CRecordingClaim::HolderOf(two), ClaimHolder::Recorder);
    }
    EXPECT_EQ(CRecordingClaim::HolderOf(two), ClaimHolder::None);
}

TEST(RecordingClaim, claim_vanishesWithAKilledProcess)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("wind.db"));
    const QByteArray lockPath = QFile::encodeName(CRecordingClaim::LockFilePath(db));
    // Opened before fork(), because building the path allocates memory, which the child may not
    // do.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    ForkedChild child { ::fork() };
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
        // A recorder's claim, taken with nothing but calls that are safe after fork().
        struct flock lock { };
        lock.l_whence = SEEK_SET;
        lock.l_len = 1;
        // A shared lock on byte 2 marks a recorder; the exclusive lock on byte 0, taken after it,
        // is the claim itself.
        lock.l_type = F_RDLCK;
        lock.l_start = 2;
        const bool marked = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
        lock.l_type = F_WRLCK;
        lock.l_start = 0;
        // The byte is sent after both locks are held, so the parent cannot look too early.
        if (marked && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 && ::write(ready[1], "x", 1) == 1) {
            for (;;)
                ::pause();
        }
        ::_exit(1);
    }
    // The locks belong to the open file the child shares; only the child may keep it open.
    ::close(fd);
    ::close(ready[1]);
    // With the parent's write end closed, a child that exits early shows as end of file: poll
    // returns at once, read gives 0, and the test fails without the ten-second wait.
    pollfd readable { ready[0], POLLIN, 0 };
    char byte = 0;
    const bool childHolds = ::poll(&readable, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ASSERT_TRUE(childHolds);

    EXPECT_EQ(CRecordingClaim::HolderOf(db), ClaimHolder::Recorder);
    CRecordingClaim window(Kind::Window);
    EXPECT_FALSE(window.Take(db));
    EXPECT_EQ(window.Holder(), ClaimHolder::Recorder);

    ASSERT_TRUE(KillAndReap(child.pid));
    // The pid is reaped and may be given to another process, so the destructor must not signal it.
    child.pid = 0;
    EXPECT_EQ(CRecordingClaim::HolderOf(db), ClaimHolder::None);
    EXPECT_TRUE(window.Take(db)) << qPrintable(window.ErrorString());
}

TEST(RecordingClaim, namesOfOneFileThroughSymlinks_shareOneClaim)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("wind.db"));
    const QString link = dir.filePath(QStringLiteral("link.db"));
    const QString later = dir.filePath(QStringLiteral("later.db"));
    const QString laterLink = dir.filePath(QStringLiteral("later-link.db"));
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(QFile::link(later, laterLink)); // the database is not created yet

    EXPECT_EQ(
        CRecordingClaim::LockFilePath(link), QFileInfo(real).canonicalFilePath() + QStringLiteral(".lock"));
    EXPECT_EQ(CRecordingClaim::LockFilePath(laterLink), CRecordingClaim::LockFilePath(later));

    CRecordingClaim window(Kind::Window);
    ASSERT_TRUE(window.Take(link)) << qPrintable(window.ErrorString());
    // A lock file beside the link would let the same database be claimed a second time under its
    // real name.
    EXPECT_FALSE(QFileInfo::exists(link + QStringLiteral(".lock")));
    EXPECT_EQ(CRecordingClaim::HolderOf(real), ClaimHolder::Window);
    CRecordingClaim recorder(Kind::Recorder);
    EXPECT_FALSE(recorder.Take(real));
    EXPECT_EQ(recorder.Holder(), ClaimHolder::Window);
}

TEST(RecordingClaim, withoutALockFile_nobodyHoldsAndAMissingFolderIsAnError)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("wind.db"));
    EXPECT_EQ(CRecordingClaim::HolderOf(db), ClaimHolder::None);
    // Asking for the holder must not create the lock file.
    EXPECT_FALSE(QFileInfo::exists(CRecordingClaim::LockFilePath(db)));

    const QString inMissingFolder = dir.filePath(QStringLiteral("missing/wind.db"));
    CRecordingClaim recorder(Kind::Recorder);
    EXPECT_FALSE(recorder.Take(inMissingFolder));
    EXPECT_FALSE(recorder.IsHeld());
    EXPECT_EQ(recorder.Holder(), ClaimHolder::None);
    EXPECT_TRUE(recorder.ErrorString().contains(CRecordingClaim::LockFilePath(inMissingFolder)))
        << qPrintable(recorder.ErrorString());
}
