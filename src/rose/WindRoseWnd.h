#pragma once

#include <optional>
#include <utility>

#include <QDateTime>
#include <QWidget>

#include "analysis/WindRose.h"
#include "rose/RoseCount.h"

class CRoseCanvas;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

// A window with one station's wind rose over a period: the station chosen among the database's, the
// period the graph's range, the last 24 hours, 7, 30 or 365 days, all, or custom days. The rose is counted
// again on every choice; once the record holds a gust, the rose counts the mean speeds or the gusts, as
// chosen. Save Picture writes it as PNG or SVG and Copy puts it on the clipboard.
class CWindRoseWnd : public QWidget {
    Q_OBJECT
public:
    // The choices of the period list, in its order.
    enum Period { GraphRange, Last24Hours, Last7Days, Last30Days, Last365Days, All, CustomDays };
    // The choices of the speed list, shown only when the record holds a gust.
    enum Speed { MeanSpeed, GustSpeed };

    // Starts at station (the first of the list when the database has no such station) over the graph's
    // range from graphFrom until graphUntil, which is the last 24 hours when either is invalid.
    CWindRoseWnd(const QString& database, const QString& station, const QDateTime& graphFrom,
        const QDateTime& graphUntil, QWidget* parent);

    // Shows a new window of its own, which goes when it is closed, and gives it.
    static CWindRoseWnd* Open(QWidget* parent, const QString& database, const QString& station,
        const QDateTime& graphFrom = QDateTime(), const QDateTime& graphUntil = QDateTime());

    // The rose shown and its title; nothing when the database could not be read.
    const std::optional<CWindRose>& Rose() const { return m_rose; }
    const QString& Title() const { return m_title; }

    void SavePicture();
    void Copy();

protected:
    // Escape closes the window, as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* CreateChoices();
    // The period the choices name, as local times, the end exclusive.
    std::pair<std::optional<QDateTime>, std::optional<QDateTime>> ChosenPeriod() const;
    void Recount();
    // The day boxes show the days of a period that is not custom, as the title names them.
    void ShowDays(const QDateTime& from, const QDateTime& until);

    QString m_database;
    QDateTime m_graphFrom;
    QDateTime m_graphUntil;
    QComboBox* m_station = nullptr;
    QComboBox* m_period = nullptr;
    QComboBox* m_speed = nullptr;
    QLabel* m_speedLabel = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    CRoseCanvas* m_canvas = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_copy = nullptr;
    CRoseCounter m_counter; // counts on the window's thread; its workers stay for the next choice
    std::optional<CWindRose> m_rose;
    QString m_title;
};
