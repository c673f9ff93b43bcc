#pragma once

#include <QString>

// Where the background recorder answers on the session bus: method PollNow(); property Database (s, the
// file it records into); signals PollStarted(), PageRecorded(s stamp, i count) and PollEnded(b recorded).
// Each recorder owns the name of its database; the first also owns ServiceName, which passes to another
// recorder when it goes.
namespace RecorderInterface {
inline constexpr const char* ServiceName = "Zephyrix.Recorder";
inline constexpr const char* ObjectPath = "/Recorder";
inline constexpr const char* InterfaceName = "Zephyrix.Recorder";

// The name of the recorder that records into the database at path, whichever way the path names it:
// ServiceName, ".Database_" and the SHA-256 of the file's resolved path in hexadecimal.
QString ServiceNameFor(const QString& databasePath);
} // namespace RecorderInterface
