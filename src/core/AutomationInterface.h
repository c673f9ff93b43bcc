#pragma once

// Where the window's automation object answers on the session bus: method GetWindGraph(s path, s arg) →
// (b written, s arg) and Activate().
namespace AutomationInterface {
inline constexpr const char* ServiceName = "Zephyrix.Zephyrix";
inline constexpr const char* ObjectPath = "/Zephyrix";
inline constexpr const char* InterfaceName = "Zephyrix.Zephyrix";
} // namespace AutomationInterface
