/*
 * Splits comma lists and parses decimal numbers for wire and settings text. ParseFields fills a
 * ParsedFields from index 1; ClampedNumber and its 16- and 32-bit forms all rest on LeadingNumber.
 */
#include "net/fields.h"

#include <algorithm>
#include <limits>

namespace quorvex {

ParsedFields ParseFields(QByteArrayView text) {
    ParsedFields out;
    if (text.isEmpty()) return out;
    qsizetype start = 0;
    while (out.m_count < ParsedFields::kMaxFields) {
        const qsizetype comma = text.indexOf(',', start);
        const qsizetype end = comma < 0 ? text.size() : comma;
        // Incrementing before indexing leaves slot 0 unused, so fields run from 1 to count: "a,,b"
        // gives "a", "", "b".
        out.m_fields[++out.m_count] = text.sliced(start, end - start).toByteArray();
        if (comma < 0) break;
        start = comma + 1;
    }
    return out;
}

qint64 LeadingNumber(QByteArrayView text) {
    qsizetype k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) negative = text[k++] == '-';
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
        const int digit = text[k] - '0';
        // Tests whether value*10+digit would pass the maximum without doing the multiply. On
        // overflow the value saturates at kMax, and a minus sign then gives -kMax.
        if (value > (kMax - digit) / 10) {
            value = kMax;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<qint64> StrictNumber(QByteArrayView text) {
    // Eighteen digits stay below the qint64 maximum, so the loop needs no overflow check.
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    qint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

int ClampedNumber(QByteArrayView text, int lo, int hi) {
    // Clamped in 64 bits before narrowing: "70000" gives 32767 through Int16Of.
    return static_cast<int>(std::clamp<qint64>(LeadingNumber(text), lo, hi));
}

qint16 Int16Of(QByteArrayView text) {
    return static_cast<qint16>(ClampedNumber(text, std::numeric_limits<qint16>::min(),
                                             std::numeric_limits<qint16>::max()));
}

qint32 Int32Of(QByteArrayView text) {
    return ClampedNumber(text, std::numeric_limits<qint32>::min(),
                         std::numeric_limits<qint32>::max());
}

bool HasControlChars(QByteArrayView text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace quorvex
