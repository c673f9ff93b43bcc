#pragma once

#include <functional>

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcTrace)

// The diagnostic sink of every subsystem: printf-style, formatted into 512 characters (longer output is
// cut), then sent to the "zephyrix.trace" logging category, to the trace file if one is set, and to the
// capture sink if one is installed. Control characters other than tab and line feed are written as \xNN,
// so that text from a page never reaches a terminal as a sequence. Safe to call from any thread.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace TraceSink {
inline constexpr int BufferSize = 512;

// Whether a trace text goes anywhere now, for callers that would do work only to trace it.
bool IsListening();
// Appends every later trace text to the file; an empty path stops that. False when it cannot be opened.
bool SetFile(const QString& path);
// Receives every later trace text as formatted; an empty function removes it.
void SetCapture(std::function<void(const QString&)> capture);
// Sends what Qt itself says (of its platform, its warnings) to the trace instead of stderr, for a program
// whose stderr a person or a script reads as its own lines.
void TakeQtMessages();
} // namespace TraceSink
