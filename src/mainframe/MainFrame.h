#pragma once

#include "app/FrameWnd.h"

struct AppSettings;
class QMenu;
class QToolButton;

// The program's main window.
class CMainFrame : public CFrameWnd {
    Q_OBJECT
public:
    CMainFrame(CDocument& document, AppSettings& settings);

    QMenu* ApplicationMenu() const { return m_appMenu; }

private:
    void OpenApplicationMenu();

    AppSettings& m_settings;
    QMenu* m_appMenu;
    QToolButton* m_menuButton;
};
