#pragma once

#include <optional>

#include <QWidget>

#include "analysis/WindRose.h"

// Where the window draws its rose, on the widget's palette, at whatever size the window gives it.
class CRoseCanvas : public QWidget {
    Q_OBJECT
public:
    explicit CRoseCanvas(QWidget* parent);

    // The rose and its title; nothing, with a line saying why, when there is no rose to show.
    void Show(const std::optional<CWindRose>& rose, const QString& title, const QString& why);

    QSize sizeHint() const override { return QSize(640, 560); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<CWindRose> m_rose;
    QString m_title;
    QString m_why;
};
