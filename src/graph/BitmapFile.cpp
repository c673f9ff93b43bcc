/*
 * Turns a picture into an uncompressed 16-colour bitmap file. BuildBitmapInfo settles the
 * dimensions, image size and palette; WriteBitmapFile takes its row length, buffer size and header
 * from that same structure, so the two must agree. Pixels are matched to the palette and packed in
 * memory before the target is touched, then header and pixels go out through one QSaveFile.
 */
#include "BitmapFile.h"

#include <algorithm>
#include <limits>

#include <QImage>
#include <QSaveFile>

#include "core/FileKind.h"
#include "core/Trace.h"

namespace {
// The VGA palette, which keeps the graph's background (0, 128, 128) and the series colours exact.
constexpr std::array<std::uint32_t, 16> kVgaColours
    = { 0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xFF0000,
          0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF };
constexpr qsizetype kMaxPiece = 32000;

// Index of the entry with the smallest squared RGB distance. Only a strictly smaller distance
// replaces the best, so a tie keeps the lower index: (64, 0, 0) is 4096 from both black and
// 0x800000 and gives 0.
int NearestColour(QRgb pixel, const std::array<std::uint32_t, 16>& table)
{
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < int(table.size()); ++i) {
        const int dr = qRed(pixel) - int((table[i] >> 16) & 0xFF);
        const int dg = qGreen(pixel) - int((table[i] >> 8) & 0xFF);
        const int db = qBlue(pixel) - int(table[i] & 0xFF);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Low byte first whatever the host's byte order, as the bitmap format requires.
void Put16(QByteArray& out, std::uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void Put32(QByteArray& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}
} // namespace

BitmapInfo BuildBitmapInfo(int width, int height, int planes)
{
    BitmapInfo info;
    info.width = width;
    info.height = height;
    info.planes = std::uint16_t(planes);
    // Eight pixels fill one 4-byte word, so the width is rounded up to whole words: 10 pixels give
    // 2 words, 8 bytes a row, of which 5 hold pixels.
    info.imageSize = std::uint32_t(4 * ((width + 7) / 8) * height);
    info.colourTable = kVgaColours;
    return info;
}

bool WriteBitmapFile(const QString& path, const BitmapInfo& info, const QImage& image)
{
    if (image.width() != info.width || image.height() != info.height)
        return false;
    // Rows hold two pixels a byte, high nibble first, padded to whole 4-byte words; the bottom row first.
    const qsizetype rowBytes = qsizetype(info.imageSize) / std::max(1, info.height);
    // Zero-filled because nibbles are ORed in below, and the padding bytes are never written.
    QByteArray pixels(qsizetype(info.imageSize), '\0');
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < info.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(info.height - 1 - y));
        char* out = pixels.data() + y * rowBytes;
        for (int x = 0; x < info.width; ++x) {
            const int index = NearestColour(line[x], info.colourTable);
            // An even column sets the high nibble, the odd one after it the low: indices 6 and 15
            // make 0x6F.
            out[x / 2] = char(out[x / 2] | (x % 2 == 0 ? index << 4 : index));
        }
    }

    QByteArray head;
    // File header, information header and colour table come before the pixels: 14 + 40 + 4 * 16 =
    // 118 with the default fields.
    const std::uint32_t offset = 14 + info.headerSize + 4 * info.coloursUsed;
    head.append("BM");
    Put32(head, offset + info.imageSize);
    Put16(head, 0);
    Put16(head, 0);
    Put32(head, offset);
    Put32(head, info.headerSize);
    Put32(head, std::uint32_t(info.width));
    Put32(head, std::uint32_t(info.height));
    Put16(head, info.planes);
    Put16(head, info.bitsPerPixel);
    Put32(head, info.compression);
    Put32(head, info.imageSize);
    Put32(head, std::uint32_t(info.xResolution));
    Put32(head, std::uint32_t(info.yResolution));
    Put32(head, info.coloursUsed);
    Put32(head, info.importantColours);
    for (std::uint32_t colour : info.colourTable)
        Put32(head, colour);

    // Opening a pipe or a device would wait for a reader, or write where no picture belongs.
    if (NotARegularFile(path)) {
        Trace("Cannot write the bitmap file '%s': it is not a regular file\n", qUtf8Printable(path));
        return false;
    }
    // Written under a new name and renamed over path at the end: the path itself is never opened, and a
    // failure half-way leaves what was there.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && file.write(head) == head.size();
    // The first short write clears written and ends the loop.
    for (qsizetype at = 0; written && at < pixels.size(); at += kMaxPiece) {
        const qsizetype piece = std::min(kMaxPiece, pixels.size() - at);
        written = file.write(pixels.constData() + at, piece) == piece;
    }
    // Only commit puts the new file in place; after a failed write it is not called, and QSaveFile
    // discards its temporary file when destroyed.
    if (!written || !file.commit()) {
        Trace("Cannot write the bitmap file '%s': %s\n", qUtf8Printable(path),
            qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}
