#pragma once

#include <array>

#include <QDialog>

class QDialogButtonBox;
class QPushButton;
class QTabWidget;
class CAlarmsPpg;
class CCompassPpg;
class COptionsPpg;
class CSourcesPpg;
class CPropertyPage;
class CUnitsPpg;
class CWebPpg;
struct AppSettings;

// The modal options sheet: the General page, the Sources page, the Compass page, the Units page, the Alarms
// page, then the Web page. OK and Apply write the pages that were shown into the settings; Cancel drops what
// was not applied.
class COptions : public QDialog {
    Q_OBJECT
public:
    explicit COptions(AppSettings& settings, QWidget* parent = nullptr);

    COptionsPpg* GeneralPage() const { return m_general; }
    CSourcesPpg* SourcesPage() const { return m_sources; }
    CCompassPpg* CompassPage() const { return m_compass; }
    CUnitsPpg* UnitsPage() const { return m_units; }
    CAlarmsPpg* AlarmsPage() const { return m_alarms; }
    CWebPpg* WebPage() const { return m_web; }

signals:
    // The Apply button wrote the pages into the settings, while the sheet stays open.
    void applied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool KillActive(int index);
    void SetActive(int index);
    void OnPageChanged(int index);
    // The next page for 1, the one before for -1, round from the last to the first and back.
    void StepPage(int step);
    bool ApplyPages();
    void UpdateApply();

    QTabWidget* m_tabs;
    COptionsPpg* m_general;
    CSourcesPpg* m_sources;
    CCompassPpg* m_compass;
    CUnitsPpg* m_units;
    CAlarmsPpg* m_alarms;
    CWebPpg* m_web;
    std::array<CPropertyPage*, 6> m_pages; // in tab order
    QDialogButtonBox* m_buttons;
    QPushButton* m_apply;
    int m_activePage = -1;
    bool m_switching = false;
};
