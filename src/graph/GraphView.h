#pragma once

#include <functional>

#include <QWidget>

#include "GraphDraw.h"
#include "core/View.h"

class CWindDoc;
class QComboBox;
class QDateEdit;
class QDialog;
class QFrame;
class QPainter;
class QPushButton;

// The lower pane of the main window: the graph of the document's graph day inside a black frame, with a
// day picker and the "&Series..." button under it. It keeps no graph data: each paint draws the
// settings' series as they are, in the units the settings held at the start or at their last change.
class CWindGraphView : public QWidget, public CView {
    Q_OBJECT
public:
    explicit CWindGraphView(CWindDoc& document, QWidget* parent = nullptr);

    // Replaces the day placeholder with the day picker, in the same place and tab position.
    void OnInitialUpdate() override;
    // Every hint repaints the whole view; a settings change first takes the units again.
    void OnUpdate(CView* sender, int hint) override;

    // The graph in the frame's rectangle; with snapshot, over the whole device of the painter, drawn
    // without antialiasing. Both show the same units. On screen, a graph with no series says how to
    // get one.
    void DrawGraph(QPainter& painter, bool snapshot) const;

    // Runs the series dialog; on OK its list becomes the settings' list and the graph reloads.
    void OnSeries();

    // How the series dialog is run; tests answer it without a modal loop.
    using ModalRunner = std::function<int(QDialog&)>;
    void SetModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }

    QFrame* PlotFrame() const { return m_frame; }
    // Null until the initial update.
    QDateEdit* DayPicker() const { return m_dayPicker; }
    QPushButton* SeriesButton() const { return m_seriesButton; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnDayChanged();
    void TakeUnits();

    CWindDoc& m_doc;
    GraphUnits m_units;
    ModalRunner m_runModal;
    QFrame* m_frame;
    QComboBox* m_placeholder;
    QDateEdit* m_dayPicker = nullptr;
    QPushButton* m_seriesButton;
};
