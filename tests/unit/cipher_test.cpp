#include "net/cipher.h"

#include <gtest/gtest.h>

using namespace quorvex;

namespace {

QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

// RFC 6229 keystream: enciphering zeros yields the keystream itself.
struct Vector {
    const char *key;
    int offset;
    const char *keystream;
};

TEST(Cipher, MatchesRfc6229Keystreams) {
    const Vector vectors[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"},
        {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
        {"0102030405060708090a", 0, "ede3b04643e586cc907dc21851709902"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    };
    for (const Vector &v : vectors) {
        const QByteArray zeros(v.offset + 16, '\0');
        const QByteArray out = EncryptText(zeros, Hex(v.key));
        EXPECT_EQ(out.mid(v.offset).toHex(), QByteArray(v.keystream))
            << "key " << v.key << " offset " << v.offset;
    }
}

TEST(Cipher, RoundTripsEveryByteValue) {
    QByteArray all(256, '\0');
    for (int c = 0; c < 256; ++c) all[c] = static_cast<char>(c);
    for (const QByteArray &key : {QByteArray("x"), QByteArray(kDefaultKey), QByteArray(300, 'k')}) {
        const QByteArray enc = EncryptText(all, key);
        EXPECT_EQ(enc.size(), 256);
        EXPECT_NE(enc, all);
        EXPECT_EQ(DecryptText(enc, key), all);
    }
}

TEST(Cipher, EmptyInputs) {
    EXPECT_TRUE(EncryptText("", "key").isEmpty());
    EXPECT_TRUE(EncryptText("text", "").isEmpty());
}

TEST(Cipher, PrefixDeciphersAloneButTheRestDoesNot) {
    const QByteArray plain = "0123456789 the rest of the packet";
    const QByteArray enc = EncryptText(plain, kDefaultKey);
    EXPECT_EQ(DecryptText(enc.left(10), kDefaultKey), plain.left(10));
    EXPECT_NE(DecryptText(enc.mid(10), kDefaultKey), plain.mid(10));
}

// A one-character key repeats through the whole schedule: same as that character 256 times.
TEST(Cipher, ShortKeyRepeats) {
    EXPECT_EQ(EncryptText("hello", "a"), EncryptText("hello", QByteArray(256, 'a')));
}

}  // namespace
