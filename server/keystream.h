#pragma once
// Every packet is enciphered from the start of the same keystream (the built-in key, a fresh
// key schedule per packet), so the server computes that keystream once and XORs with it
// instead of running the key schedule three times per connection. Packets longer than the
// stored stream fall back to the wire library's cipher; the bytes are the same either way.

#include <QByteArray>
#include <QByteArrayView>

#include "net/cipher.h"

namespace quorvex::directory {

class DefaultKeystream {
public:
    explicit DefaultKeystream(qsizetype length = 8192)
        : m_stream(EncryptText(QByteArray(length, '\0'), kDefaultKey)) {}

    // Enciphers or deciphers (the same operation) text under the built-in key.
    QByteArray apply(QByteArrayView text) const {
        if (text.size() > m_stream.size()) return EncryptText(text, kDefaultKey);
        QByteArray out(text.size(), Qt::Uninitialized);
        for (qsizetype k = 0; k < text.size(); ++k) out[k] = char(text[k] ^ m_stream[k]);
        return out;
    }

private:
    QByteArray m_stream;
};

}  // namespace quorvex::directory
