#pragma once

#include <memory>

#include <QPixmap>
#include <QWidget>

#include "core/View.h"
#include "list/AllStationsFill.h"
#include "list/ListColumns.h"
#include "list/StationHistoryPane.h"
#include "list/StationMarksView.h"
#include "list/StationMenu.h"

class CCompassWnd;
class CListCtrlEx;
class CWindDoc;
class QMenu;
class QComboBox;
class QLabel;
class QPushButton;

// The upper pane of the main window: the latest reading of every station, or every reading of one
// station newest first, with a Poll button, the time of the last poll and a flag that flies during a
// poll. Each of the two lists keeps its own column titles, widths and order in the settings. The view holds
// the form and the choice of list, and hands each hint to the parts that show it: the columns, the
// all-stations fill, a station's history, the marks on the rows, and the menu with the title and compass.
class CWindListView : public QWidget, public CView {
    Q_OBJECT
public:
    static constexpr int AnimationMs = 300;
    static constexpr int FirstRows = CAllStationsFill::FirstRows;
    static constexpr int RowsPerTurn = CAllStationsFill::RowsPerTurn;
    static constexpr int PageRows = CStationHistoryPane::PageRows;
    static constexpr int WindowPages = CStationHistoryPane::WindowPages;
    static constexpr int FittedWidthLimit = CListColumns::FittedWidthLimit;
    static constexpr int TemperatureColumn = CListColumns::TemperatureColumn;
    static constexpr int SpeedColumn = CListColumns::SpeedColumn;
    static constexpr int GustColumn = CListColumns::GustColumn;

    explicit CWindListView(CWindDoc& document, QWidget* parent = nullptr);
    ~CWindListView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int hint) override;

    // Rebuilds the columns when the chosen entry needs the other column set, and fills the list.
    void FillList();
    // The current widths and display order into the column set of the choice.
    void SaveColumnLayout(int choice);

    // The right-click menu of the all-stations list, with its check marks; none for a one-station list.
    // Its commands act on the station chosen when it opened, whatever a refill does to the rows meanwhile.
    std::unique_ptr<QMenu> ContextMenu();
    // The titles' right-click menu, which shows or hides the gust column; none while the list has none.
    std::unique_ptr<QMenu> ColumnMenu();
    // Marks or unmarks station for the caption, and for the compass window, which marking shows again
    // after a close.
    void OnShowInTitleBar(const QString& station) { m_menu.OnShowInTitleBar(station); }
    void OnShowInCompass(const QString& station) { m_menu.OnShowInCompass(station); }
    // The title-bar station's latest reading as the document's title, and the compass station's to the
    // compass window, which is made at the first need.
    void UpdateTitleText() { m_menu.UpdateTitleText(); }
    void UpdateCompass() { m_menu.UpdateCompass(); }

    CCompassWnd* CompassWindow() const { return m_menu.CompassWindow(); }

    CListCtrlEx* ReadingsList() const { return m_list; }
    QComboBox* ChoiceList() const { return m_choice; }
    QPushButton* PollButton() const { return m_poll; }
    QLabel* TimeLabel() const { return m_time; }
    QLabel* PollPicture() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The poll flag's pictures on the window's own background, its pole in the window's text colour.
    void ThemePollPictures();
    // The station names of the cache after "All Stations"; at the first fill the entry is the stored
    // station's, later the entry shown stays chosen where it moves to.
    void FillChoiceList();
    void OnChoiceChanged();
    void OnChoiceActivated();
    // The all-stations list in the order the user chose, kept in the settings.
    void OnSortRequested(int column, Qt::SortOrder order);
    // The kept rows that did not come back, and the marks, once the fill is complete as far as it goes.
    void EndFill();

    CWindDoc& m_doc;
    CListCtrlEx* m_list;
    QPushButton* m_poll;
    QLabel* m_caption;
    QLabel* m_time;
    QLabel* m_picture;
    QComboBox* m_choice;
    // The parts end in the reverse order: the history's count first, the compass window last.
    CListColumns m_columns;
    CStationMarksView m_marks;
    CStationMenu m_menu;
    CAllStationsFill m_fill;
    CStationHistoryPane m_history;
    QPixmap m_idle;
    QPixmap m_flying[2];
    bool m_attached = false;
    // A change of the choice in the call that is still under way, which the choice's activation follows.
    bool m_choiceJustChanged = false;
    int m_animationTimer = 0;
    int m_frame = 0;
};
