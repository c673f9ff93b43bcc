#include <gtest/gtest.h>

#include "db/CacheMap.h"

TEST(CacheMap, buckets_followTheTwoHashFunctions)
{
    const std::pair<const char*, unsigned> texts[] = {
        { "", 0 },
        { "N", 10 },
        { "NE", 6 },
        { "Sandy Point", 5 },
        { "O'Brien", 12 },
        { "Île", 0 },
    };
    for (const auto& [text, bucket] : texts)
        EXPECT_EQ(CacheBucket::Of(QString::fromUtf8(text)), bucket) << text;

    // Numbers that fit in 16 bits keep the buckets they had when station numbers were held in 16 bits.
    const std::pair<std::int32_t, unsigned> numbers[] = {
        { 0, 0 },
        { 15, 0 },
        { 16, 1 },
        { 272, 0 },
        { -1, 15 },
        { -32768, 8 },
        { 32767, 7 },
        { 32768, 8 },
        { 65537, 16 },
        { 1048576, 1 },
        { 2147483647, 7 },
    };
    for (const auto& [number, bucket] : numbers)
        EXPECT_EQ(CacheBucket::Of(number), bucket) << number;
}

TEST(CacheMap, enumeration_runsBucketByBucketNewestFirst)
{
    CacheMap<std::int32_t, QString> map;
    // 16 and 17 share bucket 1; 0 and 1 share bucket 0; 48 is in bucket 3; 65537 is in bucket 16.
    for (std::int32_t key : { 16, 0, 65537, 48, 17, 1 })
        map.SetAt(key, QString::number(key));
    map.SetAt(16, QStringLiteral("sixteen")); // a new value keeps the entry's place

    std::vector<std::int32_t> order;
    map.ForEach([&](std::int32_t key, const QString&) { order.push_back(key); });
    EXPECT_EQ(order, (std::vector<std::int32_t> { 1, 0, 17, 16, 48, 65537 }));
    EXPECT_EQ(map.size(), 6u);
    ASSERT_NE(map.Lookup(16), nullptr);
    EXPECT_EQ(*map.Lookup(16), u"sixteen");
    EXPECT_EQ(map.Lookup(2), nullptr);
}

TEST(CacheMap, textKeys_matchExactlyAndCaseSensitively)
{
    CacheMap<QString, std::int32_t> map;
    map.SetAt(QStringLiteral("NNE"), 9);
    EXPECT_EQ(*map.Lookup(QStringLiteral("NNE")), 9);
    EXPECT_EQ(map.Lookup(QStringLiteral("nne")), nullptr);
    EXPECT_EQ(map.Lookup(QStringLiteral("NNE ")), nullptr);
}
