#include "Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <QFile>

Q_LOGGING_CATEGORY(lcTrace, "zephyrix.trace", QtInfoMsg)

namespace {
// Never destroyed: a fetch worker that outlives the application may still trace.
struct Sinks {
    std::mutex mutex;
    QFile file;
    std::function<void(const QString&)> capture;
    std::atomic<bool> any { false };
};

Sinks& TheSinks()
{
    static Sinks* sinks = new Sinks;
    return *sinks;
}

// A cut can fall inside a multi-byte character; the partial character is dropped rather than garbled.
void DropIncompleteTail(QByteArray& bytes)
{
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

// A control character from a page (a station name, a stamp) must not reach a terminal as a raw sequence.
// Tab and line feed stay, being the trace's own layout: the table trace separates its cells with tabs, and
// a line feed ends a line wherever it comes.
bool IsEscaped(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\n') || u == 0x7F;
}

// Escaped control characters as \xNN, the whole still within the buffer: an escape or a character that
// does not fit is dropped whole.
QByteArray Escaped(const QByteArray& bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const bool escape = IsEscaped(c);
        if (out.size() + (escape ? 4 : 1) > TraceSink::BufferSize) {
            DropIncompleteTail(out);
            break;
        }
        if (escape) {
            const auto u = static_cast<unsigned char>(c);
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

void Trace(const char* format, ...)
{
    // Most runs have no sink that listens; formatting is then skipped.
    Sinks& sinks = TheSinks();
    if (!sinks.any.load(std::memory_order_acquire) && !lcTrace().isDebugEnabled())
        return;

    char buffer[TraceSink::BufferSize + 1];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0)
        return;

    QByteArray formatted(buffer);
    if (written > TraceSink::BufferSize)
        DropIncompleteTail(formatted);
    const QByteArray bytes = Escaped(formatted);
    const QString text = QString::fromUtf8(bytes);
    qCDebug(lcTrace).noquote() << QStringView(text).trimmed();

    std::lock_guard lock(sinks.mutex);
    if (sinks.file.isOpen()) {
        sinks.file.write(bytes);
        sinks.file.flush();
    }
    if (sinks.capture)
        sinks.capture(text);
}

namespace TraceSink {
bool IsListening()
{
    return TheSinks().any.load(std::memory_order_acquire) || lcTrace().isDebugEnabled();
}

bool SetFile(const QString& path)
{
    Sinks& sinks = TheSinks();
    std::lock_guard lock(sinks.mutex);
    sinks.file.close();
    bool opened = true;
    if (!path.isEmpty()) {
        sinks.file.setFileName(path);
        opened = sinks.file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    sinks.any = sinks.file.isOpen() || bool(sinks.capture);
    return opened;
}

void SetCapture(std::function<void(const QString&)> capture)
{
    Sinks& sinks = TheSinks();
    std::lock_guard lock(sinks.mutex);
    sinks.capture = std::move(capture);
    sinks.any = sinks.file.isOpen() || bool(sinks.capture);
}
} // namespace TraceSink

void TraceSink::TakeQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
        // The trace's own messages are written by the trace already.
        if (context.category && std::strcmp(context.category, lcTrace().categoryName()) == 0)
            return;
        Trace("Qt: %s\n", qUtf8Printable(message));
    });
}
