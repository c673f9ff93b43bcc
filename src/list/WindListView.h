#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "analysis/Units.h"
#include "core/View.h"
#include "db/HistoryPages.h"
#include "db/ObservationsRS.h"
#include "list/HistoryWindow.h"
#include "settings/AppSettings.h"

class CCompassWnd;
class CHistoryCounter;
class CListCtrlEx;
class CWindDoc;
class QMenu;
class QComboBox;
class QLabel;
class QPushButton;

// The upper pane of the main window: the latest reading of every station, or every reading of one
// station newest first, with a Poll button, the time of the last poll and a flag that flies during a
// poll. Each of the two lists keeps its own column titles, widths and order in the settings. Of a station's
// history the list holds only a few pages around the rows shown, read as the user moves through it, so that
// years of it cost no more to show than a day; its scroll bar spans the whole history all the same. In the
// all-stations list a station's row tells of its alarms and its health, as the document's marks have them.
class CWindListView : public QWidget, public CView {
    Q_OBJECT
public:
    static constexpr int AnimationMs = 300;
    // Rows of the all-stations list added at once when the list is filled, and at each later turn of the
    // event loop.
    static constexpr int FirstRows = 2000;
    static constexpr int RowsPerTurn = 20000;
    // Rows of a station's history read at once: many screens, in a few milliseconds, and the pages of it
    // that the list holds around those shown.
    static constexpr int PageRows = 500;
    static constexpr int WindowPages = 4;
    // The widest a column grows when it is fitted to its content.
    static constexpr int FittedWidthLimit = 250;
    // The columns whose texts follow the units shown.
    static constexpr int TemperatureColumn = 2;
    static constexpr int SpeedColumn = 4;
    // The gust column, which both lists have once the record holds a gust: after the five, shown after
    // Wind Speed unless moved, and hidden or shown from the titles' menu.
    static constexpr int GustColumn = ColumnCount;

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
    void OnShowInTitleBar(const QString& station);
    void OnShowInCompass(const QString& station);
    // The title-bar station's latest reading as the document's title, and the compass station's to the
    // compass window, which is made at the first need.
    void UpdateTitleText();
    void UpdateCompass();

    CCompassWnd* CompassWindow() const { return m_compass.get(); }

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
    // The units of the settings, as far as they name known ones; true when they differ from those shown.
    bool TakeUnits();
    // Whether the shown columns have the titles and time format of their column set in the settings.
    bool ColumnsAsSet() const;
    // A column's title: a default title names the unit shown, one the user typed stays as typed.
    QString ColumnTitle(const ListColumn& column, int index) const;
    // Column c of the list's column set of the choice, the gust column's for GustColumn.
    const ListColumn& ColumnOf(int choice, int c) const;
    // The rows already read, and the titles, in the units now shown, where they are.
    void ShowUnits();
    // What a refill of the all-stations list keeps: the selected row and the current one, by their station.
    struct KeptRows {
        QString selected;
        QString current;
        int currentRow = -1;
        int currentColumn = 0;
        bool selectedFound = false;
        bool currentFound = false;
    };

    // The station names of the cache after "All Stations"; at the first fill the entry is the stored
    // station's, later the entry shown stays chosen where it moves to.
    void FillChoiceList();
    void OnChoiceChanged();
    void OnChoiceActivated();
    // The all-stations list in the order the user chose, kept in the settings.
    void OnSortRequested(int column, Qt::SortOrder order);
    // The column of the settings' sort, -1 for the table's own order.
    int SortedColumn() const;
    void KeepRows();
    // Puts the kept rows back among the rows from first on; a row still to come is looked for then.
    void RestoreRows(int first);
    void FitColumns();
    bool CompassShown() const;
    void BuildColumns(int choice);
    // A row of the all-stations list as read, so that rows can be sorted before they are shown.
    struct LatestRow {
        QString station;
        DateTime time;
        float airTemp;
        int windDirId;
        float windSpeed;
        float windGust;
    };
    LatestRow ReadLatestRow(const CObservationsRS& rs) const;
    // In the order of the sorted column: numbers by value, the time by time, the direction clockwise from
    // north, the station in the choice list's order; rows without a value last in either direction, and rows
    // alike in the order of their stations, then as read.
    void SortRows(std::vector<LatestRow>& rows) const;
    void AddRows(int count);
    // The station's history in a window of its own, or the window kept with the rows recorded since.
    void FillHistory(const QString& station);
    // Moves the window towards holding the rows from top down, a step now and the next in a later turn.
    void OnWindowScrolled(std::int64_t top);
    // The list's rows as the window's after change, with the window's place in the history.
    void ShowWindowChange(const CHistoryWindow::Change& change);
    // The selected and the current row of the history by their key, kept while the window moves.
    void KeepHistoryKeys();
    void RestoreHistoryKeys();
    void CountHistory();
    void OnCounted(std::uint64_t ticket, std::int64_t count);
    void AppendRow(const QString& station, const DateTime& time, float airTemp, int windDirId,
        float windSpeed, float windGust, const ColumnSet& columns);
    void WriteRow(int item, const QString& station, const DateTime& time, float airTemp, int windDirId,
        float windSpeed, float windGust, const ColumnSet& columns);
    // The kept rows that did not come back, once the fill is complete as far as it goes.
    void EndFill();
    // The column-0 text of the first selected item, and that item (-1 and the empty text for none).
    int ChosenItem(QString& text) const;
    // The first LatestReadings record of the station, or null.
    std::unique_ptr<CObservationsRS> LatestReading(const QString& station);
    void MarkStations();
    // The document's marks of the stations on the rows of the all-stations list, with none on other lists.
    void ShowMarks();
    // The compass's alarm ring, while the station it shows is in alarm.
    void ShowCompassAlarm();

    CWindDoc& m_doc;
    std::unique_ptr<CObservationsRS> m_pending; // the rows of the all-stations fill still to come
    // Those of a sorted fill, read at once, from m_sortedNext on.
    std::vector<LatestRow> m_sorted;
    std::size_t m_sortedNext = 0;
    // The one-station list's rows, the file and the station they come from, and their count under way.
    std::unique_ptr<CHistoryWindow> m_window;
    QString m_windowPath;
    QString m_windowStation;
    std::unique_ptr<CHistoryCounter> m_counter;
    std::uint64_t m_countTicket = 0;
    QTimer m_slideTimer; // the window's next step
    bool m_sliding = false;
    std::optional<HistoryKey> m_selectedKey;
    std::optional<HistoryKey> m_currentKey;
    int m_currentColumn = 0;
    std::unique_ptr<CCompassWnd> m_compass;
    CListCtrlEx* m_list;
    QPushButton* m_poll;
    QLabel* m_caption;
    QLabel* m_time;
    QLabel* m_picture;
    QComboBox* m_choice;
    QPixmap m_idle;
    QPixmap m_flying[2];
    bool m_attached = false;
    bool m_columnsBuilt = false;
    // The column set the shown columns were built from.
    ColumnSet m_builtColumns;
    ListColumn m_builtGust;
    // Whether the shown columns include the gust column.
    bool m_gustColumn = false;
    // A column set's fit in this run, to the titles while its list has no rows and then once to its rows:
    // the units it was made in and the width it gave each column, -1 for a column it left alone.
    struct ColumnFit {
        bool started = false;
        bool done = false;
        SpeedUnit speedUnit = SpeedUnit::Knots;
        TemperatureUnit temperatureUnit = TemperatureUnit::Celsius;
        std::array<int, ColumnCount + 1> widths {};
    };
    std::array<ColumnFit, ColumnSetCount> m_fits;
    SpeedUnit m_speedUnit = SpeedUnit::Knots;
    TemperatureUnit m_temperatureUnit = TemperatureUnit::Celsius;
    // The stored temperature and speed of each row, NaN for a missing value, so that other units show
    // without reading the rows again.
    struct RowValues {
        float airTemp;
        float windSpeed;
        float windGust;
    };
    std::vector<RowValues> m_values;
    KeptRows m_kept;
    bool m_keeping = false;
    // A change of the choice in the call that is still under way, which the choice's activation follows.
    bool m_choiceJustChanged = false;
    int m_animationTimer = 0;
    int m_frame = 0;
};
