// The tray icon of a logged-in client: it shows the own presence, its menu offers the main
// window's presence choices and Exit, and its click hides and brings back the main window.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "client/client.h"
#include "friends/friends.h"
#include "support/client_harness.h"
#include "support/fake_directory.h"
#include "ui/desktop_part.h"
#include "ui/friends_part.h"
#include "ui/frmMood.h"

namespace quorvex::test {
namespace {

QByteArray Directory(const QByteArray &request) {
    if (request.startsWith("L")) return "L1127.0.0.1";
    if (request.startsWith("U")) return "U1";
    return {};
}

QAction *Item(QMenu *menu, const char *name) {
    return menu ? menu->findChild<QAction *>(QLatin1String(name)) : nullptr;
}

// Whether two icons show the same 16x16 picture.
bool SamePicture(const QIcon &a, const QIcon &b) {
    return a.pixmap(16).toImage() == b.pixmap(16).toImage();
}

TEST(Tray, WithoutATrayThereIsNoIcon) {
    TestClient c(TestIni(FreePort()));
    EXPECT_EQ(c.program().desktop().TrayIcon(), nullptr);
}

TEST(Tray, FollowsPresenceAndOffersTheMainWindowsChoices) {
    FakeDirectory dir;
    dir.script = Directory;
    TestClient c(TestIni(dir.port(), RegisteredUser()), 1000, ClientOptions{}.logKeep,
                 /*withTray=*/true);
    c.Start();
    DesktopPart &desktop = c.program().desktop();
    QSystemTrayIcon *tray = desktop.TrayIcon();
    ASSERT_NE(tray, nullptr);
    QMenu *menu = desktop.TrayMenu();
    ASSERT_EQ(tray->contextMenu(), menu);
    const IconSet &icons = c.program().friends().friends().icons();
    ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn; }));
    // Online with the happy mood.
    EXPECT_TRUE(SamePicture(tray->icon(), icons.Icon(2)));
    EXPECT_EQ(tray->toolTip(), c.main().windowTitle());

    QStringList captions;
    for (QAction *a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, QStringList({"&Show Quorvex", "-", "&Message Mode", "Set M&ood...", "-",
                                     "&Login User", "L&ogoff User", "-", "E&xit"}));

    // Message mode from the tray: the same as the main window's menu item, both ticked.
    Item(menu, "mnuTrayMessageMode")->trigger();
    EXPECT_TRUE(c.client().MessageModeOn());
    EXPECT_TRUE(c.LogHas("Message mode turned ON."));
    EXPECT_TRUE(Item(menu, "mnuTrayMessageMode")->isChecked());
    EXPECT_TRUE(c.main().mnuOptions()->actions().at(5)->isChecked());
    // The icon changes once the directory has the new presence, as the main window's does.
    EXPECT_TRUE(WaitUntil([&] { return SamePicture(tray->icon(), icons.Icon(4)); }));
    EXPECT_TRUE(tray->isVisible());
    emit menu->aboutToShow();
    EXPECT_FALSE(Item(menu, "mnuTrayMood")->isEnabled()) << "no mood while in message mode";
    // Switched back from the main window: the tray follows.
    c.client().ToggleMessageMode(true);
    EXPECT_FALSE(Item(menu, "mnuTrayMessageMode")->isChecked());
    EXPECT_TRUE(WaitUntil([&] { return SamePicture(tray->icon(), icons.Icon(2)); }));
    emit menu->aboutToShow();
    ASSERT_TRUE(Item(menu, "mnuTrayMood")->isEnabled());
    Item(menu, "mnuTrayMood")->trigger();
    ASSERT_NE(c.program().friends().MoodWindow(), nullptr);
    EXPECT_TRUE(c.program().friends().MoodWindow()->isVisible());
    c.program().friends().MoodWindow()->close();

    // The icon's click hides the main window and brings it back.
    ASSERT_TRUE(c.main().isVisible());
    emit tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(c.main().isVisible());
    emit tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(c.main().isVisible());
    c.main().hide();
    Item(menu, "mnuTrayShow")->trigger();
    EXPECT_TRUE(c.main().isVisible());

    // Exit logs out first, then the program ends.
    Item(menu, "mnuTrayExit")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return c.ended == 1; }));
    EXPECT_TRUE(dir.requests.last().startsWith("L7,pw,1,")) << dir.requests.last().constData();
}

}  // namespace
}  // namespace quorvex::test
