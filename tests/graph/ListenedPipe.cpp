/*
 * Makes the FIFO and opens its reading end without blocking, as a plain open would wait for a
 * writer; a failure at any step leaves the descriptor at -1.
 */
#include "ListenedPipe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

ListenedPipe::ListenedPipe(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (mkfifo(name.constData(), 0644) != 0)
        return;
    m_reader = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A picture is 90 KB, more than the 64 KB a pipe holds by default.
    if (m_reader >= 0 && fcntl(m_reader, F_SETPIPE_SZ, 1 << 20) < 0) {
        close(m_reader);
        m_reader = -1;
    }
}

ListenedPipe::~ListenedPipe()
{
    if (m_reader >= 0)
        close(m_reader);
}

int ListenedPipe::Waiting() const
{
    int bytes = 0;
    // FIONREAD counts the bytes without taking them out of the pipe.
    return ioctl(m_reader, FIONREAD, &bytes) == 0 ? bytes : -1;
}
