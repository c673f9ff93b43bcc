/*
 * Turns a counted wind rose into a CSV table, an image or a saved file. WriteWindRoseFile picks
 * the format from the path's ending and hands over to a table writer or a picture writer. The
 * first saves the bytes of WindRoseTable; the second draws through DrawWindRose, directly for SVG
 * and by way of WindRoseImage for PNG. Both finish with a commit and pass the reason for a failure
 * back through error.
 */
#include "RoseFile.h"

#include <algorithm>

#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <QSvgGenerator>

#include "RoseDraw.h"
#include "analysis/WindRose.h"
#include "export/CsvOutput.h"

namespace {
bool WriteTable(const QString& path, const CWindRose& rose, QString* error)
{
    const QByteArray table = WindRoseTable(rose);
    CCsvOutput output;
    if (!output.Open(path) || !output.Reserve(static_cast<std::size_t>(table.size()))) {
        *error = output.Error();
        return false;
    }
    // std::copy checks no bounds, so room for the whole table is reserved above; Advance then
    // takes the end position the copy returns.
    output.Advance(std::copy(table.begin(), table.end(), output.Cursor()));
    if (!output.Commit()) {
        *error = output.Error();
        return false;
    }
    return true;
}

bool WritePicture(const QString& path, bool svg, const CWindRose& rose, const QString& title, QString* error)
{
    QSaveFile file(path);
    // The message is built before cancelWriting, while the file's error is still the one that
    // stopped the write.
    const auto fail = [&] {
        *error = QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    const QSize size(RosePictureSide, RosePictureSide);
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(), size));
        generator.setTitle(title);
        QPainter painter(&generator);
        DrawWindRose(painter, QRectF(QPointF(), size), rose, title, RoseFilePalette());
        // Ending the painter makes the generator write its document to file, which must happen
        // before the check and commit below.
        painter.end();
    } else if (!WindRoseImage(rose, title, size, RoseFilePalette()).save(&file, "PNG")) {
        return fail();
    }
    if (file.error() != QFileDevice::NoError || !file.commit())
        return fail();
    return true;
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
    // These closing rows have two fields, not one per band: a calm count of 12 gives "Calm,12".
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
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the background has to be filled before drawing.
    image.fill(palette.color(QPalette::Base));
    QPainter painter(&image);
    DrawWindRose(painter, QRectF(QPointF(), size), rose, title, palette);
    return image;
}

QPalette RoseFilePalette()
{
    // Pins three roles; the others keep the application's palette, so drawing that reads another
    // role would vary by desktop.
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Mid, QColor(0xa0, 0xa0, 0xa0));
    return palette;
}

bool WriteWindRoseFile(const QString& path, const CWindRose& rose, const QString& title, QString* error)
{
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return WriteTable(path, rose, error);
    const bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    if (svg || path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return WritePicture(path, svg, rose, title, error);
    *error = QStringLiteral("'%1' does not end in .csv, .png or .svg").arg(path);
    return false;
}
