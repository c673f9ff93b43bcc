#include "MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QMenu>
#include <QProgressDialog>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "core/AboutDlg.h"
#include "core/ScreenPlacement.h"
#include "core/Trace.h"
#include "ExportDlg.h"
#include "MessagePane.h"
#include "Options.h"
#include "PurgeDlg.h"
#include "PurgeRunner.h"
#include "core/Prompt.h"
#include "settings/AppSettings.h"
#include "settings/SettingsFile.h"
#include "core/Document.h"
#include "core/Hints.h"
#include "db/WindDatabase.h"
#include "graph/GraphView.h"
#include "poll/WindDoc.h"
#include "rose/WindRoseWnd.h"
#include "res/Resource.h"
#include "res/Strings.h"

namespace {
constexpr int kFirstStartPercent = 60;
constexpr QSize kFirstStartMinimum(800, 560);
constexpr int kFirstStartSplitPercent = 40;
// Below this a pane shows no more than a sliver of its controls.
constexpr int kMinPaneHeight = 48;
constexpr std::array<const char*, LockKeys::KeyCount> kLockNames { "CAP", "NUM", "SCRL" };
constexpr int kLockPollMs = 250;
} // namespace

CMainFrame::CMainFrame(CDocument& document, AppSettings& settings, CWindDatabase& data,
    const PaneFactory& upperPane, const PaneFactory& lowerPane, std::function<void()> newDocument)
    : CFrameWnd(document)
    , m_settings(settings)
    , m_data(data)
    , m_runModal([](QDialog& dialog) { return dialog.exec(); })
    , m_splitter(new QSplitter(Qt::Vertical, this))
    , m_appMenu(new QMenu(this))
    , m_menuButton(new QToolButton(this))
    , m_purge(new CPurgeRunner(this))
{
    setObjectName(QStringLiteral("MainFrame"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/zephyrix.png")));
    const int split = PlaceWindow();

    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(upperPane(m_splitter));
    m_splitter->addWidget(lowerPane(m_splitter));
    setCentralWidget(m_splitter);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);

    CreateStatusBar();
    ApplySplit(split);

    // The views show what a purge left as soon as it has told its count: the graph's series are read
    // again, and their reload's hint refills the list.
    connect(m_purge, &CPurgeRunner::finished, this, [this] {
        if (auto* doc = qobject_cast<CWindDoc*>(&GetDocument()))
            doc->ReloadGraphData();
        else
            GetDocument().UpdateAllViews(nullptr, HINT_DATA_CHANGED);
        if (m_closeAfterPurge)
            QTimer::singleShot(0, this, &QWidget::close);
    });

    auto* again = new QShortcut(QKeySequence::New, this);
    connect(again, &QShortcut::activated, this, [newDocument = std::move(newDocument)] { newDocument(); });
}

CMainFrame::~CMainFrame()
{
    // The restored rectangle, also of a maximised or minimised window, and the upper pane's height.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    m_settings.Left = normal.left();
    m_settings.Top = normal.top();
    m_settings.Right = normal.left() + normal.width();
    m_settings.Bottom = normal.top() + normal.height();
    m_settings.Split = m_splitter->sizes().value(0, m_settings.Split);
}

QRect CMainFrame::FirstStartRect(const QRect& available)
{
    const QSize share(
        available.width() * kFirstStartPercent / 100, available.height() * kFirstStartPercent / 100);
    QRect rect(available.topLeft(), share.expandedTo(kFirstStartMinimum).boundedTo(available.size()));
    rect.moveCenter(available.center());
    return rect;
}

QRect CMainFrame::KeepOnScreen(const QRect& client, const QMargins& frame)
{
    return ScreenPlacement::KeepWithin(client + frame) - frame;
}

int CMainFrame::PlaceWindow()
{
    const QRect stored(m_settings.Left, m_settings.Top, m_settings.Right - m_settings.Left,
        m_settings.Bottom - m_settings.Top);
    QRect client = stored;
    int split = m_settings.Split;
    // A Wayland client cannot place its window; only the size applies there.
    const bool sizeOnly = QGuiApplication::platformName() == u"wayland";
    const bool fits = stored.width() > 0 && stored.height() > 0;
    if (!m_settings.HasWindowRect || !fits) {
        if (m_settings.HasWindowRect) {
            Trace("The stored window rectangle %d,%d,%d,%d does not fit; the window opens as at a first "
                  "start\n",
                m_settings.Left, m_settings.Top, m_settings.Right, m_settings.Bottom);
        }
        const QScreen* primary = QGuiApplication::primaryScreen();
        client = primary ? FirstStartRect(primary->availableGeometry()) : QRect(QPoint(), kFirstStartMinimum);
        split = client.height() * kFirstStartSplitPercent / 100;
    } else {
        // The frame's margins count once the window is shown (showEvent). Where only the size applies, the
        // fitted size still keeps the window within a screen.
        client = KeepOnScreen(stored, QMargins());
    }
    if (sizeOnly)
        resize(client.size());
    else
        setGeometry(client);
    return split;
}

void CMainFrame::showEvent(QShowEvent* event)
{
    CFrameWnd::showEvent(event);
    if (m_frameKept || QGuiApplication::platformName() == u"wayland")
        return;
    m_frameKept = true;
    // The frame's margins are known now where the platform tells them, and the frame, not only the
    // client area, has to come onto the screen.
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QRect kept = KeepOnScreen(inner,
        QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()));
    if (kept != inner)
        setGeometry(kept);
}

void CMainFrame::ApplySplit(int split)
{
    // The splitter's height is known once the frame has laid out the status bar below it.
    layout()->activate();
    const int room = m_splitter->height() - m_splitter->handleWidth();
    if (split < kMinPaneHeight || room - split < kMinPaneHeight) {
        Trace("A Split of %d leaves a pane of the splitter's %d px too low to use; the panes open as at a "
              "first start\n",
            split, room);
        split = height() * kFirstStartSplitPercent / 100;
    }
    // The upper pane starts split pixels high; the lower takes the rest.
    m_splitter->setSizes({ split, qMax(1, room - split) });
}

void CMainFrame::CreateStatusBar()
{
    m_messagePane = new CMessagePane(LoadString(AFX_IDS_IDLEMESSAGE), this);
    m_messagePane->setObjectName(QStringLiteral("messagePane"));
    statusBar()->addWidget(m_messagePane, 1);

    CreateLockPanes();

    // The window manager owns the system menu, so the program's commands live in a menu of its own, at
    // the right end of the status bar and on F10. A highlighted item's prompt shows in the message pane.
    struct Item {
        int id;
        const char* text;
        const char* prompt;
    };
    const Item items[] = {
        { IDM_OPTIONS, "&Options...", "Change application options" },
        { IDM_PURGE, "&Purge...", "Delete old observations from the database" },
        { IDM_EXPORT, "&Export...", "Export observations to a CSV file" },
        { IDM_WINDROSE, "Wind &Rose...", "Show from where and how strong the wind blew at a station" },
        { IDM_ABOUTBOX, "&About...", "About box." },
    };
    m_appMenu->addSeparator();
    for (const Item& item : items) {
        QAction* action = m_appMenu->addAction(QString::fromUtf8(item.text));
        action->setStatusTip(QString::fromUtf8(item.prompt));
        action->setData(item.id);
        connect(action, &QAction::triggered, this, [this, id = item.id] { OnSysCommand(id); });
    }

    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setIcon(QIcon::fromTheme(QStringLiteral("open-menu-symbolic")));
    m_menuButton->setText(QStringLiteral("Menu"));
    m_menuButton->setToolTip(QStringLiteral("Menu (F10)"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setMenu(m_appMenu);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    statusBar()->addPermanentWidget(m_menuButton);

    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, &CMainFrame::OpenApplicationMenu);
}

void CMainFrame::CreateLockPanes()
{
    m_lockKeys = LockKeys::ForApplication();
    if (!m_lockKeys)
        return;
    for (int key = 0; key < LockKeys::KeyCount; ++key) {
        auto* pane = new QLabel(this);
        pane->setObjectName(QStringLiteral("%1Pane").arg(QLatin1String(kLockNames[key])));
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QLatin1String(kLockNames[key])) + 8);
        pane->setAlignment(Qt::AlignCenter);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        statusBar()->addPermanentWidget(pane);
        m_lockPanes[key] = pane;
    }
    ShowLockStates();
    // The display server tells no client of a lock key pressed in another window, so the panes ask.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CMainFrame::ShowLockStates);
    timer->start(kLockPollMs);
}

void CMainFrame::ShowLockStates()
{
    const LockKeys::States states = m_lockKeys->Read();
    for (int key = 0; key < LockKeys::KeyCount; ++key)
        m_lockPanes[key]->setText(states[key] ? QLatin1String(kLockNames[key]) : QString());
}

void CMainFrame::OnSysCommand(int id)
{
    switch (id & ~0xF) {
    case IDM_ABOUTBOX: {
        CAboutDlg about(this);
        m_runModal(about);
        break;
    }
    case IDM_OPTIONS: {
        COptions sheet(m_settings, this);
        auto* doc = qobject_cast<CWindDoc*>(&GetDocument());
        const auto settingsChanged = [this, doc] {
            // Another database is opened, or offered for creation, before the views read it.
            if (doc)
                doc->FollowDatabaseSetting();
            GetDocument().UpdateAllViews(nullptr, HINT_SETTINGS_CHANGED);
            // The polls from now on take them; other rules or health limits give other marks.
            if (doc)
                doc->RefreshMarks();
            emit settingsApplied();
        };
        // What is confirmed reaches the file at once, for a background recorder's next poll.
        const auto confirmed = [settingsChanged] {
            StoreSettingsNow();
            settingsChanged();
        };
        // Apply shows the views the new settings while the sheet stays open.
        connect(&sheet, &COptions::applied, this, confirmed);
        // The views take the settings again whether the sheet was confirmed or not.
        if (m_runModal(sheet) == QDialog::Accepted)
            confirmed();
        else
            settingsChanged();
        break;
    }
    case IDM_PURGE: {
        // One purge at a time: while one runs, its progress comes forward.
        if (m_purge->IsRunning()) {
            m_purge->ProgressDialog()->raise();
            m_purge->ProgressDialog()->activateWindow();
            break;
        }
        CPurgeDlg purge(m_data, *m_purge, this);
        m_runModal(purge);
        break;
    }
    case IDM_EXPORT: {
        // The export reads the file on a connection of its own, so recording goes on meanwhile.
        CExportDlg exportDlg(m_data.DatabasePath(), m_settings, this);
        m_runModal(exportDlg);
        break;
    }
    case IDM_WINDROSE: {
        // The window reads the file on a connection of its own and stays open beside the main window.
        if (auto* graph = findChild<CWindGraphView*>()) {
            graph->OnWindRose();
            break;
        }
        const QString station
            = m_settings.m_series.empty() ? QString() : m_settings.m_series.front().m_station;
        CWindRoseWnd::Open(this, m_data.DatabasePath(), station);
        break;
    }
    default:
        break;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_purge->IsRunning()) {
        const bool stop = IsClosingUnattended()
            || Prompt::Current().Message(QStringLiteral("A purge is running. Stop it?"), PromptButtons::YesNo,
                   PromptIcon::Question, QStringLiteral("Purge"), this)
                == PromptAnswer::Yes;
        // The purge may have ended during the question.
        if (m_purge->IsRunning()) {
            if (stop)
                m_purge->Cancel();
            m_closeAfterPurge = true;
            event->ignore();
            return;
        }
    }
    CFrameWnd::closeEvent(event);
}

void CMainFrame::SetMessageDetails(const QString& details)
{
    m_messagePane->SetDetails(details);
}

void CMainFrame::SetIdleMessage(const QString& text)
{
    m_messagePane->SetMessage(text.isEmpty() ? LoadString(AFX_IDS_IDLEMESSAGE) : text);
}

void CMainFrame::OpenApplicationMenu()
{
    m_menuButton->showMenu();
}
