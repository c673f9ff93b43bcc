#include "PageCharset.h"

#include <cstring>

#include <QStringDecoder>

namespace {
// How far into a page a meta tag naming its charset is looked for.
constexpr qsizetype kMetaScanBytes = 4096;

// The text after "charset=" at from: optional quotes, up to the first delimiter, in lower case.
QByteArray CharsetAt(const QByteArray& lowered, qsizetype from)
{
    qsizetype begin = from;
    if (begin < lowered.size() && (lowered[begin] == '"' || lowered[begin] == '\''))
        ++begin;
    qsizetype end = begin;
    while (end < lowered.size() && !std::strchr("\"' \t\r\n;,/>", lowered[end]))
        ++end;
    return lowered.mid(begin, end - begin);
}

QByteArray HeaderCharset(const QByteArray& contentType)
{
    constexpr QByteArrayView key = "charset=";
    const QByteArray lowered = contentType.toLower();
    const qsizetype at = lowered.indexOf(key);
    return at < 0 ? QByteArray() : CharsetAt(lowered, at + key.size());
}

// Both <meta charset="..."> and <meta http-equiv="Content-Type" content="...; charset=..."> name it.
QByteArray MetaCharset(const QByteArray& body)
{
    constexpr QByteArrayView tagStart = "<meta";
    constexpr QByteArrayView key = "charset=";
    const QByteArray lowered = body.left(kMetaScanBytes).toLower();
    for (qsizetype at = lowered.indexOf(tagStart); at >= 0;
         at = lowered.indexOf(tagStart, at + tagStart.size())) {
        qsizetype tagEnd = lowered.indexOf('>', at);
        if (tagEnd < 0)
            tagEnd = lowered.size();
        const qsizetype found = lowered.indexOf(key, at);
        if (found < 0 || found > tagEnd)
            continue;
        const QByteArray charset = CharsetAt(lowered, found + key.size());
        if (!charset.isEmpty())
            return charset;
    }
    return {};
}

QString FromWindows1252(const QByteArray& bytes)
{
    // 0x80 to 0x9F; the five bytes Windows leaves undefined stay C1 controls. The rest is Latin-1.
    static constexpr char16_t high[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C,
        0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = QChar(value >= 0x80 && value < 0xA0 ? high[value - 0x80] : char16_t(value));
    }
    return text;
}

QString DecodeUnlabelled(const QByteArray& body)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    return utf8.hasError() ? FromWindows1252(body) : text;
}

bool IsWindows1252Label(const QByteArray& charset)
{
    // Browsers read ASCII and Latin-1 labels as Windows-1252, and pages labelled so rely on it.
    for (const char* label : { "us-ascii", "iso-8859-1", "latin1", "l1", "windows-1252", "cp1252" }) {
        if (charset == label)
            return true;
    }
    return false;
}
} // namespace

QString DecodePage(const QByteArray& body, const QByteArray& contentType)
{
    constexpr QByteArrayView bom = "\xEF\xBB\xBF";
    // A byte-order mark outranks any label, as in browsers.
    if (body.startsWith(bom))
        return QString::fromUtf8(body.sliced(bom.size()));
    QByteArray charset = HeaderCharset(contentType);
    if (charset.isEmpty())
        charset = MetaCharset(body);
    if (charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(body);
    if (IsWindows1252Label(charset))
        return FromWindows1252(body);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder(body);
    }
    return DecodeUnlabelled(body);
}
