#pragma once

#include <memory>

#include <QString>

class CCompassWnd;
class CListColumns;
class CListCtrlEx;
class CObservationsRS;
class CWindDoc;
class QMenu;
class QWidget;

// The all-stations list's right-click menu and what it marks: the station whose latest reading is the
// document's title, and the one the compass window shows, with its alarm ring.
class CStationMenu {
public:
    // The menus and the compass window take their place from view.
    CStationMenu(CWindDoc& document, CListCtrlEx& list, const CListColumns& columns, QWidget& view);
    ~CStationMenu();

    // The menu with its check marks; none for a one-station list. Its commands act on the station chosen
    // when it opened, whatever a refill does to the rows meanwhile.
    std::unique_ptr<QMenu> Menu();
    // Marks or unmarks station for the caption, and for the compass window, which marking shows again
    // after a close.
    void OnShowInTitleBar(const QString& station);
    void OnShowInCompass(const QString& station);
    // The title-bar station's latest reading as the document's title, and the compass station's to the
    // compass window, which is made at the first need.
    void UpdateTitleText();
    void UpdateCompass();
    // The compass's alarm ring, while the station it shows is in alarm.
    void ShowCompassAlarm();
    // Closes the compass window.
    void CloseCompass();

    CCompassWnd* CompassWindow() const { return m_compass.get(); }

private:
    bool CompassShown() const;
    // The first LatestReadings record of the station, or null.
    std::unique_ptr<CObservationsRS> LatestReading(const QString& station);

    CWindDoc& m_doc;
    CListCtrlEx& m_list;
    const CListColumns& m_columns;
    QWidget& m_view;
    std::unique_ptr<CCompassWnd> m_compass;
};
