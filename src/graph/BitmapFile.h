#pragma once

#include <array>
#include <cstdint>

#include <QString>

class QImage;

// The information header and colour table of a 4-bit bitmap file.
struct BitmapInfo {
    std::uint32_t headerSize = 40;
    std::int32_t width = 0;
    std::int32_t height = 0; // positive: the bottom row comes first
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 4;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::int32_t xResolution = 0;
    std::int32_t yResolution = 0;
    std::uint32_t coloursUsed = 16;
    std::uint32_t importantColours = 0;
    std::array<std::uint32_t, 16> colourTable {}; // 0x00RRGGBB, written as blue, green, red, 0
};

// The information for a picture of width × height at 4 bits a pixel, with the 16 standard colours.
BitmapInfo BuildBitmapInfo(int width, int height, int planes = 1);

// Writes the picture as a 4-bit bitmap file, replacing the regular file at path; each pixel takes the
// nearest of the 16 colours. The file appears whole or not at all (COutputFile), and a link at path is
// followed only where the kernel's rule for shared folders would. False, traced, when it cannot be
// written or when path is something other than a regular file (a pipe, a device, a folder), which is
// left as it is; a folder that does not exist gets nothing.
bool WriteBitmapFile(const QString& path, const BitmapInfo& info, const QImage& image);
