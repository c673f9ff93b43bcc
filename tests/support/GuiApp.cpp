/*
 * Chooses the platform while m_argc is initialised, before the QApplication member is constructed.
 */
#include "GuiApp.h"

namespace {
int OffscreenArgc()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return 1;
}
} // namespace

GuiApp::GuiApp()
    : m_argc(OffscreenArgc())
    , m_app(m_argc, m_argv)
{ }
