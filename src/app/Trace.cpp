/*
 * Formats each diagnostic message once and hands it to the Qt logging category, then, under one
 * mutex, to the trace file and the capture function if they are set. The category is off for debug
 * messages by default, which does not affect the other two.
 */
#include "Trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <QFile>

Q_LOGGING_CATEGORY(lcTrace, "zephyrix.trace", QtInfoMsg)

namespace {
std::mutex g_mutex;
QFile g_file;
std::function<void(const QString&)> g_capture;

// A cut can fall inside a multi-byte character; the partial character is dropped rather than garbled.
void DropIncompleteTail(QByteArray& bytes)
{
    // Steps back over continuation bytes to the last lead byte. With a tail of E2 82, the lead E2
    // calls for 3 bytes and 2 are there, so both go.
    qsizetype lead = bytes.size() - 1;
    while (lead >= 0 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < 0)
        return;
    const auto first = static_cast<unsigned char>(bytes[lead]);
    const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (bytes.size() - lead < length)
        bytes.truncate(lead);
}
} // namespace

void Trace(const char* format, ...)
{
    char buffer[TraceSink::BufferSize + 1];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0)
        return;

    QByteArray bytes(buffer);
    // vsnprintf returns the untruncated length; a text of exactly BufferSize bytes still fits.
    if (written > TraceSink::BufferSize)
        DropIncompleteTail(bytes);
    const QString text = QString::fromUtf8(bytes);
    qCDebug(lcTrace).noquote() << QStringView(text).trimmed();

    std::lock_guard lock(g_mutex);
    if (g_file.isOpen()) {
        g_file.write(bytes);
        g_file.flush();
    }
    // The capture runs with the mutex held, so it must not call Trace or the TraceSink setters.
    if (g_capture)
        g_capture(text);
}

namespace TraceSink {
bool SetFile(const QString& path)
{
    std::lock_guard lock(g_mutex);
    g_file.close();
    if (path.isEmpty())
        return true;
    g_file.setFileName(path);
    return g_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void SetCapture(std::function<void(const QString&)> capture)
{
    std::lock_guard lock(g_mutex);
    g_capture = std::move(capture);
}
} // namespace TraceSink
