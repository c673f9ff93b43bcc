#pragma once

#include <array>
#include <memory>

struct _XDisplay;

// The caps, num and scroll lock states of the application's display, read from the keyboard's
// indicators. Only X11 tells them to a client; elsewhere there is no such object.
class LockKeys {
public:
    enum Key { Caps, Num, Scroll };
    static constexpr int KeyCount = 3;
    using States = std::array<bool, KeyCount>;

    // The lock keys of the running application's X11 display (the xcb platform) with its keyboard
    // extension; null on another platform (Wayland, offscreen) or without an application.
    static std::unique_ptr<LockKeys> ForApplication();

    // One round trip to the display server.
    States Read() const;

private:
    using Indicators = std::array<int, KeyCount>;
    LockKeys(_XDisplay* display, const Indicators& indicators);

    // Owned by the application's platform, which outlives every window.
    _XDisplay* m_display;
    // The indicator index of each key; -1 where the keyboard has no such indicator.
    Indicators m_indicators;
};
