/*
 * Checks the field splitter and the lenient number readers in net/fields.h. ParseFields cuts a
 * byte string at every comma into at most twenty fields, which are read back by a 1-based index.
 * LeadingNumber reads an optional sign and digits after leading blanks. ClampedNumber bounds that
 * reading into a range.
 */
#include "net/fields.h"

#include <gtest/gtest.h>

#include <QList>
#include <limits>

using namespace quorvex;

namespace {

struct SplitCase {
    QByteArray text;
    QList<QByteArray> fields;
};

// The empty text has zero fields, not one empty field, while a lone comma gives two empty ones;
// blanks and quotes are kept as ordinary bytes.
TEST(ParseFields, SplitsAtEveryCommaWithoutQuotingOrTrimming) {
    // The NUL and high-byte case is built with an explicit length so the embedded NUL is kept, and
    // the splitter keeps both bytes.
    const SplitCase cases[] = {
        {"", {}},
        {"alone", {"alone"}},
        {"a,b", {"a", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {",", {"", ""}},
        {",,", {"", "", ""}},
        {"a,,b", {"a", "", "b"}},
        {" a , b ", {" a ", " b "}},
        {"\"x,y\"", {"\"x", "y\""}},
        {QByteArray("n\0l,\xff", 5), {QByteArray("n\0l", 3), "\xff"}},
        {"1,Bob,2,4", {"1", "Bob", "2", "4"}},
    };
    for (const SplitCase &c : cases) {
        const ParsedFields f = ParseFields(c.text);
        ASSERT_EQ(f.count(), c.fields.size()) << c.text.toStdString();
        // ParsedFields counts from 1, so expected entry k is field k + 1.
        for (int k = 0; k < f.count(); ++k)
            EXPECT_EQ(f[k + 1], c.fields[k]) << c.text.toStdString();
    }
}

TEST(ParseFields, KeepsTwentyFieldsAndDropsTheRest) {
    QList<QByteArray> parts;
    for (int k = 1; k <= 25; ++k) parts << QByteArray::number(k);
    const ParsedFields f = ParseFields(parts.join(','));
    ASSERT_EQ(f.count(), ParsedFields::kMaxFields);
    EXPECT_EQ(f[1], "1");
    EXPECT_EQ(f[20], "20");
    EXPECT_TRUE(f[21].isEmpty());

    // Exactly twenty with a trailing comma: the empty twenty-first is dropped too.
    EXPECT_EQ(ParseFields(QByteArray(19, ',') + "x,").count(), 20);
    // 10000 commas make 10001 empty fields, and only the first twenty are kept.
    EXPECT_EQ(ParseFields(QByteArray(10000, ',')).count(), 20);
}

TEST(ParseFields, FieldsOutsideTheCountReadEmpty) {
    const ParsedFields f = ParseFields("a,b");
    // Index 0, negatives and anything past count(), even past kMaxFields, read as empty instead of
    // failing.
    for (int k : {-1, 0, 3, 20, 21, 1000}) EXPECT_TRUE(f[k].isEmpty()) << k;
}

TEST(LeadingNumber, ParsesLeniently) {
    // Overflow saturates: twenty nines give the qint64 maximum, and the negative form gives minus
    // that maximum, not the type's minimum.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const struct {
        QByteArray text;
        qint64 value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  42abc", 42},
        {"\t7", 7},
        {"-13", -13},
        {"+5", 5},
        {"- 3", 0},
        {"3.9", 3},
        {"0012", 12},
        {"1,2", 1},
        {"-", 0},
        {"99999999999999999999", kMax},
        {"-99999999999999999999", -kMax},
    };
    for (const auto &c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text.toStdString();
}

TEST(ClampedNumber, ClampsIntoRange) {
    EXPECT_EQ(ClampedNumber("70000", 1, 65535), 65535);
    EXPECT_EQ(ClampedNumber("-5", 0, 10), 0);
    // The reading first saturates at the qint64 maximum and is then clamped to 100.
    EXPECT_EQ(ClampedNumber("99999999999999999999", 0, 100), 100);
    // Non-numeric text reads 0, which is below the range, so the result is the low bound 5.
    EXPECT_EQ(ClampedNumber("x", 5, 10), 5);
    EXPECT_EQ(ClampedNumber("7", 0, 10), 7);
}

}  // namespace
