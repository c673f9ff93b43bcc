#include "CsvOutput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

CCsvOutput::~CCsvOutput()
{
    Discard();
}

bool CCsvOutput::Open(const QString& path)
{
    m_path = path;
    m_buffer.resize(BlockSize);
    m_used = 0;
    if (path == u"-") {
        m_fd = STDOUT_FILENO;
        return true;
    }
    m_target = QFile::encodeName(path).toStdString();
    struct stat existing { };
    const bool exists = ::stat(m_target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return Fail(EISDIR);
    // A file its owner may not write stays as it is, though its folder would let it be replaced.
    if (exists && ::access(m_target.c_str(), W_OK) != 0)
        return Fail(errno);
    // A link is followed: the file it names is replaced, not the link.
    if (exists) {
        char* real = ::realpath(m_target.c_str(), nullptr);
        if (!real)
            return Fail(errno);
        m_target = real;
        std::free(real);
    }
    // A device or a pipe is written as it is: putting a file in its place would replace it.
    if (exists && !S_ISREG(existing.st_mode)) {
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0)
            return Fail(errno);
        m_ownsFd = true;
        return true;
    }
    const QFileInfo place(QFile::decodeName(m_target.c_str()));
    std::string pattern = QFile::encodeName(place.absolutePath()).toStdString() + '/' + '.'
        + QFile::encodeName(place.fileName()).toStdString() + ".XXXXXX";
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        return Fail(errno);
    m_ownsFd = true;
    m_temporary = pattern;
    // The file gets the permissions of the one it replaces, else those of a new file.
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(m_fd, mode) != 0)
        return Fail(errno);
    return true;
}

bool CCsvOutput::Reserve(std::size_t bytes)
{
    if (m_used + bytes <= m_buffer.size())
        return true;
    if (!Flush())
        return false;
    if (bytes > m_buffer.size())
        m_buffer.resize(bytes);
    return true;
}

bool CCsvOutput::Flush()
{
    const char* data = m_buffer.data();
    std::size_t left = m_used;
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    m_used = 0;
    return true;
}

bool CCsvOutput::Commit()
{
    if (!Flush())
        return false;
    if (m_temporary.empty())
        return true;
    // The whole file is on the disk before it takes the place of the old one.
    if (::fsync(m_fd) != 0)
        return Fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    m_ownsFd = false;
    if (::close(fd) != 0)
        return Fail(errno);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return Fail(errno);
    m_temporary.clear();
    return true;
}

void CCsvOutput::Discard()
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool CCsvOutput::Fail(int error)
{
    m_error
        = QStringLiteral("Cannot write '%1': %2").arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
    Discard();
    return false;
}
