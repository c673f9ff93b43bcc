/*
 * Reduces text and number keys to a bucket from 0 to 16 in unsigned 32-bit arithmetic.
 */
#include "CacheMap.h"

unsigned CacheBucket::Of(const QString& key)
{
    std::uint32_t h = 0;
    // A byte of 0x80 or above widens to a negative number and sets all the higher bits, covering
    // what earlier bytes left there. "AB" gives 65 * 128 + 66 = 8386, bucket 5.
    for (const char byte : key.toUtf8())
        h = (h << 7) | static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(byte)));
    return h % Count;
}

unsigned CacheBucket::Of(std::int32_t key)
{
    return (static_cast<std::uint32_t>(key) >> 4) % Count;
}
