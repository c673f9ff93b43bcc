/*
 * Edits a working copy of the web settings: the widgets and m_keyHash hold what the user has
 * chosen, and AppSettings changes only when OnApply copies them over. User changes run through a
 * slot that alters the key if need be, then calls UpdateFields and marks the page modified.
 * UpdateFields derives what is visible, enabled and written from the two check boxes, the port,
 * m_shownKey and m_keyHash, so it has to run after a change to one of them. The plain key lives in
 * m_shownKey and in the address text, and is not written to the settings.
 */
#include "WebPpg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextDocument>
#include <QVBoxLayout>

#include "settings/AppSettings.h"
#include "web/WebHosts.h"
#include "web/WebServer.h"

namespace {
constexpr int kAddressLines = 4;
const QString LoopbackHost = QStringLiteral("127.0.0.1");
} // namespace

CWebPpg::CWebPpg(AppSettings& settings, QWidget* parent)
    : CPropertyPage(parent)
    , m_settings(settings)
    , m_enabled(new QCheckBox(QStringLiteral("&Serve a web view of the record"), this))
    , m_port(new QSpinBox(this))
    , m_address(new QLineEdit(this))
    , m_otherComputers(
          new QCheckBox(QStringLiteral("&Let other computers on this network see the record"), this))
    , m_keyState(new QLabel(this))
    , m_newKey(new QPushButton(QStringLiteral("&New key"), this))
    , m_keyAddressesLabel(
          new QLabel(QStringLiteral("Addresses &with the key, to open on another computer:"), this))
    , m_keyAddresses(new QPlainTextEdit(this))
    , m_keyNote(new QLabel(this))
    , m_keyHash(settings.Web.keyHash)
{
    setObjectName(QStringLiteral("WebPpg"));
    setWindowTitle(QStringLiteral("Web"));

    m_enabled->setObjectName(QStringLiteral("webEnabled"));
    m_port->setObjectName(QStringLiteral("webPort"));
    // The range has to be set before OnInitDialog sets the value: a spin box starts with 0 to 99
    // and would clamp a stored 8080 to 99.
    m_port->setRange(1, 65535);
    m_address->setObjectName(QStringLiteral("webAddress"));
    m_address->setReadOnly(true);
    m_otherComputers->setObjectName(QStringLiteral("webOtherComputers"));
    m_keyState->setObjectName(QStringLiteral("webKeyState"));
    m_keyState->setWordWrap(true);
    m_newKey->setObjectName(QStringLiteral("webNewKey"));
    // Push buttons in a dialog are auto-default, so Enter pressed in another field could otherwise
    // click this one and replace the key.
    m_newKey->setAutoDefault(false);
    m_keyAddresses->setObjectName(QStringLiteral("webKeyAddresses"));
    m_keyAddresses->setReadOnly(true);
    // An address is copied whole: it never wraps.
    m_keyAddresses->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A few addresses' room, with that of the scroll bar a long one brings, so that the sheet grows to show
    // them rather than the page squeezing them; a long address scrolls within the sheet's width.
    m_keyAddresses->setMinimumHeight(m_keyAddresses->fontMetrics().lineSpacing() * kAddressLines
        + 2 * (m_keyAddresses->frameWidth() + int(m_keyAddresses->document()->documentMargin()))
        + m_keyAddresses->horizontalScrollBar()->sizeHint().height());
    m_keyAddresses->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_keyAddressesLabel->setBuddy(m_keyAddresses);
    m_keyNote->setObjectName(QStringLiteral("webKeyNote"));
    m_keyNote->setWordWrap(true);
    m_keyNote->setText(
        QStringLiteral("The key is shown only now. New key makes another, which shuts out every "
                       "browser that had this one."));

    auto* fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    fields->addRow(QStringLiteral("&Port:"), m_port);
    fields->addRow(QStringLiteral("A&ddress on this computer:"), m_address);
    auto* key = new QHBoxLayout;
    key->addWidget(m_keyState, 1);
    key->addWidget(m_newKey, 0, Qt::AlignRight | Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addLayout(fields);
    layout->addWidget(m_otherComputers);
    layout->addLayout(key);
    layout->addWidget(m_keyAddressesLabel);
    layout->addWidget(m_keyAddresses, 1);
    layout->addWidget(m_keyNote);
    // Takes the spare height while the address box is hidden; once that box is visible, its
    // stretch of 1 claims the height instead.
    layout->addStretch(0);

    // Only the user's change marks the page; showing the stored values does not.
    connect(m_enabled, &QCheckBox::toggled, this, [this] {
        UpdateFields();
        SetModified(true);
    });
    connect(m_port, &QSpinBox::valueChanged, this, [this] {
        UpdateFields();
        SetModified(true);
    });
    connect(m_otherComputers, &QCheckBox::toggled, this, &CWebPpg::OnOtherComputers);
    connect(m_newKey, &QPushButton::clicked, this, &CWebPpg::OnNewKey);
    // The sheet takes its size before the page is first shown: without a key shown, as the page opens.
    UpdateFields();
}

void CWebPpg::OnInitDialog()
{
    // Without the blockers, ticking m_otherComputers from the settings would run OnOtherComputers,
    // which makes a new key and so replaces the stored hash, and the page would be marked modified
    // on opening. Blocked signals also skip the slots' UpdateFields, hence the call at the end.
    const QSignalBlocker enabled(m_enabled);
    const QSignalBlocker port(m_port);
    const QSignalBlocker otherComputers(m_otherComputers);
    m_enabled->setChecked(m_settings.Web.enabled);
    m_port->setValue(m_settings.Web.port);
    m_otherComputers->setChecked(m_settings.Web.otherComputers);
    UpdateFields();
}

// Nothing needs checking on leaving the page: the spin box itself keeps the port within 1 to
// 65535.
bool CWebPpg::OnKillActive()
{
    return true;
}

bool CWebPpg::OnApply()
{
    m_settings.Web.enabled = m_enabled->isChecked();
    m_settings.Web.port = m_port->value();
    m_settings.Web.otherComputers = m_otherComputers->isChecked();
    // Until this line a new or cleared key exists on the page alone. m_shownKey is left as it is,
    // so the addresses stay readable after Apply.
    m_settings.Web.keyHash = m_keyHash;
    SetModified(false);
    return true;
}

// Unticking and ticking again does not bring the earlier key back: the first step clears both
// members and the second makes a fresh key, even if nothing was applied in between.
void CWebPpg::OnOtherComputers(bool on)
{
    // Letting other computers in is what makes a key; shutting them out forgets it.
    if (on) {
        MakeKey();
    } else {
        m_keyHash.clear();
        m_shownKey.clear();
    }
    UpdateFields();
    SetModified(true);
}

void CWebPpg::OnNewKey()
{
    MakeKey();
    UpdateFields();
    SetModified(true);
}

// Sets the plain key and its hash together, so that the addresses shown match the hash OnApply
// stores. Callers refresh the fields and mark the page themselves.
void CWebPpg::MakeKey()
{
    m_shownKey = MakeWebKey();
    m_keyHash = QString::fromLatin1(WebKeyHash(m_shownKey));
}

void CWebPpg::UpdateFields()
{
    const bool serving = m_enabled->isChecked();
    const bool others = m_otherComputers->isChecked();
    // A key read from the settings is known by its hash alone, so m_shownKey is empty then and no
    // addresses can be built; they appear only after MakeKey has run on this page.
    const bool shown = others && !m_shownKey.isEmpty();
    // Turning the web view off greys the fields but keeps their values, the key included, so
    // turning it on again loses nothing.
    m_port->setEnabled(serving);
    m_address->setEnabled(serving);
    m_address->setText(WebAddress(LoopbackHost, m_port->value()));
    m_otherComputers->setEnabled(serving);

    m_keyState->setVisible(others && !shown);
    // An empty hash with other computers allowed can come from the settings, since OnInitDialog
    // ticks the box without making a key.
    m_keyState->setText(m_keyHash.isEmpty()
            ? QStringLiteral("No key is set yet: New key makes one, and shows the addresses with it.")
            : QStringLiteral("A key is set. It was shown when it was made; New key makes another and shows "
                             "the addresses with it."));
    m_newKey->setVisible(others);
    m_newKey->setEnabled(serving);
    for (QWidget* widget : { static_cast<QWidget*>(m_keyAddressesLabel),
             static_cast<QWidget*>(m_keyAddresses), static_cast<QWidget*>(m_keyNote) })
        widget->setVisible(shown);
    // Rebuilt on each call, so a changed port shows up in the addresses at once with the same key.
    // Two host names give two lines; when no key is shown the list stays empty, which also wipes
    // the key from the hidden box.
    QStringList addresses;
    if (shown) {
        for (const QString& host : WebHostNames())
            addresses << WebAddress(host, m_port->value(), m_shownKey);
    }
    m_keyAddresses->setPlainText(addresses.join(u'\n'));
    m_keyAddresses->setEnabled(serving);
}
