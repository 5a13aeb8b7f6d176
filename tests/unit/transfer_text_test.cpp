// The transfer's texts and the checks on what a peer offers.

#include "transfer/transfer_text.h"

#include <gtest/gtest.h>

namespace quorvex::transfer {
namespace {

TEST(TransferText, SizeText) {
    const struct {
        qint64 size;
        const char *text;
    } cases[] = {
        {0, "0 bytes"},
        {800, "800 bytes"},
        {801, "1 Kb"},
        {1536, "2 Kb"},
        {2560, "2 Kb"},
        {3584, "4 Kb"},
        {1022975, "999 Kb"},
        {1048576, "1 Mb"},
        {1572864, "1.5 Mb"},
        {2000000, "1.90 Mb"},
        {1023500, ".97 Mb"},
        {5ll << 30, "5120 Mb"},
        {(5ll << 30) + 123456789, "5237.73 Mb"},
    };
    for (const auto &c : cases) EXPECT_EQ(ConvertFileSize(c.size), c.text) << c.size;
}

TEST(TransferText, ElapsedAndRate) {
    const struct {
        qint64 secs;
        const char *text;
    } times[] = {{0, "0:00"},  {5, "0:05"},  {59, "0:59"},
                 {60, "1:00"}, {75, "1:15"}, {3600, "60:00"}};
    for (const auto &t : times) EXPECT_EQ(ElapsedText(t.secs), t.text) << t.secs;
    EXPECT_EQ(RateText(800, 1), "800 bps");
    // 1601 bytes over 2 seconds is 800.5, shown as 800 bps.
    EXPECT_EQ(RateText(1601, 2), "800 bps");
    EXPECT_EQ(RateText(801, 1), "1 Kbps");
    EXPECT_EQ(RateText(1536 * 3, 3), "2 Kbps");  // 1.5 rounds to the even 2
    EXPECT_EQ(RateText(2560, 1), "2 Kbps");      // 2.5 rounds to the even 2
    // 10 MiB in 2 seconds is 5120 Kbps; no unit above Kbps is used.
    EXPECT_EQ(RateText(10 << 20, 2), "5120 Kbps");
}

TEST(TransferText, ProgressScale) {
    EXPECT_EQ(ScaleProgress(100000, 50000).maximum, 100000);
    EXPECT_EQ(ScaleProgress(100000, 50000).value, 50000);
    // Past 100000 the values are divided by 100 and truncated: 100001 gives 1000, 50099 gives 500.
    EXPECT_EQ(ScaleProgress(100001, 50099).maximum, 1000);
    EXPECT_EQ(ScaleProgress(100001, 50099).value, 500);
    EXPECT_EQ(ScaleProgress(0, 0).maximum, 0);
    // Past what an int bar holds the step grows; the bar still ends full.
    const qint64 huge = 400ll << 30;
    EXPECT_GT(ScaleProgress(huge, 0).maximum, 0);
    EXPECT_EQ(ScaleProgress(huge, huge).value, ScaleProgress(huge, huge).maximum);
}

TEST(TransferText, PasswordsAreTwentyCharactersFromZeroToBrace) {
    QByteArray all;
    for (int k = 0; k < 200; ++k) {
        const QByteArray p = GeneratePassword(kTransferPasswordLength);
        ASSERT_EQ(p.size(), 20);
        // '0' to '}' inclusive spans 78 characters.
        for (char c : p) ASSERT_TRUE(c >= '0' && c <= '}') << p.constData();
        all += p;
    }
    EXPECT_NE(GeneratePassword(20), GeneratePassword(20));
    // 4000 draws from 78 characters reach both ends of the range.
    EXPECT_TRUE(all.contains('0'));
    EXPECT_TRUE(all.contains('}'));
}

TEST(TransferText, NumbersFromAPeer) {
    EXPECT_EQ(StrictNumber("0"), 0);
    // Values past a 32-bit int are accepted.
    EXPECT_EQ(StrictNumber("3000000000"), 3000000000ll);
    // Only plain decimal digits pass: signs, spaces, a hex prefix and the 19-digit number are all
    // refused.
    for (const char *bad : {"", "-1", "+5", " 5", "5 ", "5x", "0x10", "1234567890123456789"})
        EXPECT_FALSE(StrictNumber(bad)) << bad;
    EXPECT_EQ(PacketSizeFrom(QStringLiteral("6000")), 6000);
    EXPECT_EQ(PacketSizeFrom(QStringLiteral("1")), 1);
    // 16777216 is the largest packet size accepted; 0 and 16777217 are refused.
    EXPECT_EQ(PacketSizeFrom(QStringLiteral("16777216")), 16777216);
    for (const char *bad : {"0", "16777217", "", "abc", "-5"})
        EXPECT_FALSE(PacketSizeFrom(QString::fromLatin1(bad))) << bad;
}

TEST(TransferText, NamesFromAPeerAreOnlyNames) {
    const struct {
        const char *offered;
        const char *kept;  // null: refused
    } cases[] = {
        {"report.txt", "report.txt"},
        {"../../etc/passwd", "passwd"},
        {"C:\\x\\y.doc", "y.doc"},
        {"a/b\\c", "c"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"dir/", nullptr},
        {"a/..", nullptr},
        {"bad\nname", nullptr},
        {"tab\tname", nullptr},
        {"del\x7fname", nullptr},
        {"caf\xe9.txt", "caf\xe9.txt"},
    };
    for (const auto &c : cases) {
        const auto got = OfferedName(c.offered);
        if (c.kept)
            EXPECT_EQ(got.value_or("<refused>"), c.kept) << c.offered;
        else
            EXPECT_FALSE(got) << c.offered;
    }
    EXPECT_EQ(WireName(QStringLiteral("/tmp/dir/r\u00e9sum\u00e9.txt")), "r\xe9sum\xe9.txt");
    // Each character outside Latin-1 becomes an underscore.
    EXPECT_EQ(WireName(QStringLiteral("/tmp/\u4e2d\u6587.txt")), "__.txt");
    EXPECT_EQ(LocalName("caf\xe9.txt"), QStringLiteral("caf\u00e9.txt"));
    // Commas become underscores so a name cannot split the comma-separated fields of a message.
    EXPECT_EQ(FieldSafe("a,b,,c"), "a_b__c");
}

}  // namespace
}  // namespace quorvex::transfer
