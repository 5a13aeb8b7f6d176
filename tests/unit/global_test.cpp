/*
 * Tests the shared Global state. It covers status-code names, the connection slot table that
 * AllocateSlot fills from slot 1 and resets on reuse, and the log name of a connection. It also
 * covers registration by a positive user id, the per-slot transfer lookup and the WindowPool index
 * allocator. Each test builds its own Global, and the transfer test reuses one Global across its
 * cases.
 */
#include "core/global.h"

#include <gtest/gtest.h>

using namespace quorvex;

namespace {

// Codes without a name, including 0, 7, 13, 19 and out-of-range values, give the empty string.
// Names are matched exactly as the code spells them.
TEST(GetStatusName, NamesEveryCode) {
    const struct {
        int status;
        const char *name;
    } cases[] = {
        {-1, ""},
        {0, ""},
        {1, "Offline"},
        {2, "Incomming Call"},
        {3, "Incomming Call"},
        {4, "Awaiting Outgoing"},
        {5, "Outgoing Call"},
        {6, "Outgoing Call"},
        {7, ""},
        {8, "Outgoing Call"},
        {9, "Outgoing Call"},
        {10, "Outgoing Call"},
        {11, "Outgoing Call"},
        {12, "Outgoing Call"},
        {13, ""},
        {14, "Outgoing Call"},
        {15, "Listen Server"},
        {16, "Outgoing Call"},
        {17, "File Server"},
        {18, "File Transfer"},
        {19, ""},
        {1000, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(GetStatusName(c.status), c.name) << c.status;
}

TEST(AllocateSlot, TakesTheFirstFreeSlot) {
    Global g;
    // A fresh Global has every slot free, so the first five calls take slots 1 to 5.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(g.AllocateSlot("u", "h", 0, StatusDirLogin), i);
    g.Connections[3].Status = StatusFree;
    // Freeing slot 3 makes it the first free slot, ahead of 6.
    EXPECT_EQ(g.AllocateSlot("Carol", "10.0.0.3", 5010, StatusAwaitingOutgoing), 3);
    const ConnectionRecord &c = g.Connections[3];
    EXPECT_EQ(c.UserName, "Carol");
    EXPECT_EQ(c.IPAddress, "10.0.0.3");
    EXPECT_EQ(c.Port, 5010);
    EXPECT_EQ(c.Status, StatusAwaitingOutgoing);
    EXPECT_EQ(g.AllocateSlot("u", "h", 0, StatusDirLogin), 6);
    EXPECT_EQ(g.Connections[0].Status, StatusFree) << "slot 0 is never handed out";
}

TEST(AllocateSlot, ReturnsZeroAndChangesNothingWhenAllAreTaken) {
    Global g;
    // Each slot gets a distinct name and port, so the checks below can see that the refused call
    // overwrote none of them.
    for (int i = 1; i <= kMaxSlots; ++i)
        ASSERT_EQ(g.AllocateSlot("user" + QByteArray::number(i), "h", i, StatusIncomingCall), i);
    // Slot 0 is never handed out, so a return of 0 means no slot was free.
    EXPECT_EQ(g.AllocateSlot("late", "1.2.3.4", 9, StatusDirLogin), 0);
    for (int i = 1; i <= kMaxSlots; ++i) {
        EXPECT_EQ(g.Connections[i].UserName, "user" + QByteArray::number(i));
        EXPECT_EQ(g.Connections[i].Port, i);
        EXPECT_EQ(g.Connections[i].Status, StatusIncomingCall);
    }
}

// What the previous user of a slot left behind must not leak into the next connection.
TEST(AllocateSlot, ResetsAReusedSlot) {
    Global g;
    const int i = g.AllocateSlot("old", "1.1.1.1", 0, StatusIncomingCall);
    // Held by reference so the checks read the same slot after it is handed out again.
    ConnectionRecord &c = g.Connections[i];
    c.SecurePassword = "secret";
    c.FilePassword = "filepw";
    c.bAlive = false;
    c.ChatWinIndex = 7;
    c.HandshakeStep = 2;
    // Marking the slot free lets the next call reuse it.
    c.Status = StatusFree;

    EXPECT_EQ(g.AllocateSlot("new", "2.2.2.2", 0, StatusDirWhoIs), i);
    EXPECT_TRUE(c.SecurePassword.isEmpty());
    EXPECT_TRUE(c.FilePassword.isEmpty());
    EXPECT_TRUE(c.bAlive);
    EXPECT_EQ(c.ChatWinIndex, 0);
    EXPECT_EQ(c.HandshakeStep, 0);
    EXPECT_EQ(c.UserName, "new");
    EXPECT_EQ(c.IPAddress, "2.2.2.2");
}

TEST(ConnectionRecord, LogNameFallsBackToTheAddress) {
    // Trailing blanks are trimmed but leading ones are kept. A name that is empty or all blanks
    // falls back to the IP in angle brackets, which gives "<>" for an empty IP.
    const struct {
        QByteArray user, ip, name;
    } cases[] = {
        {"Bob", "1.2.3.4", "Bob"},       {"Bob   ", "1.2.3.4", "Bob"},
        {"  Bob", "1.2.3.4", "  Bob"},   {"", "1.2.3.4", "<1.2.3.4>"},
        {"   ", "1.2.3.4", "<1.2.3.4>"}, {"", "", "<>"},
    };
    for (const auto &c : cases) {
        ConnectionRecord r;
        r.UserName = c.user;
        r.IPAddress = c.ip;
        EXPECT_EQ(r.LogName(), c.name) << c.user.toStdString();
    }
}

TEST(Global, RegisteredOnlyWithAPositiveId) {
    // The id is read leniently, so " 5x" counts as 5 and is registered; 0, negatives and text that
    // reads as 0 are not.
    const struct {
        QByteArray id;
        bool registered;
    } cases[] = {{"", false},    {"0", false}, {"-4", false},
                 {"abc", false}, {"17", true}, {" 5x", true}};
    for (const auto &c : cases) {
        Global g;
        g.Me().UserID = c.id;
        EXPECT_EQ(g.IsRegistered(), c.registered) << c.id.toStdString();
    }
}

TEST(Global, DownloadModeFollowsTheSlotsTransfer) {
    Global g;
    // XferMode 2 marks a download and 1 does not.
    g.Transfers[4].XferMode = 2;
    g.Transfers[5].XferMode = 1;
    const struct {
        int slot, fileIndex;
        bool hasTransfer, download;
    } cases[] = {
        {1, 0, false, false},  {1, 4, true, true},     {1, 5, true, false},
        {1, -3, false, false}, {1, 101, false, false}, {0, 4, true, true},
    };
    // The same Global is reused, so each case overwrites the slot's FileIndex first. FileIndex 0,
    // negatives and 101 find no transfer, and slot 0 looks up its transfer like any other slot.
    for (const auto &c : cases) {
        g.Connections[c.slot].FileIndex = c.fileIndex;
        EXPECT_EQ(g.TransferOf(c.slot) != nullptr, c.hasTransfer) << c.fileIndex;
        EXPECT_EQ(g.InDownloadMode(c.slot), c.download) << c.fileIndex;
    }
    EXPECT_EQ(g.TransferOf(-1), nullptr);
    EXPECT_EQ(g.TransferOf(kMaxSlots + 1), nullptr);
}

TEST(WindowPool, HandsOutTheFirstFreeIndexUntilFull) {
    // Indexes run from 1 to 3, and 0 means the pool is full.
    WindowPool<3> pool;
    EXPECT_EQ(pool.Take(), 1);
    EXPECT_EQ(pool.Take(), 2);
    EXPECT_EQ(pool.Take(), 3);
    EXPECT_EQ(pool.Take(), 0);
    pool.Release(2);
    EXPECT_FALSE(pool.InUse(2));
    EXPECT_EQ(pool.Take(), 2);
    // Releasing 0 or 4, both outside the pool, is ignored and leaves slot 3 in use.
    pool.Release(0);
    pool.Release(4);
    EXPECT_FALSE(pool.InUse(0));
    EXPECT_FALSE(pool.InUse(4));
    EXPECT_TRUE(pool.InUse(3));
}

}  // namespace
