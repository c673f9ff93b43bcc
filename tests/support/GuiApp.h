#pragma once

#include <QApplication>

// A widget application for one test, on the offscreen platform unless the caller chose another.
class GuiApp {
public:
    GuiApp();

    QApplication& App() { return m_app; }

private:
    int m_argc;
    char m_arg0[16] = "zephyrix_tests";
    char* m_argv[2] = { m_arg0, nullptr };
    QApplication m_app;
};
