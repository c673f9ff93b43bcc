#pragma once

#include <array>
#include <functional>
#include <memory>

#include "core/FrameWnd.h"
#include "LockKeys.h"

struct AppSettings;
class CMessagePane;
class CPurgeRunner;
class CWindDatabase;
class QDialog;
class QLabel;
class QMargins;
class QMenu;
class QSplitter;
class QToolButton;

// The program's main window: the latest readings above, the graph below, a status bar, no menu bar.
// It opens at the stored rectangle, or fitted to the primary screen when the settings hold none that
// fits, and stores its restored rectangle and the upper pane's height when it goes.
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
    CPurgeRunner* PurgeRunner() const { return m_purge; }
    // What the message pane shows while no prompt does; the empty text gives back the idle message.
    void SetIdleMessage(const QString& text);
    // Below the message in its tooltip.
    void SetMessageDetails(const QString& details);

    // The client rectangle of a first start within a screen's available area: centred, 60 % of the
    // area's width and height, at least 800 x 560 where the area has room, never larger than the area.
    static QRect FirstStartRect(const QRect& available);
    // Where a stored client rectangle goes: moved, and shrunk where needed, so that its whole frame lies
    // within the screen it lies on most (ScreenPlacement::KeepWithin); unchanged where it does already.
    // frame holds the frame's margins around the client rectangle.
    static QRect KeepOnScreen(const QRect& client, const QMargins& frame);

signals:
    // The options sheet applied or confirmed new settings; the views have taken them.
    void settingsApplied();

protected:
    // While a purge runs, the window closes only once it has ended: the user is asked whether it stops
    // or finishes; an unattended close stops it.
    void closeEvent(QCloseEvent* event) override;
    // The first showing brings the whole frame, as the platform tells its margins, onto the screen.
    void showEvent(QShowEvent* event) override;

private:
    // Places the window and gives the upper pane's height.
    int PlaceWindow();
    // Gives the upper pane split pixels, or its first start's share where either pane would be too low.
    void ApplySplit(int split);
    void CreateStatusBar();
    void CreateLockPanes();
    void ShowLockStates();
    void OpenApplicationMenu();

    AppSettings& m_settings;
    CWindDatabase& m_data;
    ModalRunner m_runModal;
    QSplitter* m_splitter;
    QMenu* m_appMenu;
    QToolButton* m_menuButton;
    CMessagePane* m_messagePane = nullptr;
    CPurgeRunner* m_purge;
    bool m_closeAfterPurge = false;
    bool m_frameKept = false;
    // Null where the platform does not tell the lock keys' states; their panes are left out then.
    std::unique_ptr<LockKeys> m_lockKeys;
    std::array<QLabel*, LockKeys::KeyCount> m_lockPanes {};
};
