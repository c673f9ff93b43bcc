#pragma once

#include <functional>
#include <memory>

#include <QDate>
#include <QLine>
#include <QWidget>

#include "GraphDraw.h"
#include "core/View.h"

class CWindDoc;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QFrame;
class QImage;
class QMenu;
class QPainter;
class QPushButton;
class QTimer;

// The lower pane of the main window: the graph of the document's range of days inside a black frame, with
// a day picker, the range choice, "Follow today" and the "&Series..." button under it. The pointer over
// the plot shows the nearest recorded time as a thin line and the series' values then in a tooltip; a
// right click there offers the wind rose and the plot as a picture to save or copy. It keeps
// no graph data: each paint draws the settings' series as they are, in the units the settings held at the
// start or at their last change.
class CWindGraphView : public QWidget, public CView {
    Q_OBJECT
public:
    explicit CWindGraphView(CWindDoc& document, QWidget* parent = nullptr);

    // Replaces the day placeholder with the day picker, in the same place and tab position.
    void OnInitialUpdate() override;
    // Every hint repaints the whole view and drops the hover line; a settings change first takes the
    // units again.
    void OnUpdate(CView* sender, int hint) override;

    // The graph in the frame's rectangle; with snapshot, over the whole device of the painter, drawn
    // without antialiasing. Both show the same units. On screen, a graph with no series says how to
    // get one.
    void DrawGraph(QPainter& painter, bool snapshot) const;

    // Runs the series dialog; on OK its list becomes the settings' list and the graph reloads.
    void OnSeries();

    // Looks at the clock: once the date has moved on since the last look, and "Follow today" is on, the
    // picked day becomes the new day. A timer calls it every few seconds.
    void OnClockTick();

    // The read-out for the pointer at pos (in the view); an empty text hides it.
    QString HoverText() const { return m_hoverText; }
    QLine HoverLine() const { return m_hoverLine; }
    void HoverAt(const QPoint& pos);

    // The wind-rose window over the graph's range, at the first series' station.
    void OnWindRose();
    // The plot as shown, without the hover line: written as PNG or SVG to a file the user picks, or put on
    // the clipboard.
    QImage PlotPicture() const;
    void OnSavePicture();
    void OnCopyPicture();
    // The plot's right-click menu: "Wind &Rose...", "&Save Picture...", "&Copy".
    std::unique_ptr<QMenu> CreatePlotMenu();

    // How the series dialog is run; tests answer it without a modal loop.
    using ModalRunner = std::function<int(QDialog&)>;
    void SetModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }

    QFrame* PlotFrame() const { return m_frame; }
    // Null until the initial update.
    QDateEdit* DayPicker() const { return m_dayPicker; }
    QPushButton* SeriesButton() const { return m_seriesButton; }
    QComboBox* RangeBox() const { return m_rangeBox; }
    QCheckBox* FollowTodayBox() const { return m_followToday; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnDayChanged();
    void OnRangeChanged();
    // Ticked, the picked day becomes today at once.
    void OnFollowToday(bool on);
    void TakeUnits();
    void ClearHover();
    // The days the series are loaded for.
    GraphPeriod Period() const;
    // The graph as DrawGraph draws it on screen, into plot.
    void DrawPlot(QPainter& painter, const QRect& plot, bool snapshot) const;
    // Places the day control (the placeholder, then the picker), the range choice and the check box in a
    // row from the left edge to the button.
    void PlaceRow(QWidget* day, int bottom);

    CWindDoc& m_doc;
    GraphUnits m_units;
    ModalRunner m_runModal;
    QFrame* m_frame;
    QComboBox* m_placeholder;
    QDateEdit* m_dayPicker = nullptr;
    QPushButton* m_seriesButton;
    QComboBox* m_rangeBox;
    QCheckBox* m_followToday;
    QTimer* m_clockWatch;
    QDate m_lastToday;
    QString m_hoverText;
    QLine m_hoverLine;
};
