#pragma once
// RC4 over byte strings. Every call runs the key schedule afresh and starts the keystream
// from its first byte, so a text can only be deciphered as a whole or from its start.

#include <QByteArray>
#include <QByteArrayView>

namespace quorvex {

// The key every packet travels under unless a connection carries its own password.
inline constexpr char kDefaultKey[] = "Lanterns 4417 Mirabelle-Kit";

// Returns the enciphered text, the same length as the input. An empty password yields an
// empty result; callers check the password first, the way the receive path does.
QByteArray EncryptText(QByteArrayView text, QByteArrayView password);

// One RC4 keystream that carries on where the last call stopped, for a receiver that
// deciphers a packet piece by piece as it arrives.
class Rc4Keystream {
public:
    explicit Rc4Keystream(QByteArrayView key);
    // XORs the next size bytes of the keystream into data.
    void Apply(char *data, qsizetype size);

private:
    unsigned char m_s[256];
    unsigned m_i = 0;
    unsigned m_j = 0;
};

// RC4 is its own inverse: identical to EncryptText.
inline QByteArray DecryptText(QByteArrayView text, QByteArrayView password) {
    return EncryptText(text, password);
}

}  // namespace quorvex
