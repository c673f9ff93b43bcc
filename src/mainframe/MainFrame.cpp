#include "MainFrame.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

#include "app/AboutDlg.h"
#include "app/AppSettings.h"
#include "res/Strings.h"

CMainFrame::CMainFrame(CDocument& document, AppSettings& settings)
    : CFrameWnd(document)
    , m_settings(settings)
    , m_appMenu(new QMenu(this))
    , m_menuButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("MainFrame"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/zephyrix.png")));
    setGeometry(m_settings.Left, m_settings.Top, m_settings.Right - m_settings.Left,
        m_settings.Bottom - m_settings.Top);

    auto* message = new QLabel(LoadString(AFX_IDS_IDLEMESSAGE), this);
    message->setObjectName(QStringLiteral("messagePane"));
    statusBar()->addWidget(message, 1);

    // The window manager owns the system menu, so the program's commands live in a menu of its own.
    QAction* about = m_appMenu->addAction(QStringLiteral("&About..."));
    about->setStatusTip(QStringLiteral("About box."));
    connect(about, &QAction::triggered, this, [this] { CAboutDlg(this).exec(); });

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

void CMainFrame::OpenApplicationMenu()
{
    m_menuButton->showMenu();
}
