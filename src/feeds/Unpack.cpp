#include "Unpack.h"

#include <algorithm>
#include <limits>
#include <utility>

// The input of a stream is read only.
#define ZLIB_CONST
#include <zlib.h>

namespace {
constexpr qsizetype kChunkBytes = 256 * 1024;
// 15 bits of window, and 16 more: a gzip header and trailer rather than zlib's.
constexpr int kGzipWindowBits = 15 + 16;

class Inflater {
public:
    Inflater() { m_ready = inflateInit2(&m_stream, kGzipWindowBits) == Z_OK; }
    ~Inflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool IsReady() const { return m_ready; }
    z_stream& Stream() { return m_stream; }

private:
    z_stream m_stream {};
    bool m_ready = false;
};
} // namespace

bool IsGzip(const QByteArray& bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f
        && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

Gunzipped Gunzip(const QByteArray& packed, qint64 maxBytes)
{
    Inflater inflater;
    if (!inflater.IsReady() || !IsGzip(packed) || packed.size() > qsizetype(std::numeric_limits<uInt>::max()))
        return {};
    z_stream& stream = inflater.Stream();
    stream.next_in = reinterpret_cast<const Bytef*>(packed.constData());
    stream.avail_in = uInt(packed.size());

    QByteArray unpacked;
    for (;;) {
        const qsizetype had = unpacked.size();
        // One byte beyond the limit is room enough to tell a stream that passes it.
        const qsizetype room = qsizetype(std::min<qint64>(kChunkBytes, maxBytes + 1 - had));
        unpacked.resize(had + room);
        stream.next_out = reinterpret_cast<Bytef*>(unpacked.data() + had);
        stream.avail_out = uInt(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        unpacked.resize(had + room - qsizetype(stream.avail_out));
        if (unpacked.size() > maxBytes)
            return { std::nullopt, true };
        if (result == Z_STREAM_END) {
            if (stream.avail_in == 0)
                return { std::move(unpacked), false };
            // What follows a member must be another member, not trailing bytes of any other kind.
            const QByteArray rest = QByteArray::fromRawData(
                reinterpret_cast<const char*>(stream.next_in), qsizetype(stream.avail_in));
            if (!IsGzip(rest) || inflateReset(&stream) != Z_OK)
                return {};
            continue;
        }
        // Input used up with room left over and no end: the stream was cut short.
        if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out > 0))
            return {};
    }
}
