/*
 * Turns a counted rose into a CSV table, an image or a file. WriteWindRoseFile chooses by the
 * path's ending between the table and a picture, and reports failure through its error text. One
 * drawing function serves both the image and the picture file, so the two look alike on the same
 * palette.
 */
#include "RoseFile.h"

#include <algorithm>

#include <QPainter>
#include <QPalette>

#include "RoseDraw.h"
#include "analysis/WindRose.h"
#include "export/PictureFile.h"
#include "export/CsvOutput.h"

namespace {
bool WriteTable(const QString& path, const CWindRose& rose, QString* error)
{
    // The table is built whole first, so that its exact size can be reserved before a byte is
    // copied.
    const QByteArray table = WindRoseTable(rose);
    CCsvOutput output;
    if (!output.Open(path) || !output.Reserve(static_cast<std::size_t>(table.size()))) {
        *error = output.Error();
        return false;
    }
    // std::copy returns the position after the last byte written, which is how far the output has
    // to advance.
    output.Advance(std::copy(table.begin(), table.end(), output.Cursor()));
    // Without this step the table is not in place, so its failure counts as a failed write.
    if (!output.Commit()) {
        *error = output.Error();
        return false;
    }
    return true;
}

// The drawing refers to the rose and the title and must not outlive them; the palette is copied
// into it.
PictureDrawing RoseDrawing(const CWindRose& rose, const QString& title, const QPalette& palette)
{
    return [&rose, &title, palette](QPainter& painter, const QRect& rect) {
        DrawWindRose(painter, QRectF(rect), rose, title, palette);
    };
}
} // namespace

QByteArray WindRoseTable(const CWindRose& rose)
{
    QByteArray table = "Sector";
    for (int band = 0; band < CWindRose::BandCount; ++band)
        table += ',' + CWindRose::BandName(band).toUtf8();
    table += "\r\n";
    for (int sector = 0; sector < CWindRose::SectorCount; ++sector) {
        table += CWindRose::SectorName(sector).toUtf8();
        for (int band = 0; band < CWindRose::BandCount; ++band)
            table += ',' + QByteArray::number(rose.Count(sector, band));
        table += "\r\n";
    }
    const auto row = [&table](const char* name, long long count) {
        table += QByteArray(name) + ',' + QByteArray::number(count) + "\r\n";
    };
    row("Calm", rose.Calm());
    row("Variable", rose.Variable());
    row("Missing", rose.Missing());
    row("Total", rose.Total());
    return table;
}

QImage WindRoseImage(const CWindRose& rose, const QString& title, const QSize& size, const QPalette& palette)
{
    return PictureImage(size, palette.color(QPalette::Base), RoseDrawing(rose, title, palette));
}

// Sets the three roles that DrawWindRose reads; the others keep the application's colours.
QPalette RoseFilePalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Mid, QColor(0xa0, 0xa0, 0xa0));
    return palette;
}

bool WriteWindRoseFile(const QString& path, const CWindRose& rose, const QString& title, QString* error)
{
    // The table's ending is tested first, as it is not among the picture endings checked next.
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return WriteTable(path, rose, error);
    if (!IsPictureFileName(path)) {
        *error = QStringLiteral("'%1' does not end in .csv, .png or .svg").arg(path);
        return false;
    }
    const QPalette palette = RoseFilePalette();
    return WritePictureFile(path, QSize(RosePictureSide, RosePictureSide), title,
        palette.color(QPalette::Base), RoseDrawing(rose, title, palette), error);
}
