// Leaving a message: the line ends the text travels with, and the exact "T" packet OK sends.
#include "messages/left_message.h"

#include <gtest/gtest.h>

#include "core/global.h"

using namespace quorvex;

namespace {

// Nine bytes starting with a NUL, so the length is given explicitly; every packet starts with
// these bytes.
const QByteArray kHeader("\0QV00001!", 9);

TEST(LeftMessage, TextTravelsWithCrLfAndIsShownWithLf) {
    const struct {
        QString shown;
        QByteArray wire;
    } cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\rb", "a\rb"},
        {"caf\u00e9", "caf\xe9"},
        {"5 \u20ac", "5 ?"},  // beyond single bytes
    };
    // WireText turns each lone LF into CRLF and leaves an existing CRLF or a lone CR as it is. It
    // encodes as Latin-1, so é becomes the single byte 0xE9 and € becomes ?.
    for (const auto &k : cases) EXPECT_EQ(WireText(k.shown), k.wire) << k.shown.toStdString();

    // ShownText undoes only CRLF and leaves a lone CR or LF, so text shown with LF survives a trip
    // to the wire and back.
    EXPECT_EQ(ShownText("a\r\nb\r\n"), "a\nb\n");
    EXPECT_EQ(ShownText("a\rb\nc"), "a\rb\nc");
    EXPECT_EQ(ShownText("caf\xe9"), QString("caf\u00e9"));
    EXPECT_EQ(ShownText(WireText("x\ny\n")), "x\ny\n");
}

class LeftMessageFor : public ::testing::Test {
protected:
    // Slot 7 is the open connection, and its user name is the one the log line uses.
    void SetUp() override {
        g.Me().UserName = "Ann";
        g.Me().UserID = "1042";
        g.Connections[7].UserName = "Bob";
    }
    Global g;
};

TEST_F(LeftMessageFor, AnOpenConnectionGetsTheExactTPacket) {
    const LeftMessage m = PrepareLeftMessage(g, 7, "Bob", "Hi, Bob\nCall me");
    EXPECT_EQ(m.logLine, "Sending Message to Bob");
    // The packet is the header, then T, then the own name and id each followed by a comma, then
    // the wire text.
    EXPECT_EQ(m.packet, kHeader + "TAnn,1042,Hi, Bob\r\nCall me");

    EXPECT_EQ(PrepareLeftMessage(g, 7, "Bob", "").packet, kHeader + "TAnn,1042,")
        << "an empty message still goes";
    // The 9 header bytes, plus "TAnn,1042," (10 bytes), plus "x" make 20. So the last slot works,
    // and nothing about the slot enters the packet.
    EXPECT_EQ(PrepareLeftMessage(g, kMaxSlots, "Bob", "x").packet.size(), 20);
}

TEST_F(LeftMessageFor, TheLogNamesTheUserNowOnTheConnection) {
    g.Connections[7].UserName = "Bobby";
    EXPECT_EQ(PrepareLeftMessage(g, 7, "Bob", "x").logLine, "Sending Message to Bobby");
}

TEST_F(LeftMessageFor, AClosedConnectionGetsNothing) {
    // Slot 0 and indexes outside 1 to kMaxSlots count as closed, and the log then uses the name
    // passed in.
    for (int index : {0, -1, kMaxSlots + 1}) {
        const LeftMessage m = PrepareLeftMessage(g, index, "Bob", "hello");
        EXPECT_TRUE(m.packet.isEmpty()) << index;
        EXPECT_EQ(m.logLine, "Message to Bob not sent: the connection has closed.") << index;
    }
}

}  // namespace
