#include "RecordingClaim.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr off_t ClaimByte = 0;
constexpr off_t WindowByte = 1;
constexpr off_t RecorderByte = 2;

off_t MarkerByte(CRecordingClaim::Kind kind)
{
    return kind == CRecordingClaim::Kind::Window ? WindowByte : RecorderByte;
}

// Open-file-description locks: they belong to the open file, not the process, so two opens conflict even in
// one process, and they vanish when the last descriptor closes, however the process ends.
int SetLock(int fd, short type, off_t byte)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock);
}

// Whether another open of the file holds any lock on the byte. A failed test counts as free: taking the
// byte then fails with the reason.
bool IsLocked(int fd, off_t byte)
{
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// The kind of whoever holds byte 0. Both marks show only while a second taker is between its mark and its
// failed try at byte 0; then, and for a foreign lock without a mark, the window is the likelier holder.
ClaimHolder MarkedHolder(int fd)
{
    return IsLocked(fd, RecorderByte) && !IsLocked(fd, WindowByte) ? ClaimHolder::Recorder
                                                                   : ClaimHolder::Window;
}

QString Failure(const char* what, const QString& path, int error)
{
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(what), QDir::toNativeSeparators(path),
            QString::fromLocal8Bit(std::strerror(error)));
}
} // namespace

CRecordingClaim::CRecordingClaim(Kind kind)
    : m_kind(kind)
{ }

CRecordingClaim::~CRecordingClaim()
{
    Release();
}

bool CRecordingClaim::Take(const QString& databasePath)
{
    m_holder = ClaimHolder::None;
    m_error.clear();
    const QString lockPath = LockFilePath(databasePath);
    if (IsHeld()) {
        if (lockPath == m_lockPath)
            return true;
        Release();
    }

    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_error = Failure("Cannot open the lock file", lockPath, errno);
        return false;
    }
    if (IsLocked(fd, ClaimByte)) {
        m_holder = MarkedHolder(fd);
        ::close(fd);
        return false;
    }
    const off_t marker = MarkerByte(m_kind);
    if (SetLock(fd, F_RDLCK, marker) != 0) {
        m_error = Failure("Cannot lock the lock file", lockPath, errno);
        ::close(fd);
        return false;
    }
    if (SetLock(fd, F_WRLCK, ClaimByte) != 0) {
        const int error = errno;
        SetLock(fd, F_UNLCK, marker);
        if (error == EAGAIN || error == EACCES)
            m_holder = MarkedHolder(fd); // another taker was quicker
        else
            m_error = Failure("Cannot lock the lock file", lockPath, error);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_lockPath = lockPath;
    return true;
}

void CRecordingClaim::Release()
{
    if (!IsHeld())
        return;
    SetLock(m_fd, F_UNLCK, ClaimByte);
    SetLock(m_fd, F_UNLCK, MarkerByte(m_kind));
    ::close(m_fd);
    m_fd = -1;
    m_lockPath.clear();
}

ClaimHolder CRecordingClaim::HolderOf(const QString& databasePath)
{
    const int fd = ::open(QFile::encodeName(LockFilePath(databasePath)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ClaimHolder::None;
    const ClaimHolder holder = IsLocked(fd, ClaimByte) ? MarkedHolder(fd) : ClaimHolder::None;
    ::close(fd);
    return holder;
}

QString CRecordingClaim::LockFilePath(const QString& databasePath)
{
    if (databasePath.isEmpty())
        return {};
    const QFileInfo info(databasePath);
    QString file = info.canonicalFilePath();
    if (file.isEmpty()) {
        // Not created yet: beside where it will be, also when a link already points there.
        const QFileInfo target(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
        const QString folder = target.absoluteDir().canonicalPath();
        file = folder.isEmpty() ? target.absoluteFilePath() : QDir(folder).filePath(target.fileName());
    }
    return file + QStringLiteral(".lock");
}
