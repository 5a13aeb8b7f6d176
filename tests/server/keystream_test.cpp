/*
 * Checks that DefaultKeystream built with 64 bytes enciphers like EncryptText with the default
 * key, for lengths within and beyond those bytes.
 */
#include "keystream.h"

#include <gtest/gtest.h>

namespace quorvex::directory {
namespace {

TEST(DefaultKeystream, MatchesTheCipherInsideAndBeyondTheStoredStream) {
    const DefaultKeystream keystream(64);
    for (const qsizetype length : {0, 1, 11, 64, 65, 300}) {
        QByteArray text(length, '\0');
        for (qsizetype k = 0; k < length; ++k) text[k] = char(k * 37 + 5);
        EXPECT_EQ(keystream.apply(text), EncryptText(text, kDefaultKey)) << length;
    }
}

}  // namespace
}  // namespace quorvex::directory
