#pragma once

#include <functional>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// What draws a picture: the painter's device and the rectangle to fill, from (0, 0).
using PictureDrawing = std::function<void(QPainter& painter, const QRect& rect)>;

// The picture drawn at size over background.
QImage PictureImage(const QSize& size, const QColor& background, const PictureDrawing& draw);

// Whether path ends in .png or .svg, in any case.
bool IsPictureFileName(const QString& path);

// Writes the picture drawn at size over background to path by its ending, in any case: ".png" or ".svg"
// with title as the drawing's title. The file is written beside its place and renamed into it, so that a
// failure leaves no file and an existing one as it was (COutputFile); a link at path is followed only where
// the kernel's rule for shared folders would, and what is not a regular file is left alone. False, with one
// line saying why in error, when it is not written.
bool WritePictureFile(const QString& path, const QSize& size, const QString& title, const QColor& background,
    const PictureDrawing& draw, QString* error);

// Asks the prompt for a PNG or SVG file, starting at initialName in the folder of the last file saved (else
// the documents folder), and writes the picture there, a relative name in the documents folder; a refusal
// or a failure is shown with caption, the application's title when empty. False when nothing is written.
bool SavePictureAs(QWidget* owner, const QString& caption, const QString& initialName, const QSize& size,
    const QString& title, const QColor& background, const PictureDrawing& draw);
