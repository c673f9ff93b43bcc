#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class CWindRose;
class QPalette;

// The rose as a table: the header "Sector,F1-2,F3,F4,F5,F6,F7+", a row of whole counts per sector N to
// NNW, then "Calm", "Variable", "Missing" and "Total" with theirs. UTF-8, CRLF-ended, as the CSV export.
QByteArray WindRoseTable(const CWindRose& rose);

// The rose drawn at size on a palette's colours.
QImage WindRoseImage(const CWindRose& rose, const QString& title, const QSize& size, const QPalette& palette);

// The white palette of a picture written to a file, the same on every desktop.
QPalette RoseFilePalette();

// The side of a square picture written to a file.
inline constexpr int RosePictureSide = 800;

// Writes the rose to path by its ending in any case: ".csv" the table, ".png" or ".svg" an 800 x 800
// picture on RoseFilePalette(). The file is written beside its place and renamed into it, so that a failure
// leaves no file and an existing one as it was. False, with one line saying why in error, when it is not
// written.
bool WriteWindRoseFile(const QString& path, const CWindRose& rose, const QString& title, QString* error);
