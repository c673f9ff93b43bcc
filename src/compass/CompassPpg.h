#pragma once

#include <QWidget>

class QComboBox;
struct AppSettings;

// The Compass page of the options sheet: which compass picture the compass window draws.
class CCompassPpg : public QWidget {
    Q_OBJECT
public:
    explicit CCompassPpg(AppSettings& settings, QWidget* parent = nullptr);

    // The sheet calls these as it switches pages and confirms; false keeps the sheet where it is.
    void OnSetActive();
    bool OnKillActive();
    bool OnApply();

    bool WasShown() const { return m_shown; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified);

signals:
    void modifiedChanged(bool modified);

private:
    AppSettings& m_settings;
    QComboBox* m_typeList;
    // The CompassType value: the entry index, -1 when no entry is current.
    int m_type;
    bool m_shown = false;
    bool m_modified = false;
};
