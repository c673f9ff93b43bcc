#pragma once

// Where the background recorder answers on the session bus: method PollNow(); signals PollStarted(),
// PageRecorded(s stamp, i count) and PollEnded(b recorded).
namespace RecorderInterface {
inline constexpr const char* ServiceName = "Zephyrix.Recorder";
inline constexpr const char* ObjectPath = "/Recorder";
inline constexpr const char* InterfaceName = "Zephyrix.Recorder";
} // namespace RecorderInterface
