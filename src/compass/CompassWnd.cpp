/*
 * Keeps the latest wind reading and paints it in a frameless window that stays on top and can be
 * dragged by its face and resized at its borders. Readings and alarm changes are stored first and
 * drawn by a later paint event, so several in a row may share one repaint. Position and size
 * travel both ways through the settings: Create reads them, and each move or resize writes them
 * back. A press goes to the window system where that can do the job, and otherwise starts a drag
 * that mouse moves carry on until the release or a lost grab.
 */
#include "CompassWnd.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "core/DateTime.h"
#include "core/ScreenPlacement.h"
#include "settings/AppSettings.h"

CCompassWnd::CCompassWnd(AppSettings& settings)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Zephyrix"));
    // The paint covers the whole window itself, and a type it cannot draw leaves the old picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Closing the main window ends the program; the compass alone does not keep it running. A close of
    // its own (the window manager's) hides it, and the object stays to be shown again; a close that it
    // refused would hold up the program's end.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Without tracking, moves arrive only while a button is down, and the cursor would not change
    // when the pointer merely hovers over a border.
    setMouseTracking(true);
}

bool CCompassWnd::Create(const QRect& mainFrame)
{
    QRect frame(m_settings.CompassLeft, m_settings.CompassTop,
        m_settings.CompassRight - m_settings.CompassLeft, m_settings.CompassBottom - m_settings.CompassTop);
    if (m_settings.HasCompassRect) {
        // A saved place may lie on a screen that is no longer connected.
        frame = ScreenPlacement::KeepWithin(frame);
    } else if (mainFrame.isValid()) {
        // Without a saved place only the size of the stored rectangle counts. The centre of the
        // main frame may lie on no screen, hence the fallback to the primary one.
        const QScreen* screen = QGuiApplication::screenAt(mainFrame.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            frame = BesideFrame(mainFrame, frame.size(), screen->availableGeometry());
    }
    // The window has no frame of its own, so its outer rectangle is its geometry.
    setGeometry(frame);
    show();
    if (!windowHandle())
        return false;
    m_smallFont = QFont(QStringLiteral("MS Sans Serif"), 8);
    m_largeFont = QFont(QStringLiteral("Arial"), 14);
    return true;
}

// Leaves the alarm state alone; that changes only through ShowAlarm.
void CCompassWnd::ShowReading(const QString& station, float angle, const QString& directionName, float speed,
    const QString& speedText, const DateTime& time, bool gust)
{
    m_reading.station = station;
    m_reading.angle = angle;
    m_reading.directionName = directionName;
    m_reading.speed = speed;
    m_reading.speedText = speedText;
    m_reading.gust = gust;
    const QString when = time.Format(QStringLiteral("%H:%M %d %b"));
    setToolTip(when.isEmpty() ? station : station + QStringLiteral(", ") + when);
    if (windowHandle())
        update();
}

void CCompassWnd::ShowAlarm(bool alarm)
{
    if (alarm == m_reading.alarm)
        return;
    m_reading.alarm = alarm;
    if (windowHandle())
        update();
}

QRect CCompassWnd::BesideFrame(const QRect& frame, const QSize& size, const QRect& available)
{
    QRect placed(QPoint(frame.right() + 1 + BesideGap, frame.top()), size);
    // QRect::right() is the last pixel inside, so a frame at 0 with width 800 has right() 799 and
    // the gap starts at 800. With no room there, the window goes to the left of the frame; with
    // none there either, it lies against the screen's right edge and may cover the frame.
    if (placed.right() > available.right())
        placed.moveRight(frame.left() - 1 - BesideGap);
    if (placed.left() < available.left())
        placed.moveRight(available.right());
    placed.moveBottom(std::min(placed.bottom(), available.bottom()));
    // The top is corrected last, so it wins when the window is taller than the screen: height 1200
    // on rows 0 to 999 first gets top -200, then 0, and the bottom hangs over.
    placed.moveTop(std::max(placed.top(), available.top()));
    return placed;
}

bool CCompassWnd::event(QEvent* event)
{
    // A grab can end without a button release; a drag left on would make the window follow the
    // pointer.
    if (event->type() == QEvent::UngrabMouse)
        m_dragging = false;
    return QWidget::event(event);
}

void CCompassWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawCompass(painter, rect(), m_settings.CompassType, m_reading, m_smallFont, m_largeFont, palette());
}

void CCompassWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    // When the system resize is refused, a press on the border falls through and moves the window
    // instead.
    if (edges && windowHandle()->startSystemResize(edges))
        return;
    // A Wayland client cannot place its own window, so the compositor does the move.
    if (QGuiApplication::platformName() == QLatin1String("wayland") && windowHandle()->startSystemMove())
        return;
    // The pointer's offset in the window stays constant during the drag: pressed at (130, 90) with
    // the window at (100, 50) it is (30, 40), so a pointer at (230, 190) puts the window at (200,
    // 150).
    m_grab = event->globalPosition().toPoint() - frameGeometry().topLeft();
    m_dragging = true;
    grabMouse();
}

void CCompassWnd::mouseMoveEvent(QMouseEvent* event)
{
    // Another widget may have taken the grab without a word to this one.
    if (m_dragging && mouseGrabber() != this)
        m_dragging = false;
    if (m_dragging) {
        move(event->globalPosition().toPoint() - m_grab);
        return;
    }
    switch (EdgesAt(event->position().toPoint())) {
    case Qt::LeftEdge | Qt::TopEdge:
    case Qt::RightEdge | Qt::BottomEdge:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case Qt::RightEdge | Qt::TopEdge:
    case Qt::LeftEdge | Qt::BottomEdge:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case Qt::LeftEdge:
    case Qt::RightEdge:
        setCursor(Qt::SizeHorCursor);
        break;
    case Qt::TopEdge:
    case Qt::BottomEdge:
        setCursor(Qt::SizeVerCursor);
        break;
    // Also reached when opposite edges are reported together, in a window narrower than its two
    // borders.
    default:
        setCursor(Qt::ArrowCursor);
    }
}

void CCompassWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    releaseMouse();
}

void CCompassWnd::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    StoreRectangle();
}

void CCompassWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    StoreRectangle();
}

Qt::Edges CCompassWnd::EdgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    if (pos.x() < BorderWidth)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - BorderWidth)
        edges |= Qt::RightEdge;
    if (pos.y() < BorderWidth)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - BorderWidth)
        edges |= Qt::BottomEdge;
    return edges;
}

// Right and bottom are stored as x + width and y + height, one past QRect::right() and bottom(). A
// window at 100 with width 200 stores 300, and Create subtracts to get 200 again; storing right()
// would shrink it by a pixel at each start.
void CCompassWnd::StoreRectangle()
{
    const QRect outer = frameGeometry();
    m_settings.CompassLeft = outer.x();
    m_settings.CompassTop = outer.y();
    m_settings.CompassRight = outer.x() + outer.width();
    m_settings.CompassBottom = outer.y() + outer.height();
}
