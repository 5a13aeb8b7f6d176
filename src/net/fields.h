#pragma once
// The comma splitter used for every field list on the wire and in the settings file.

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <optional>

namespace quorvex {

// Fields 1..count() of one split. Reading a field past the count gives an empty text, so a
// reply with too few fields can never read outside the list.
class ParsedFields {
public:
    static constexpr int kMaxFields = 20;

    int count() const { return m_count; }
    const QByteArray &operator[](int k) const {
        static const QByteArray empty;
        return (k >= 1 && k <= m_count) ? m_fields[k] : empty;
    }

private:
    friend ParsedFields ParseFields(QByteArrayView text);
    int m_count = 0;
    std::array<QByteArray, kMaxFields + 1> m_fields;
};

// Splits at every comma, with no quoting and no trimming: "a,b" is two fields, a trailing
// comma adds an empty last field, a lone comma gives two empty fields, "" gives none.
// Fields past the twentieth are dropped.
ParsedFields ParseFields(QByteArrayView text);

// The lenient leading-number parse: optional blanks and sign, then digits; 0 when there are
// none. Values beyond the 64-bit range saturate. Callers clamp to their own width.
qint64 LeadingNumber(QByteArrayView text);

// A non-negative decimal number with digits only (no sign, no blanks), at most 18 digits, so
// that it always fits; nullopt otherwise.
std::optional<qint64> StrictNumber(QByteArrayView text);

// LeadingNumber clamped into [lo, hi].
int ClampedNumber(QByteArrayView text, int lo, int hi);

// LeadingNumber clamped to the program's 16-bit fields (status, mood, flags) and to its 32-bit
// ones (ports, time-outs).
qint16 Int16Of(QByteArrayView text);
qint32 Int32Of(QByteArrayView text);

// Whether a text holds a control character (a byte below the blank, or DEL). Names, addresses
// and e-mails never do; one that does could end a line of Quorvex.ini or of a log early and
// pass what follows for a line of its own, so it is refused.
bool HasControlChars(QByteArrayView text);

}  // namespace quorvex
