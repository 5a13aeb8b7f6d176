// The Settings window as a user sees it: a real frmSettings offscreen, filled through its
// controls, with the settings file written into a folder of its own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "core/global.h"
#include "core/settings.h"
#include "support/testsupport.h"
#include "ui/frmSettings.h"

using namespace quorvex;
using quorvex::test::FakePrompts;
using quorvex::test::LogCapture;

namespace {

// The restart question is shown only when an edit needs the listen server restarted, such as a new
// local IP.
const QString kRestartQuestion = "Changes require restarting the server?";

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        g.AppDir = dir.path() + '/';
        g.DirectoryServer = "127.0.0.1";
        g.DirectoryPort = 5000;
        g.DSTimeout = 180;
        g.LocalIP = "127.0.0.1";
        g.LocalPort = 5010;
        g.VerifyIP = 1;
        g.AutoScan = 0;
        g.MsgMode = 0;
        g.Me().IPAddress = "127.0.0.1";
        g.Me().Port = 5010;
        g.Me().UserID = "42";
        g.Me().UserName = "Ann";
        // The first callback restarts the server and the second saves. The tests record their
        // names in calls to check which ones ran and in what order. Saving goes through the real
        // Settings, so a file appears in the temporary folder only when the window saves.
        win = std::make_unique<frmSettings>(
            g, prompts,
            [this] {
                // What the main window does: the listen server comes back on the new address.
                calls << "restart";
                g.Me().IPAddress = g.LocalIP;
            },
            [this] {
                calls << "save";
                settings.SaveSettings({});
            });
        win->show();
    }

    template <class W>
    W *Child(const char *name) const {
        W *w = win->findChild<W *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Clearing and then typing key by key takes the same input path a user does, including the
    // Enter and Escape handling the tests use.
    void Type(const char *box, const QString &text) const {
        QLineEdit *e = Child<QLineEdit>(box);
        e->clear();
        QTest::keyClicks(e, text);
    }
    void ClickOK() const { QTest::mouseClick(Child<QPushButton>("cmdOK"), Qt::LeftButton); }
    QByteArray SavedFile() const {
        QFile f(g.AppDir + "Quorvex.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The settings the window edits, to see that a refused or cancelled edit left them alone.
    QList<QByteArray> Values() const {
        return {g.DirectoryServer,
                QByteArray::number(g.DirectoryPort),
                QByteArray::number(g.DSTimeout),
                g.LocalIP,
                QByteArray::number(g.LocalPort),
                QByteArray::number(g.VerifyIP),
                QByteArray::number(g.AutoScan),
                QByteArray::number(g.MsgMode)};
    }

    QTemporaryDir dir;
    Global g;
    LogCapture log;
    Settings settings{g, log.sink()};
    FakePrompts prompts;
    QStringList calls;
    // The window is declared last, so it is destroyed first, before the g, prompts and calls that
    // it and its callbacks use.
    std::unique_ptr<frmSettings> win;
};

TEST_F(SettingsWindow, OpensModelessShowingTheCurrentValues) {
    EXPECT_EQ(win->objectName(), "frmSettings");
    EXPECT_EQ(win->windowTitle(), "Settings");
    EXPECT_FALSE(win->isModal());
    EXPECT_EQ(Child<QLineEdit>("txtDirectoryName")->text(), "127.0.0.1");
    EXPECT_EQ(Child<QLineEdit>("txtDirectoryPort")->text(), "5000");
    EXPECT_EQ(Child<QLineEdit>("txtTimeout")->text(), "180");
    EXPECT_EQ(Child<QLineEdit>("txtLocalIP")->text(), "127.0.0.1");
    EXPECT_EQ(Child<QLineEdit>("txtLocalPort")->text(), "5010");
    EXPECT_TRUE(Child<QCheckBox>("chkVerifyIP")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("chkAutoScan")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("chkMsgMode")->isChecked());
    EXPECT_EQ(Child<QLabel>("lblPort")->text(), "Default Port: 5000");
    EXPECT_EQ(Child<QLabel>("lblLocalPort")->text(), "Default Port: 5010");
}

TEST_F(SettingsWindow, EveryControlCarriesItsCaption) {
    EXPECT_EQ(Child<QCheckBox>("chkVerifyIP")->text(),
              "Get Local IP Address from Quorvex Directory.");
    EXPECT_EQ(Child<QCheckBox>("chkAutoScan")->text(), "Refresh Friends List on startup.");
    EXPECT_EQ(Child<QCheckBox>("chkMsgMode")->text(), "Start in Message Mode.");
    EXPECT_EQ(Child<QPushButton>("cmdOK")->text(), "OK");
    EXPECT_EQ(Child<QPushButton>("cmdCancel")->text(), "Cancel");
    QStringList labels;
    for (const QLabel *l : win->findChildren<QLabel *>()) labels << l->text();
    EXPECT_TRUE(
        labels.contains("Note: This option will help select the correct IP Address if "
                        "your computer has multiple network adapters. (Recommended)"));

    // Each text box is named by its label (what a screen reader announces) inside its frame.
    const struct {
        const char *box;
        QString caption;
        QString frame;
    } boxes[] = {
        {"txtDirectoryName", "Directory Name", "Directory Server Settings"},
        {"txtDirectoryPort", "Port", "Directory Server Settings"},
        {"txtTimeout", "Timeout (in seconds)", "Directory Server Settings"},
        {"txtLocalIP", "Local IP Address", "Local Server Settings"},
        {"txtLocalPort", "Port", "Local Server Settings"},
    };
    for (const auto &b : boxes) {
        QLineEdit *box = Child<QLineEdit>(b.box);
        QLabel *caption = nullptr;
        for (QLabel *l : win->findChildren<QLabel *>())
            if (l->buddy() == box) caption = l;
        ASSERT_NE(caption, nullptr) << b.box;
        EXPECT_EQ(caption->text(), b.caption) << b.box;
        const auto *frame = qobject_cast<QGroupBox *>(caption->parentWidget());
        ASSERT_NE(frame, nullptr) << b.box;
        EXPECT_EQ(frame->title(), b.frame) << b.box;
        EXPECT_TRUE(frame->isAncestorOf(box)) << b.box;
    }
}

TEST_F(SettingsWindow, TabMovesTopToBottom) {
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    Child<QLineEdit>("txtDirectoryName")->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    // Eleven Tabs pass all eleven controls and land back on the first, which proves the order
    // wraps.
    for (int k = 0; k < 11; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order,
              (QStringList{"txtDirectoryName", "txtDirectoryPort", "txtTimeout", "txtLocalIP",
                           "txtLocalPort", "chkVerifyIP", "chkAutoScan", "chkMsgMode", "chkNotify",
                           "cmdOK", "cmdCancel", "txtDirectoryName"}));
}

TEST_F(SettingsWindow, RefusesBadEntriesAndStoresNothing) {
    const struct {
        const char *box;
        QString text;
        QString message;
    } cases[] = {
        {"txtDirectoryName", "   ", "No Directory Name specified.\nDefault: localhost"},
        {"txtDirectoryPort", "abc", "Directory Port invalid or not specified.\nDefault: 5000"},
        {"txtDirectoryPort", "0", "Directory Port invalid or not specified.\nDefault: 5000"},
        {"txtTimeout", "9", "Minimum timeout is 10 seconds."},
        {"txtLocalPort", "", "Local Port invalid or not specified.\nDefault: 5010"},
    };
    const QList<QByteArray> before = Values();
    for (const auto &k : cases) {
        prompts.shown.clear();
        // Another change that would be stored, and would ask for a restart, if OK got through.
        Type("txtLocalIP", "127.0.0.2");
        Child<QCheckBox>("chkMsgMode")->click();
        Type(k.box, k.text);
        ClickOK();
        EXPECT_EQ(prompts.shown, QStringList{k.message}) << k.box << " " << k.text.toStdString();
        EXPECT_TRUE(win->isVisible()) << k.box;
        EXPECT_EQ(Values(), before) << k.box;
        EXPECT_TRUE(calls.isEmpty()) << k.box;
        // Hiding and showing again reloads the boxes from g, as the reopening test shows, so each
        // case starts from the stored values.
        win->hide();
        win->show();
    }
    EXPECT_FALSE(QFile::exists(g.AppDir + "Quorvex.ini"));
}

// Clicking OK and pressing Enter in a box do the same.
TEST_F(SettingsWindow, DirectoryPortAloneSavesWithoutRestarting) {
    const struct {
        const char *what;
        std::function<void()> confirm;
    } ways[] = {
        {"OK", [this] { ClickOK(); }},
        {"Enter",
         [this] { QTest::keyClick(Child<QLineEdit>("txtDirectoryPort"), Qt::Key_Return); }},
    };
    int port = 5000;
    for (const auto &w : ways) {
        win->show();
        calls.clear();
        // The port goes up on each pass, 5001 then 5002, so both passes make a real change to
        // save.
        const QString typed = QString::number(++port);
        Type("txtDirectoryPort", typed);
        w.confirm();
        EXPECT_TRUE(prompts.shown.isEmpty()) << w.what;
        EXPECT_EQ(calls, QStringList{"save"}) << w.what;
        EXPECT_FALSE(win->isVisible()) << w.what;
        EXPECT_EQ(g.DirectoryPort, port) << w.what;
        EXPECT_TRUE(SavedFile().contains("\r\nDirectoryPort=" + typed.toLatin1() + "\r\n"))
            << w.what;
    }
}

TEST_F(SettingsWindow, NewLocalAddressRestartsTheServerThenSaves) {
    Type("txtLocalIP", "127.0.0.2");
    // Only the leading number is taken, so "60 seconds" is stored as 60.
    Type("txtTimeout", "60 seconds");
    Child<QCheckBox>("chkAutoScan")->click();
    ClickOK();
    EXPECT_EQ(prompts.shown, QStringList{kRestartQuestion});
    // The restart runs before the save, so the saved file holds settings the server already runs
    // with.
    EXPECT_EQ(calls, (QStringList{"restart", "save"}));
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(g.LocalIP, "127.0.0.2");
    EXPECT_EQ(g.DSTimeout, 60);
    EXPECT_EQ(g.AutoScan, 1);
    const QByteArray file = SavedFile();
    EXPECT_TRUE(file.contains("\r\nLocalIP=127.0.0.2\r\n")) << file.constData();
    EXPECT_TRUE(file.contains("\r\nDSTimeout=60\r\n")) << file.constData();
    EXPECT_TRUE(file.contains("\r\nAutoScan=1\r\n")) << file.constData();
}

TEST_F(SettingsWindow, CancellingTheRestartKeepsTheWindowOpenAndSavesNothing) {
    // Answering no to the restart keeps the window open and writes no file, but the new values are
    // already in g.
    prompts.answers = {false};
    Type("txtLocalIP", "127.0.0.2");
    ClickOK();
    EXPECT_EQ(prompts.shown, QStringList{kRestartQuestion});
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(g.LocalIP, "127.0.0.2") << "the new values stay in memory";
    EXPECT_FALSE(QFile::exists(g.AppDir + "Quorvex.ini"));
}

TEST_F(SettingsWindow, OKWithNothingChangedJustCloses) {
    // When nothing changed, OK shows no prompt and calls neither callback.
    ClickOK();
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(win->isVisible());
}

TEST_F(SettingsWindow, CancelEscapeAndCloseStoreNothing) {
    const struct {
        const char *what;
        std::function<void()> leave;
    } ways[] = {
        {"Cancel", [this] { QTest::mouseClick(Child<QPushButton>("cmdCancel"), Qt::LeftButton); }},
        {"Escape", [this] { QTest::keyClick(Child<QLineEdit>("txtTimeout"), Qt::Key_Escape); }},
        {"close", [this] { win->close(); }},
    };
    const QList<QByteArray> before = Values();
    for (const auto &w : ways) {
        win->show();
        // Each way out must drop the typed and toggled changes, leaving Values as they were before
        // the window opened.
        Type("txtDirectoryName", "elsewhere.example.org");
        Type("txtLocalIP", "127.0.0.2");
        Child<QCheckBox>("chkMsgMode")->click();
        w.leave();
        EXPECT_FALSE(win->isVisible()) << w.what;
        EXPECT_EQ(Values(), before) << w.what;
        EXPECT_TRUE(prompts.shown.isEmpty()) << w.what;
        EXPECT_TRUE(calls.isEmpty()) << w.what;
    }
}

TEST_F(SettingsWindow, ReopeningShowsTheValuesAsTheyAreNow) {
    // The typed 99 is discarded by Cancel. Showing the window again loads the current values from
    // g, including ones changed while it was hidden.
    Type("txtTimeout", "99");  // typed, then cancelled
    Child<QPushButton>("cmdCancel")->click();
    g.DirectoryServer = "dir.example.org";
    g.MsgMode = 1;
    win->show();
    EXPECT_EQ(Child<QLineEdit>("txtTimeout")->text(), "180");
    EXPECT_EQ(Child<QLineEdit>("txtDirectoryName")->text(), "dir.example.org");
    EXPECT_TRUE(Child<QCheckBox>("chkMsgMode")->isChecked());
}

}  // namespace
