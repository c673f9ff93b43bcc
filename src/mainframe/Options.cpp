#include "Options.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "compass/CompassPpg.h"
#include "mainframe/AlarmsPpg.h"
#include "mainframe/OptionsPpg.h"
#include "mainframe/SourcesPpg.h"
#include "mainframe/UnitsPpg.h"
#include "mainframe/WebPpg.h"

namespace {
constexpr int GeneralIndex = 0;
} // namespace

COptions::COptions(AppSettings& settings, QWidget* parent)
    : QDialog(parent)
    , m_tabs(new QTabWidget(this))
    , m_general(new COptionsPpg(settings))
    , m_sources(new CSourcesPpg(settings))
    , m_compass(new CCompassPpg(settings))
    , m_units(new CUnitsPpg(settings))
    , m_alarms(new CAlarmsPpg(settings))
    , m_web(new CWebPpg(settings))
    , m_pages { m_general, m_sources, m_compass, m_units, m_alarms, m_web }
    , m_buttons(new QDialogButtonBox(
          QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this))
    , m_apply(m_buttons->button(QDialogButtonBox::Apply))
{
    setObjectName(QStringLiteral("Options"));
    setWindowTitle(QStringLiteral("Zephyrix Options"));
    setModal(true);

    m_tabs->setObjectName(QStringLiteral("tabs"));
    // The sheet widens to show every tab, rather than hide the last ones behind scroll arrows.
    m_tabs->setUsesScrollButtons(false);
    for (CPropertyPage* page : m_pages)
        m_tabs->addTab(page, page->windowTitle());
    m_buttons->setObjectName(QStringLiteral("buttons"));
    // The texts are set, not left to the desktop's theme, so that Apply's mnemonic is always there and no
    // theme gives OK or Cancel one that a page's labels use. Enter and Escape stand for OK and Cancel.
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    m_apply->setObjectName(QStringLiteral("apply"));
    m_apply->setText(QStringLiteral("&Apply"));
    m_apply->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);

    connect(m_tabs, &QTabWidget::currentChanged, this, &COptions::OnPageChanged);
    // The sheet, not the tabs, takes Ctrl+Tab and Ctrl+Shift+Tab: a list with the focus would take the tab
    // as a letter to search its entries by and keep it from the tabs. Shift turns Tab into Backtab.
    auto* nextPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextPage, &QShortcut::activated, this, [this] { StepPage(1); });
    auto* previousPage = new QShortcut(this);
    previousPage->setKeys({ QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab) });
    connect(previousPage, &QShortcut::activated, this, [this] { StepPage(-1); });
    for (CPropertyPage* page : m_pages)
        connect(page, &CPropertyPage::modifiedChanged, this, &COptions::UpdateApply);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ApplyPages())
            accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (ApplyPages())
            emit applied();
    });
}

void COptions::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_activePage >= 0)
        return;
    m_switching = true;
    m_tabs->setCurrentIndex(GeneralIndex);
    m_switching = false;
    SetActive(GeneralIndex);
    m_pages[GeneralIndex]->FocusFirstControl();
}

bool COptions::KillActive(int index)
{
    return m_pages[size_t(index)]->OnKillActive();
}

void COptions::SetActive(int index)
{
    m_activePage = index;
    m_pages[size_t(index)]->OnSetActive();
}

void COptions::OnPageChanged(int index)
{
    if (m_switching || m_activePage < 0)
        return;
    // The tab has already switched; the page being left is checked while it is still the one shown.
    const int leaving = m_activePage;
    m_switching = true;
    m_tabs->setCurrentIndex(leaving);
    m_switching = false;
    if (!KillActive(leaving))
        return;
    m_switching = true;
    m_tabs->setCurrentIndex(index);
    m_switching = false;
    SetActive(index);
}

void COptions::StepPage(int step)
{
    const int count = m_tabs->count();
    m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
}

bool COptions::ApplyPages()
{
    // The page shown is checked first, so that a refusal stores nothing from either page.
    if (m_activePage >= 0 && !KillActive(m_activePage))
        return false;
    for (CPropertyPage* page : m_pages) {
        if (page->WasShown() && !page->OnApply())
            return false;
    }
    return true;
}

void COptions::UpdateApply()
{
    m_apply->setEnabled(std::any_of(
        m_pages.begin(), m_pages.end(), [](const CPropertyPage* page) { return page->IsModified(); }));
}
