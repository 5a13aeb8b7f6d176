// Every window of the program as a screen reader and a keyboard see it: each control a person
// works with has a name, and the own presence icon opens the mood window from the keyboard.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "chat/call_service.h"
#include "client/client.h"
#include "support/client_harness.h"
#include "ui/chat_part.h"
#include "ui/chat_windows.h"
#include "ui/friends_part.h"
#include "ui/frmCall.h"
#include "ui/frmMood.h"
#include "ui/frmPassword.h"
#include "ui/frmSettings.h"
#include "ui/message_windows.h"
#include "ui/messages_part.h"

namespace quorvex::test {
namespace {

// Falls back to an empty string when Qt has no accessible interface for the widget, so such a
// widget is reported as unnamed rather than skipped.
QString AccessibleName(QWidget *w) {
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// What a person works with: whatever takes the focus with the keyboard.
bool Interactive(const QWidget *w) {
    // The Tab bit leaves out widgets that take the focus only by click or not at all; isVisibleTo
    // the widget's own window asks whether it would show with that window, so controls on hidden
    // pages are skipped while the window itself need not be shown yet.
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(w->window());
}

// Opens every window the program has, each the way the program opens it.
void OpenEveryWindow(TestClient &c) {
    frmMain &main = c.main();
    main.ShowSettings();
    main.ShowRegisterWindow();
    main.ShowChangePassword();
    main.BeginMyUserProfile();
    FriendsPart &friends = c.program().friends();
    friends.ShowFind();
    friends.ShowMood();
    MessagesPart &messages = c.program().messages();
    messages.ShowViewer();
    messages.ShowConnections();
    messages.ShowRecordWindow();
    messages.ShowAbout();
    messages.ShowRecordedMessage(1, "Away until six");
    // Yes on the answer opens the leave-message window in its place.
    messages.ShowRecordedMessage(2, "Away until six");
    // Yes is pressed through the button itself, so the same path as a mouse click replaces the
    // answer window.
    messages.AnswerWindow()->findChild<QPushButton *>("cmdYes")->click();
    messages.ShowRecordedMessage(1, "Away until six");

    // The call windows are opened by emitting the call service's signals directly, with no peer on
    // the wire, so the call windows the scan expects are open without a real call.
    CallService &calls = c.program().chat().calls();
    emit calls.callDialling(1, "Bob", "127.0.0.2");
    emit calls.callRinging(2, "Bob", "127.0.0.2", 2);
    emit calls.lineChoiceNeeded(3, {1});
    emit calls.lineOpened(1);
    emit calls.waitingForPeerLine(3, "Bob");
}

TEST(Accessibility, EveryControlInEveryWindowHasAName) {
    TestClient c(TestIni(FreePort(), RegisteredUser()));
    c.Start();
    OpenEveryWindow(c);
    // OpenEveryWindow opens no frmPassword, so the test makes one; the Qt::Window flag turns this
    // child of the main window into a top level, without which topLevelWidgets would not list it.
    // The callback ignores the answer.
    frmPassword password([](int, const QByteArray &) {}, &c.main());
    password.setWindowFlag(Qt::Window);
    password.Open(1, QStringLiteral("Secure the connection to Bob"));

    QStringList windows, unnamed;
    int controls = 0;
    // Only shown top levels are scanned; the window itself is put first because findChildren
    // returns descendants only, and a focusable top level must be named too.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        windows << top->objectName();
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        widgets.prepend(top);
        for (QWidget *w : widgets) {
            if (!Interactive(w)) continue;
            ++controls;
            // Trimming makes a name of only spaces count as none; each miss is recorded as
            // window/object (class) for the failure message.
            if (AccessibleName(w).trimmed().isEmpty())
                unnamed << top->objectName() + "/" + w->objectName() + " (" +
                               w->metaObject()->className() + ")";
        }
    }
    // Checking by objectName that all eighteen windows were open keeps an empty unnamed list from
    // passing just because a window failed to open.
    for (const char *name :
         {"frmMain", "frmSettings", "frmRegisterUser", "frmChangePassword", "frmProfile", "frmFind",
          "frmMood", "frmViewMessages", "frmConnections", "frmRecordMsg", "frmAbout", "frmShowMsg",
          "frmLeaveMsg", "frmCall", "frmAcceptCall", "frmLine", "frmChat", "frmPassword"})
        EXPECT_TRUE(windows.contains(QLatin1String(name))) << name << " was not open";
    // A floor on the controls seen catches a scan that found almost nothing.
    EXPECT_GT(controls, 50);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral("\n")).toStdString();
}

// Both port boxes carry the caption Port, and each must have it as its accessible name.
TEST(Accessibility, TheSettingsPortBoxesAreNamedByTheirCaption) {
    TestClient c(TestIni(FreePort()));
    c.main().ShowSettings();
    QWidget *w = c.main().SettingsWindow();
    for (const char *box : {"txtDirectoryPort", "txtLocalPort"})
        EXPECT_EQ(AccessibleName(w->findChild<QLineEdit *>(QLatin1String(box))), "Port") << box;
}

TEST(Accessibility, TheElapsedTimeOfACallCanBeRead) {
    TestClient c(TestIni(FreePort()));
    // The dialling signal alone opens the call window; its rings label is filled in afterwards,
    // hence the wait before comparing the name with the shown text.
    emit c.program().chat().calls().callDialling(1, "Bob", "127.0.0.2");
    frmCall *call = c.program().chat().windows().CallWindow();
    ASSERT_NE(call, nullptr);
    auto *rings = call->findChild<QLabel *>("lblRings");
    ASSERT_TRUE(WaitUntil([&] { return !rings->text().isEmpty(); }));
    EXPECT_EQ(AccessibleName(rings), rings->text());
    // The colon shows the name carries the time reading, not a fixed caption.
    EXPECT_TRUE(AccessibleName(rings).contains(QLatin1Char(':')));
}

TEST(Accessibility, ThePresenceIconTakesTheFocusAndOpensTheMoodWindowFromTheKeyboard) {
    // A fresh client for each key, so a mood window opened in an earlier round cannot satisfy the
    // wait.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        TestClient c(TestIni(FreePort(), RegisteredUser()));
        c.Start();
        c.g().Me().UserStatus = 2;  // online and answering: the mood may change
        auto *icon = c.main().findChild<QToolButton *>("Image1");
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(AccessibleName(icon).isEmpty());
        // Reached with Tab like every other control.
        c.main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&c.main()));
        QWidget *first = c.main().focusWidget();
        ASSERT_NE(first, nullptr);
        QWidget *w = first;
        // Tab is pressed on whatever holds the focus and the new focus read back, at most twenty
        // times, so the icon must sit in the Tab chain, not merely accept focus.
        for (int k = 0; k < 20 && w != icon; ++k) {
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
        }
        ASSERT_EQ(w, icon) << "Tab never reaches the presence icon";
        QTest::keyClick(icon, key);
        EXPECT_TRUE(WaitUntil([&] {
            frmMood *mood = c.program().friends().MoodWindow();
            return mood && mood->isVisible();
        })) << key;
    }
}

TEST(Accessibility, TheFriendsPopUpOpensFromTheKeyboard) {
    // The one Friend line gives the list a row to make current, so the menu has someone to act on.
    TestClient c(TestIni(FreePort(), RegisteredUser() + "Friend=Bob,8,127.0.0.2,1,today,b@x\r\n"));
    c.Start();
    QTreeView *list = c.main().ListView1();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    // What the menu key sends to the list that has the focus.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4),
                              list->mapToGlobal(QPoint(4, 4)));
    // sendEvent delivers the keyboard-reason context menu event at once, as the menu key would,
    // without moving the mouse.
    QApplication::sendEvent(list, &menuKey);
    EXPECT_TRUE(WaitUntil([&] { return c.main().mnuFriendPopUp()->isVisible(); }));
    // Closed so the pop-up does not stay open once the test is over.
    c.main().mnuFriendPopUp()->close();
}

}  // namespace
}  // namespace quorvex::test
