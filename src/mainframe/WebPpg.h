#pragma once

#include <QByteArray>
#include <QString>

#include "core/PropertyPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
struct AppSettings;

// The Web page of the options sheet: whether whoever records serves the read-only web view, on which port,
// and whether other computers on the network may see it. Letting them in makes a key at that moment and
// shows it once, in the full address for each name of this computer; only the key's hash is kept, and the
// key is forgotten with the page. Turning other computers off forgets the hash too.
class CWebPpg : public CPropertyPage {
    Q_OBJECT
public:
    explicit CWebPpg(AppSettings& settings, QWidget* parent = nullptr);

    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    void OnOtherComputers(bool on);
    void OnNewKey();
    void MakeKey();
    void UpdateFields();

    AppSettings& m_settings;
    QCheckBox* m_enabled;
    QSpinBox* m_port;
    QLineEdit* m_address;
    QCheckBox* m_otherComputers;
    QLabel* m_keyState;
    QPushButton* m_newKey;
    QLabel* m_keyAddressesLabel;
    QPlainTextEdit* m_keyAddresses;
    QLabel* m_keyNote;
    // The hash the page would store; the key itself only while it is shown.
    QString m_keyHash;
    QByteArray m_shownKey;
};
