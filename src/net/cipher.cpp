/*
 * Implements RC4. The constructor runs the key schedule over the 256-byte state, and Apply steps
 * m_i and m_j to XOR keystream bytes into the data. EncryptText builds a fresh keystream on each
 * call.
 */
#include "net/cipher.h"

#include <cstdint>

namespace quorvex {

Rc4Keystream::Rc4Keystream(QByteArrayView key) {
    for (int n = 0; n < 256; ++n) m_s[n] = static_cast<unsigned char>(n);
    // An empty key leaves the identity permutation, and the key loop never runs.
    if (key.isEmpty()) return;
    const auto *k = reinterpret_cast<const unsigned char *>(key.data());
    unsigned j = 0;
    qsizetype p = 0;
    for (int n = 0; n < 256; ++n) {
        const unsigned char t = m_s[n];
        j = (j + k[p] + t) & 0xFF;
        // The key wraps around: a 5-byte key is read 51 times over, plus one byte, across the 256
        // steps.
        if (++p == key.size()) p = 0;
        m_s[n] = m_s[j];
        m_s[j] = t;
    }
}

void Rc4Keystream::Apply(char *data, qsizetype size) {
    for (qsizetype k = 0; k < size; ++k) {
        m_i = (m_i + 1) & 0xFF;
        const unsigned char si = m_s[m_i];
        m_j = (m_j + si) & 0xFF;
        const unsigned char sj = m_s[m_j];
        m_s[m_i] = sj;
        m_s[m_j] = si;
        data[k] = static_cast<char>(data[k] ^ m_s[(si + sj) & 0xFF]);
    }
}

QByteArray EncryptText(QByteArrayView text, QByteArrayView password) {
    if (password.isEmpty()) return {};
    QByteArray out = text.toByteArray();
    Rc4Keystream(password).Apply(out.data(), out.size());
    return out;
}

}  // namespace quorvex
