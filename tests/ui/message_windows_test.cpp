/*
 * These tests drive the message viewer, the record-message window and the about box offscreen, on
 * a real Global, Transport and MessageStore. Messages are stored through the store and then paged,
 * read and removed through the viewer's buttons, with the results checked in Global's counters.
 * The record window's text ends up in g.MsgText.
 */
#include "ui/message_windows.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/global.h"
#include "core/transport.h"
#include "messages/message_store.h"
#include "support/testsupport.h"
#include "ui/frmAbout.h"

using namespace quorvex;

namespace {

struct ViewerFixture : ::testing::Test {
    Global g;
    Transport transport{g};
    // The members are built in declaration order, so the transport and the store, which both take
    // g, must come after it.
    MessageStore store{g, transport, nullptr};

    // Message k comes from "Senderk" at 10.0.0.k with the body "body k". The tests below read
    // these parts back through lblFrom, lblIP and txtMsg.
    void Store(int n) {
        for (int k = 1; k <= n; ++k)
            store.StoreTextMessage("Sender" + QByteArray::number(k) + ",1" + QByteArray::number(k) +
                                       ",body " + QByteArray::number(k),
                                   "10.0.0." + QByteArray::number(k));
    }
    template <class T>
    static T *Child(QWidget *w, const char *name) {
        T *c = w->findChild<T *>(QLatin1String(name));
        // A missing child is reported by its name instead of failing later on a null pointer.
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(ViewerFixture, PagesThroughMessages) {
    Store(3);
    auto *viewer = new frmViewMessages(g, store);
    EXPECT_EQ(viewer->windowTitle(), "Message # 1 of 3");
    EXPECT_FALSE(Child<QPushButton>(viewer, "cmdPrev")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(viewer, "cmdNext")->isEnabled());
    EXPECT_EQ(Child<QLabel>(viewer, "lblFrom")->text(), "Sender1");
    EXPECT_EQ(Child<QLabel>(viewer, "lblIP")->text(), "10.0.0.1");
    EXPECT_FALSE(Child<QLabel>(viewer, "lblNewMsg")->isHidden());
    // Opening the viewer on message 1 marks it read, so two of the three remain unread.
    EXPECT_EQ(g.UnreadCount, 2);

    Child<QPushButton>(viewer, "cmdNext")->click();
    EXPECT_EQ(viewer->windowTitle(), "Message # 2 of 3");
    EXPECT_EQ(Child<QPlainTextEdit>(viewer, "txtMsg")->toPlainText(), "body 2");
    Child<QPushButton>(viewer, "cmdPrev")->click();
    EXPECT_EQ(viewer->windowTitle(), "Message # 1 of 3");
    EXPECT_TRUE(Child<QLabel>(viewer, "lblNewMsg")->isHidden()) << "seen already";
    delete viewer;
}

TEST_F(ViewerFixture, RemovingTheLastAndTheOnlyMessage) {
    Store(3);
    auto *viewer = new frmViewMessages(g, store);
    auto *next = Child<QPushButton>(viewer, "cmdNext");
    auto *remove = Child<QPushButton>(viewer, "cmdRemove");
    next->click();
    next->click();
    remove->click();
    // Removing the last message moves the view back to the new last one, and Next is disabled.
    EXPECT_EQ(viewer->windowTitle(), "Message # 2 of 2");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(g.MessageCount(), 2);
    remove->click();
    remove->click();
    EXPECT_EQ(viewer->windowTitle(), "No Messages");
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(Child<QPlainTextEdit>(viewer, "txtMsg")->isEnabled());
    EXPECT_EQ(g.MessageCount(), 0);
    delete viewer;
}

TEST_F(ViewerFixture, RecordWindowOffersProposalAndSavesEdit) {
    QTemporaryDir dir;
    g.AppDir = dir.path() + "/";
    g.Me().UserName = "Ann";
    auto *w = new frmRecordMsg(store);
    EXPECT_EQ(w->windowTitle(), "Leave a Message for Incomming Callers");
    auto *box = Child<QPlainTextEdit>(w, "txtMsg");
    EXPECT_EQ(box->toPlainText(), "Ann is not currently accepting calls.");
    box->setPlainText("Away\nback at six");
    Child<QPushButton>(w, "cmdOK")->click();
    // The line break typed in the box is stored as CRLF.
    EXPECT_EQ(g.MsgText, "Away\r\nback at six");
    delete w;
}

TEST(AboutBox, ShowsTitleAndVersion) {
    frmAbout about;
    EXPECT_EQ(about.windowTitle(), "About Quorvex");
    auto *title = about.findChild<QLabel *>("lblTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Quorvex Version 0.3");
}

}  // namespace
