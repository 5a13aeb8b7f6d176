/*
 * Checks that a ConnectionsModel sharing a Global with a Transport tracks the transport's slots as
 * they change, with no explicit refresh between steps. Row 0 is the listen server in slot 0. Each
 * later row is one connection, with its slot number in column 4 and the remote port in column 6.
 * The test then checks that rows follow a close and that the model's explicit update, remove,
 * rebuild and add calls behave consistently with what is already shown.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "core/connections_model.h"
#include "core/global.h"
#include "core/transport.h"
#include "support/loopback.h"
#include "support/testsupport.h"

using namespace quorvex;
using test::FreePort;
using test::WaitUntil;

namespace {

// The view follows the socket layer by itself: the listen server, a directory connection, an
// accepted caller, and the rows after an update and a close.
TEST(ConnectionsView, FollowsTheSlots) {
    Global g;
    g.LocalIP = "127.0.0.1";
    g.LocalPort = FreePort();
    g.Me().Status = StatusOffline;
    Transport transport(g);
    ConnectionsModel view(g, transport);

    transport.StartServer();
    // StartServer alone adds the listen server's row, whose slot column reads "0".
    ASSERT_EQ(view.rowCount(), 1);
    EXPECT_EQ(view.RowTexts(0), (QStringList{"Listen Server", "Quorvex", "", "127.0.0.1", "0",
                                             QString::number(g.LocalPort), "-"}));

    QTcpServer directory;
    ASSERT_TRUE(directory.listen(QHostAddress::LocalHost, 0));
    // Dial returns the slot it used, and the row appears at once, before the directory server
    // accepts anything.
    const int dir = transport.Dial("Quorvex Directory", "127.0.0.1", directory.serverPort(),
                                   StatusDirUpdateProfile);
    ASSERT_EQ(view.rowCount(), 2);
    QStringList row = view.RowTexts(1);
    EXPECT_EQ(row[0], "Outgoing Call");
    EXPECT_EQ(row[1], "Quorvex Directory");
    EXPECT_EQ(row[2], "-");
    EXPECT_EQ(row[4], QString::number(dir));
    // The detail column reads "-" until UpdateConnection rereads the slot, which turns it into
    // "Unknown".
    view.UpdateConnection(dir);
    EXPECT_EQ(view.RowTexts(1)[2], "Unknown");

    QTcpSocket caller;
    caller.connectToHost(QHostAddress::LocalHost, g.LocalPort);
    // The accept happens in the event loop, so the row is waited for instead of checked at once.
    ASSERT_TRUE(WaitUntil([&] { return view.rowCount() == 3; }));
    row = view.RowTexts(2);
    EXPECT_EQ(row[0], "Incomming Call");
    EXPECT_EQ(row[1], "Not Known");
    EXPECT_EQ(row[2], "Not Known");
    EXPECT_EQ(row[3], "127.0.0.1");
    EXPECT_EQ(row[6], QString::number(caller.localPort()));
    const int callerSlot = view.SlotOfRow(2);

    // CloseLine alone drops the row, so the RemoveConnection that follows finds nothing to remove.
    transport.CloseLine(dir);
    EXPECT_EQ(view.rowCount(), 2);
    view.RemoveConnection(dir);  // no row left for it: nothing changes
    EXPECT_EQ(view.rowCount(), 2);

    // Rebuild keeps rows in slot order: the listen server first, then the caller.
    view.Rebuild();
    ASSERT_EQ(view.rowCount(), 2);
    EXPECT_EQ(view.SlotOfRow(0), 0);
    EXPECT_EQ(view.SlotOfRow(1), callerSlot);
    view.AddConnectionToView(dir);  // free slot: no row
    EXPECT_EQ(view.rowCount(), 2);
}

}  // namespace
