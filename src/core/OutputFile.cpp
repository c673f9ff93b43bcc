#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {
// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMaxLinks = 40;
// The characters mkostemp puts at the end of a name.
constexpr char kUnique[] = "XXXXXX";
constexpr std::size_t kUniqueLength = sizeof kUnique - 1;

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Decoded(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::deque<std::string> Components(const std::string& path)
{
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.emplace_back(path, start, end - start);
        start = end + 1;
    }
    return parts;
}

// The kernel's rule: a link in a sticky world-writable folder is followed by its owner, or when the
// folder's owner made it.
bool MayFollow(const struct stat& link, const struct stat& folder)
{
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Removes the files beside target that a killed writer left: regular files of this user, under the names
// of target's own, that no writer holds locked.
void RemoveLeftTemporaries(const std::string& target)
{
    const std::string prefix = COutputFile::TemporaryPrefix(target);
    const std::size_t slash = prefix.rfind('/');
    const std::string folder = prefix.substr(0, slash + 1);
    const std::string namePrefix = prefix.substr(slash + 1);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.size() != namePrefix.size() + kUniqueLength
            || name.compare(0, namePrefix.size(), namePrefix) != 0)
            continue;
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held { };
        struct stat named { };
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0
            && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
}
} // namespace

std::optional<std::string> OutputTarget(const QString& path, QString* reason)
{
    std::string given = QFile::encodeName(path).toStdString();
    if (given.empty() || given.front() != '/') {
        const std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
        if (!cwd) {
            *reason = SystemReason(errno);
            return std::nullopt;
        }
        given = std::string(cwd.get()) + '/' + given;
    }
    std::deque<std::string> left = Components(given);
    std::string resolved; // without links; empty for the root
    int links = 0;
    while (!left.empty()) {
        const std::string part = std::move(left.front());
        left.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            resolved.erase(std::min(resolved.rfind('/'), resolved.size()));
            continue;
        }
        const std::string candidate = resolved + '/' + part;
        struct stat link { };
        // What does not exist, or cannot be looked at, is taken as it is named: the writer's own open then
        // gives the system's reason.
        if (::lstat(candidate.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            resolved = candidate;
            continue;
        }
        struct stat folder { };
        if (::stat(resolved.empty() ? "/" : resolved.c_str(), &folder) != 0) {
            resolved = candidate;
            continue;
        }
        if (!MayFollow(link, folder)) {
            *reason = QStringLiteral("the link '%1' belongs to another user of a shared folder")
                          .arg(Decoded(candidate));
            return std::nullopt;
        }
        if (++links > kMaxLinks) {
            *reason = SystemReason(ELOOP);
            return std::nullopt;
        }
        std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            *reason = SystemReason(length < 0 ? errno : ENAMETOOLONG);
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        if (!target.empty() && target.front() == '/')
            resolved.clear();
        std::deque<std::string> inner = Components(target);
        left.insert(left.begin(), inner.begin(), inner.end());
    }
    return resolved.empty() ? std::string("/") : resolved;
}

COutputFile::~COutputFile()
{
    Discard();
}

std::string COutputFile::TemporaryPrefix(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return target.substr(0, slash + 1) + '.' + target.substr(slash + 1) + ".zephyrix-";
}

bool COutputFile::Open(const QString& path, Others others)
{
    Discard();
    m_path = path;
    m_reason.clear();
    QString refusal;
    const std::optional<std::string> target = OutputTarget(path, &refusal);
    if (!target)
        return Refuse(refusal);
    m_target = *target;
    struct stat existing { };
    const bool exists = ::stat(m_target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode) && others == Others::Refuse)
        return Refuse(QStringLiteral("it is not a regular file"));
    if (exists && S_ISDIR(existing.st_mode))
        return Fail(EISDIR);
    // A file its owner may not write stays as it is, though its folder would let it be replaced.
    if (exists && ::access(m_target.c_str(), W_OK) != 0)
        return Fail(errno);
    if (exists && !S_ISREG(existing.st_mode)) {
        // Putting a file in the place of a device or a pipe would replace it.
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0)
            return Fail(errno);
        m_ownsFd = true;
        return true;
    }
    // The file gets the permissions of the one it replaces, else those of a new file.
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    RemoveLeftTemporaries(m_target);
    return OpenTemporary(mode);
}

bool COutputFile::OpenTemporary(mode_t mode)
{
    // Another writer's clean-up may remove a file between its making and its lock: then another is made.
    for (;;) {
        std::string name = TemporaryPrefix(m_target) + kUnique;
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0)
            return Fail(errno);
        m_ownsFd = true;
        m_temporary = name;
        struct stat made { };
        if (::flock(m_fd, LOCK_EX) != 0 || ::fstat(m_fd, &made) != 0)
            return Fail(errno);
        if (made.st_nlink > 0)
            break;
        ::close(m_fd);
        m_fd = -1;
        m_ownsFd = false;
        m_temporary.clear();
    }
    if (::fchmod(m_fd, mode) != 0)
        return Fail(errno);
    return true;
}

void COutputFile::OpenStandardOutput()
{
    Discard();
    m_path = QStringLiteral("-");
    m_reason.clear();
    m_fd = STDOUT_FILENO;
}

bool COutputFile::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool COutputFile::Commit()
{
    if (m_temporary.empty())
        return true;
    // The whole file is on the disk before it takes the place of the old one; it is renamed while still
    // locked, so that no clean-up takes it for a killed writer's.
    if (::fsync(m_fd) != 0)
        return Fail(errno);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return Fail(errno);
    m_temporary.clear();
    ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
    return true;
}

void COutputFile::Discard()
{
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
}

QString COutputFile::Error() const
{
    return QStringLiteral("Cannot write '%1': %2").arg(m_path, m_reason);
}

bool COutputFile::Fail(int error)
{
    return Refuse(SystemReason(error));
}

bool COutputFile::Refuse(const QString& reason)
{
    m_reason = reason;
    Discard();
    return false;
}
