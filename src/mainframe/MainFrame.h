#pragma once

#include <functional>

#include "core/FrameWnd.h"

struct AppSettings;
class CWindDatabase;
class QDialog;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;

// The program's main window: the latest readings above, the graph below, a status bar, no menu bar.
// It opens at the stored rectangle and stores its restored rectangle and the upper pane's height when
// it goes.
class CMainFrame : public CFrameWnd {
    Q_OBJECT
public:
    // Makes the view of a pane as a child of the splitter: the latest readings above, the graph below.
    using PaneFactory = std::function<QWidget*(QWidget* parent)>;

    // newDocument runs the document's creation step again (Ctrl+N).
    CMainFrame(CDocument& document, AppSettings& settings, CWindDatabase& data, const PaneFactory& upperPane,
        const PaneFactory& lowerPane, std::function<void()> newDocument);
    ~CMainFrame() override;

    QMenu* ApplicationMenu() const { return m_appMenu; }

    // The application menu's commands; the low four bits of the id do not count.
    void OnSysCommand(int id);
    // How the commands run their dialogs; tests answer them without a modal loop.
    using ModalRunner = std::function<int(QDialog&)>;
    void SetModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }
    QSplitter* Splitter() const { return m_splitter; }
    // What the message pane shows while no prompt does; the empty text gives back the idle message.
    void SetIdleMessage(const QString& text);

    // Where a stored rectangle goes: unchanged while it meets a screen, else onto the primary screen.
    static QRect PlaceOnScreen(const QRect& stored);

private:
    void PlaceWindow();
    void CreateStatusBar();
    void OpenApplicationMenu();

    AppSettings& m_settings;
    CWindDatabase& m_data;
    ModalRunner m_runModal;
    QSplitter* m_splitter;
    QMenu* m_appMenu;
    QToolButton* m_menuButton;
    QLabel* m_messagePane = nullptr;
};
