#include "WebServer.h"

#include <array>

#include <QCryptographicHash>
#include <QRandomGenerator>

QByteArray MakeWebKey()
{
    // 128 bits from the system's generator, in the URL-safe alphabet without padding: 22 characters.
    std::array<quint32, 4> bits;
    QRandomGenerator::system()->fillRange(bits.data(), qsizetype(bits.size()));
    return QByteArray(reinterpret_cast<const char*>(bits.data()), qsizetype(sizeof bits))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray WebKeyHash(const QByteArray& key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
}
