#pragma once

#include <optional>

#include <QByteArray>

// Whether the bytes begin with the gzip magic, however the server that sent them named them.
bool IsGzip(const QByteArray& bytes);

// The bytes a gzip stream packs, or none when it is not a whole gzip stream; tooLarge tells a stream that
// unpacks to more than maxBytes, which is given up as soon as it passes them.
struct Gunzipped {
    std::optional<QByteArray> bytes;
    bool tooLarge = false;
};

// Every member of a stream of several (as "cat a.gz b.gz" makes) is unpacked in turn.
Gunzipped Gunzip(const QByteArray& packed, qint64 maxBytes);
