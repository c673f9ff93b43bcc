#include "LockKeys.h"

// Qt before Xlib: Xlib's macros (Bool, Status, None) break Qt's headers.
#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace {
// The indicator names of XKB's standard keyboard descriptions.
constexpr std::array<const char*, LockKeys::KeyCount> kIndicatorNames { "Caps Lock", "Num Lock",
    "Scroll Lock" };
} // namespace

LockKeys::LockKeys(_XDisplay* display, const Indicators& indicators)
    : m_display(display)
    , m_indicators(indicators)
{ }

std::unique_ptr<LockKeys> LockKeys::ForApplication()
{
    // The offscreen platform may hold an X11 display of its own, but no window of it shows there.
    if (!qGuiApp || QGuiApplication::platformName() != u"xcb")
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return nullptr;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
        return nullptr;
    Indicators indicators;
    for (int key = 0; key < KeyCount; ++key) {
        const Atom name = XInternAtom(display, kIndicatorNames[key], False);
        int index = -1;
        if (!XkbGetNamedIndicator(display, name, &index, nullptr, nullptr, nullptr))
            index = -1;
        indicators[key] = index;
    }
    return std::unique_ptr<LockKeys>(new LockKeys(display, indicators));
}

LockKeys::States LockKeys::Read() const
{
    unsigned int lit = 0;
    if (XkbGetIndicatorState(m_display, XkbUseCoreKbd, &lit) != Success)
        lit = 0;
    States states {};
    for (int key = 0; key < KeyCount; ++key)
        states[key] = m_indicators[key] >= 0 && (lit & (1u << m_indicators[key]));
    return states;
}
