/*
 * Renders a caller's drawing callback either to a raster image or to an SVG document, and saves
 * the result under a path or a name chosen in a dialog. The finished bytes go to the output file
 * in one write followed by a commit, so the target is not touched until encoding has succeeded.
 */
#include "PictureFile.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "core/OutputFile.h"
#include "core/Prompt.h"
#include "core/UserFiles.h"

QImage PictureImage(const QSize& size, const QColor& background, const PictureDrawing& draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the fill must come before any drawing that leaves
    // parts uncovered.
    image.fill(background);
    QPainter painter(&image);
    draw(painter, QRect(QPoint(), size));
    return image;
}

bool IsPictureFileName(const QString& path)
{
    return path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

bool WritePictureFile(const QString& path, const QSize& size, const QString& title, const QColor& background,
    const PictureDrawing& draw, QString* error)
{
    // The ending also picks the encoder below: past this check, a name that does not end in .svg
    // ends in .png.
    if (!IsPictureFileName(path)) {
        *error = QStringLiteral("'%1' does not end in .png or .svg").arg(path);
        return false;
    }
    // Drawn in memory first: the file's writes then fail with the system's reason, never inside an encoder
    // that has only its own words for it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(), size));
        generator.setTitle(title);
        // Text is measured as in the PNG, so that both lay out alike.
        generator.setResolution(QImage(1, 1, QImage::Format_ARGB32).logicalDpiX());
        QPainter painter(&generator);
        painter.fillRect(QRect(QPoint(), size), background);
        draw(painter, QRect(QPoint(), size));
        // Ending the painter completes the SVG document in the buffer, which must happen before
        // bytes is written out.
        painter.end();
    } else if (!PictureImage(size, background, draw).save(&buffer, "PNG")) {
        *error = QStringLiteral("Cannot write '%1': the picture cannot be encoded").arg(path);
        return false;
    }
    COutputFile file;
    // The chain stops at the first step that fails, and file.Error() then gives that step's
    // reason.
    if (!file.Open(path, COutputFile::Others::Refuse)
        || !file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) || !file.Commit()) {
        *error = file.Error();
        return false;
    }
    return true;
}

bool SavePictureAs(QWidget* owner, const QString& caption, const QString& initialName, const QSize& size,
    const QString& title, const QColor& background, const PictureDrawing& draw)
{
    FileDialogRequest request;
    request.title = QStringLiteral("Save Picture");
    request.initialPath = SaveDialogPath(initialName);
    request.defaultExtension = QStringLiteral("*.png");
    request.filter = QStringLiteral("PNG Pictures (*.png)|*.png|SVG Pictures (*.svg)|*.svg||");
    request.owner = owner;
    // An empty answer means that no name was chosen: the function returns false without a message,
    // since nothing failed.
    const QString chosen = Prompt::Current().SaveFileName(request);
    if (chosen.isEmpty())
        return false;
    const QString path = UserFilePath(chosen);
    QString error;
    if (WritePictureFile(path, size, title, background, draw, &error)) {
        // Noted only after a successful write, so that a failed save does not count as the last
        // file saved.
        NoteSavedFile(path);
        return true;
    }
    Prompt::Current().Message(error, PromptButtons::Ok, PromptIcon::Error, caption, owner);
    return false;
}
