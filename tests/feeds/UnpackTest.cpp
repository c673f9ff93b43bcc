/*
 * Checks Gunzip and IsGzip over the same table of inputs, with a missing value standing for a
 * refusal.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QByteArray>

#include "LocalHttpServer.h"
#include "feeds/Unpack.h"

TEST(Gunzip, unpacksEveryMemberAndRefusesWhatIsNotAWholeStream)
{
    const QByteArray wind = "STN WDIR WSPD\n46042 270 8.2\n";
    const struct {
        const char* name;
        QByteArray packed;
        std::optional<QByteArray> bytes;
    } cases[] = {
        { "one member", Gzip(wind), wind },
        { "an empty member", Gzip(QByteArray()), QByteArray() },
        { "an empty member, then one", Gzip(QByteArray()) + Gzip(wind), wind },
        { "plain bytes", wind, std::nullopt },
        { "nothing", QByteArray(), std::nullopt },
        { "the magic alone", "\x1f\x8b", std::nullopt },
        { "a member, then a stray byte", Gzip(wind) + '\0', std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The longest text here is 28 bytes, so a limit of 1000 keeps tooLarge out of play and a
        // refusal has to come from the stream itself.
        const Gunzipped unpacked = Gunzip(c.packed, 1000);
        EXPECT_EQ(unpacked.bytes, c.bytes);
        EXPECT_FALSE(unpacked.tooLarge);
        // Two magic bytes satisfy IsGzip, even where Gunzip then refuses the rest.
        EXPECT_EQ(IsGzip(c.packed), c.bytes.has_value() || c.packed.startsWith("\x1f\x8b"));
    }
}
