// The comma splitter, the number readers and the cipher on any bytes.
// - ParseFields: at most 20 fields, none holds a comma, and joined with commas they give back
//   the text (up to the twentieth comma when there are more); reading past the count is empty.
// - LeadingNumber against a plain reference with 128-bit arithmetic; the clamped readers stay
//   in their range and agree with it; every 64-bit number written in decimal reads back.
// - The cipher is its own inverse and keeps the length.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "net/cipher.h"
#include "net/fields.h"

using namespace quorvex;

namespace {

[[noreturn]] void Fail(const char *what, const QByteArray &text) {
    std::fprintf(stderr, "fields property broken: %s for [%s]\n", what,
                 text.toPercentEncoding().constData());
    std::abort();
}

qint64 ReferenceNumber(const QByteArray &t) {
    qsizetype k = 0;
    while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
    bool negative = false;
    if (k < t.size() && (t[k] == '-' || t[k] == '+')) negative = t[k++] == '-';
    __int128 value = 0;
    const __int128 max = std::numeric_limits<qint64>::max();
    for (; k < t.size() && t[k] >= '0' && t[k] <= '9'; ++k)
        value = std::min(max, value * 10 + (t[k] - '0'));
    return static_cast<qint64>(negative ? -value : value);
}

void CheckFields(const QByteArray &text) {
    const ParsedFields f = ParseFields(text);
    const qsizetype commas = text.count(',');
    const int expected = text.isEmpty() ? 0 : static_cast<int>(std::min<qsizetype>(commas + 1, 20));
    if (f.count() != expected) Fail("field count", text);
    QByteArray joined;
    for (int k = 1; k <= f.count(); ++k) {
        if (f[k].contains(',')) Fail("comma inside a field", text);
        if (k > 1) joined += ',';
        joined += f[k];
    }
    if (commas < 20 ? joined != text : !text.startsWith(joined + ','))
        Fail("fields do not give back the text", text);
    if (!f[0].isEmpty() || !f[f.count() + 1].isEmpty() || !f[-1].isEmpty())
        Fail("a field outside the list is not empty", text);
}

void CheckNumbers(const QByteArray &text) {
    const qint64 n = LeadingNumber(text);
    if (n != ReferenceNumber(text)) Fail("LeadingNumber differs from the reference", text);
    if (Int16Of(text) != std::clamp<qint64>(n, -32768, 32767)) Fail("Int16Of", text);
    if (Int32Of(text) != std::clamp<qint64>(n, std::numeric_limits<qint32>::min(),
                                            std::numeric_limits<qint32>::max()))
        Fail("Int32Of", text);
    const int lo = -1000, hi = 1000;
    const int c = ClampedNumber(text, lo, hi);
    if (c < lo || c > hi || c != std::clamp<qint64>(n, lo, hi)) Fail("ClampedNumber", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const qint64 written = in.ConsumeIntegral<qint64>();
    if (written != std::numeric_limits<qint64>::min()) {
        const QByteArray text = QByteArray::number(written);
        if (LeadingNumber(text) != written) Fail("a written number does not read back", text);
    }
    const std::string keyBytes = in.ConsumeRandomLengthString(40);
    const QByteArray key(keyBytes.data(), static_cast<qsizetype>(keyBytes.size()));
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray text(rest.data(), static_cast<qsizetype>(rest.size()));

    CheckFields(text);
    CheckNumbers(text);
    for (const QByteArray &field : {ParseFields(text)[1], ParseFields(text)[2]})
        CheckNumbers(field);

    const QByteArray enciphered = EncryptText(text, key.isEmpty() ? QByteArray(kDefaultKey) : key);
    if (enciphered.size() != text.size()) Fail("cipher changed the length", text);
    if (DecryptText(enciphered, key.isEmpty() ? QByteArray(kDefaultKey) : key) != text)
        Fail("cipher does not give back the text", text);
    return 0;
}
