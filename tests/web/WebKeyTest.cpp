/*
 * Checks the form and randomness of web keys, the hash they are compared by, the names under which
 * this computer can be reached, and the address built from host, port and key. The functions are
 * called on their own, without a running server.
 */
#include <set>

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>

#include "web/WebHosts.h"
#include "web/WebServer.h"

TEST(WebKey, keysAre22UrlSafeCharactersOf128RandomBits_eachOneNew)
{
    const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
    std::set<QByteArray> keys;
    std::set<char> symbols;
    constexpr int count = 2000;
    for (int i = 0; i < count; ++i) {
        const QByteArray key = MakeWebKey();
        ASSERT_TRUE(form.match(QString::fromLatin1(key)).hasMatch()) << key.constData();
        // Every bit of the 22 characters is the generator's: they decode to 16 bytes and back.
        const auto decoded = QByteArray::fromBase64Encoding(
            key, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        // 16 bytes are 128 bits. Twenty-one symbols of 6 bits hold only 126, so 22 are the fewest
        // that do.
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded.decoded.size(), 16);
        keys.insert(key);
        symbols.insert(key.begin(), key.end());
    }
    EXPECT_EQ(keys.size(), size_t(count));
    // 2000 keys give over 40000 symbols, hundreds for each of the 64, so one that is absent points
    // to the generator and not to chance.
    EXPECT_EQ(symbols.size(), 64u) << "every symbol of the alphabet turns up";
}

TEST(WebKey, hashIsTheKeysSha256InLowercaseHex)
{
    // A fixed pair pins the algorithm and the lowercase form. If either changed, a hash made
    // earlier would no longer match its key.
    EXPECT_EQ(WebKeyHash("Ab3dEf6hIj9kLm2nOp5qRs"),
        QByteArray("1bd97306329245c2384b99cb9f375a6636485a55289c4a2c8f34f7107fadb31c"));
    const QByteArray key = MakeWebKey();
    EXPECT_EQ(WebKeyHash(key), WebKeyHash(key));
    EXPECT_NE(WebKeyHash(key), WebKeyHash(MakeWebKey()));
}

TEST(WebHosts, namesAreThisComputersAddressesOnTheNetwork_thenItsHostName_eachOnce)
{
    const QStringList names = WebHostNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), QHostInfo::localHostName());
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    // All but the last, which is the host name and not an address.
    for (const QString& name : names.first(names.size() - 1)) {
        SCOPED_TRACE(name.toStdString());
        const QHostAddress address(name);
        EXPECT_FALSE(address.isNull()) << "an address, written as a Host header gives it";
        EXPECT_FALSE(address.isLoopback());
        EXPECT_TRUE(address.scopeId().isEmpty());
        // IPv6 addresses are listed bare; WebAddress adds the brackets, as its third case below
        // shows.
        EXPECT_FALSE(name.startsWith(u'['));
    }
}

TEST(WebHosts, addressIsTheUrlABrowserOpens)
{
    const struct {
        const char* host;
        int port;
        const char* key;
        const char* address;
    } cases[] = {
        { "127.0.0.1", 8766, "", "http://127.0.0.1:8766/" },
        { "192.168.1.20", 80, "Ab3dEf6hIj9kLm2nOp5q-_",
            "http://192.168.1.20:80/?key=Ab3dEf6hIj9kLm2nOp5q-_" },
        { "2001:db8::20", 65535, "", "http://[2001:db8::20]:65535/" },
        { "beach-hut", 9000, "x", "http://beach-hut:9000/?key=x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(
            WebAddress(QString::fromLatin1(c.host), c.port, QByteArray(c.key)), QLatin1String(c.address));
    }
}
