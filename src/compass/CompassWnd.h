#pragma once

#include <QFont>
#include <QPoint>
#include <QWidget>

#include "compass/CompassRender.h"

class DateTime;
struct AppSettings;

// A small frameless window above all others that shows the wind at one station. It is moved by
// dragging anywhere inside it and resized by its edges; its outer rectangle lives in the settings.
class CCompassWnd : public QWidget {
    Q_OBJECT
public:
    // Width of the edge that resizes the window instead of dragging it.
    static constexpr int BorderWidth = 4;

    // Room left between the main window and a compass window placed beside it.
    static constexpr int BesideGap = 8;

    explicit CCompassWnd(AppSettings& settings);

    // Shows the window and makes the fonts. A stored rectangle is used as it is where it lies within a
    // screen, and is otherwise moved, and shrunk where needed, to lie wholly within the screen it lies on
    // most (or the primary one); without one the window opens beside mainFrame.
    bool Create(const QRect& mainFrame = QRect());
    // The stored reading's time goes into the tooltip.
    void ShowReading(const QString& station, float angle, const QString& directionName, float speed,
        const QString& speedText, const DateTime& time, bool gust = false);
    // Whether the station shown is in alarm, which rings the face in red.
    void ShowAlarm(bool alarm);

    // A rectangle of size just right of frame, or just left of it when available has no room there,
    // its top level with frame's and moved down or up as far as needed to lie within available.
    static QRect BesideFrame(const QRect& frame, const QSize& size, const QRect& available);

    const CompassReading& Reading() const { return m_reading; }
    bool IsDragging() const { return m_dragging; }
    const QFont& SmallFont() const { return m_smallFont; }
    const QFont& LargeFont() const { return m_largeFont; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Qt::Edges EdgesAt(const QPoint& pos) const;
    void StoreRectangle();

    AppSettings& m_settings;
    CompassReading m_reading;
    bool m_dragging = false;
    QPoint m_grab; // cursor minus the window's top-left corner, in screen coordinates
    QFont m_smallFont;
    QFont m_largeFont;
};
