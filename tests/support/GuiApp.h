#pragma once

#include <QApplication>

#include "SavedEnvironment.h"

// A widget application for one test, on the offscreen platform unless the caller chose another.
class GuiApp {
public:
    GuiApp();

    QApplication& App() { return m_app; }

private:
    // The platform chosen for the application is the caller's again when it goes.
    SavedEnvironment m_environment;
    int m_argc;
    char m_arg0[16] = "zephyrix_tests";
    char* m_argv[2] = { m_arg0, nullptr };
    QApplication m_app;
};
