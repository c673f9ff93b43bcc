#pragma once

#include <QString>

class CDocument;

// The picture's size.
inline constexpr int SnapshotWidth = 600;
inline constexpr int SnapshotHeight = 300;

// Draws the document's graph, as its first graph view shows it, into a 600 × 300 picture and writes it
// to path as a 4-bit bitmap file. False, writing nothing, when the document has no graph view; false,
// traced, when the file cannot be written or something other than a regular file is at path: a pipe
// there is left alone rather than waited on.
bool GetWindGraph(const CDocument& document, const QString& path);
