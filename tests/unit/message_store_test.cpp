/*
 * Tests MessageStore, which keeps the own away answer in QuorvexMsg.txt under g.AppDir and keeps
 * the text messages others leave in g.Messages. LoadMessage and SetRecordedText read and write the
 * answer, and AnswerText and AnswerBody build what callers are told. StoreTextMessage parses and
 * files incoming messages under a count limit and a byte limit. MarkShown, RemoveMessage and
 * CounterColour track unread messages, and the store logs through the sink it was given, which the
 * fixture captures.
 */
#include "messages/message_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "core/global.h"
#include "core/transport.h"
#include "support/testsupport.h"

using namespace quorvex;

namespace {

struct MessageFixture : ::testing::Test {
    QTemporaryDir dir;
    Global g;
    Transport transport{g};
    test::LogCapture log;
    // Declared after g, transport and log, which it uses, because members are built in declaration
    // order.
    MessageStore store{g, transport, log.sink()};

    // AppDir is set after the store is built. The store reads it each time it builds the file
    // path, which the unwritable-folder test relies on.
    void SetUp() override { g.AppDir = dir.path() + "/"; }
    QByteArray FileText() {
        QFile f(store.FilePath());
        // Returns a marker that no real file text matches when the file cannot be opened.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void WriteFile(const QByteArray &text) {
        QFile f(store.FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_F(MessageFixture, LoadsLinesWithCrLfAndSavesOnlyChanges) {
    WriteFile("a\nb");
    store.LoadMessage();
    // After loading, every line ends in CRLF, the last one included.
    EXPECT_EQ(g.MsgText, "a\r\nb\r\n");
    // The log text is matched exactly as the store writes it.
    EXPECT_TRUE(log.contains("Messgage file loaded."));

    QFile::remove(store.FilePath());
    // The text equals the loaded text, so nothing is written and the removed file stays missing.
    store.SetRecordedText("a\r\nb\r\n");  // unchanged: nothing written
    EXPECT_EQ(FileText(), "<missing>");
    store.SetRecordedText("Back at six, sorry");
    // The saved text gets a closing CRLF.
    EXPECT_EQ(FileText(), "Back at six, sorry\r\n");
    store.LoadMessage();
    EXPECT_EQ(g.MsgText, "Back at six, sorry\r\n");
}

TEST_F(MessageFixture, MissingFileUsesDefaultSentences) {
    store.LoadMessage();
    EXPECT_TRUE(log.contains("Message file not found. Using default message."));
    EXPECT_TRUE(g.MsgText.isEmpty());
    struct Case {
        QByteArray name, ip, answer;
    };
    for (const Case &c : {Case{"Ann", "1.2.3.4", "Ann is not accepting calls currently."},
                          Case{"", "1.2.3.4", "1.2.3.4 is not accepting calls currently."},
                          Case{"", "", "??? is not accepting calls currently."}}) {
        g.Me().UserName = c.name;
        g.Me().IPAddress = c.ip;
        EXPECT_EQ(store.AnswerText(), c.answer);
    }
    g.Me().UserName = "Ann";
    // The editing default words the sentence differently from the answer.
    EXPECT_EQ(store.TextForEditing(), "Ann is not currently accepting calls.");
}

TEST_F(MessageFixture, AnswerBodyCarriesIdentityCommaNulText) {
    ConnectionRecord &me = g.Me();
    me.UserID = "1042";
    me.UserName = "Ann";
    me.UserStatus = 4;
    me.Mood = 9;
    g.MsgText = "Out, back soon\r\n";
    // "1042,Ann,4,9," is 13 bytes, the NUL makes 14, and the 16-byte text makes 30, hence the
    // explicit length.
    EXPECT_EQ(store.AnswerBody(), QByteArray("1042,Ann,4,9,\0Out, back soon\r\n", 30));
}

TEST_F(MessageFixture, UnwritableFileIsLoggedAndTextKept) {
    // The folder does not exist, so the save fails.
    g.AppDir = dir.path() + "/no-such-folder/";
    store.SetRecordedText("still here");
    EXPECT_EQ(g.MsgText, "still here");
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.last().startsWith("Unable to save the message file"));
}

TEST_F(MessageFixture, StoresTextWithCommasAndRefusesOneWithoutSender) {
    // Only the first two commas split off the sender and the id; the body keeps its own commas and
    // line breaks.
    EXPECT_TRUE(store.StoreTextMessage("Bob,77,see you, tomorrow\r\nbye", "10.0.0.9"));
    ASSERT_EQ(g.MessageCount(), 1);
    const MessageRecord &m = g.Messages[0];
    EXPECT_EQ(m.MsgFrom, "Bob");
    EXPECT_EQ(m.MsgUserID, "77");
    EXPECT_EQ(m.MsgBody, "see you, tomorrow\r\nbye");
    EXPECT_EQ(m.MsgIP, "10.0.0.9");
    EXPECT_TRUE(m.bNewMsg);
    EXPECT_EQ(g.UnreadCount, 1);

    // Text with fewer than two commas, or empty text, is refused and nothing is stored.
    EXPECT_FALSE(store.StoreTextMessage("Bob only one comma", "10.0.0.9"));
    EXPECT_FALSE(store.StoreTextMessage("", "10.0.0.9"));
    EXPECT_EQ(g.MessageCount(), 1);
}

TEST_F(MessageFixture, KeepsAHundredMessagesAndColoursTheCounter) {
    // Grey while there are no messages.
    EXPECT_EQ(store.CounterColour(), QColor(0xE0, 0xE0, 0xE0));
    for (int k = 1; k <= 100; ++k)
        ASSERT_TRUE(store.StoreTextMessage("U,1," + QByteArray::number(k), "1.1.1.1"));
    EXPECT_EQ(g.MessageCount(), 100);
    // Messages are kept in arrival order.
    EXPECT_EQ(g.Messages.last().MsgBody, "100");
    // The 101st is refused and said so; the store stays as it was.
    EXPECT_FALSE(store.StoreTextMessage("U,1,101", "1.1.1.1"));
    EXPECT_EQ(g.MessageCount(), 100);
    // A refused message leaves the unread count unchanged.
    EXPECT_EQ(g.UnreadCount, 100);
    EXPECT_EQ(log.lines.last(), "Text Message from U <1.1.1.1> refused: the message box is full.");
    // Red with a hundred unread; once all are shown, pale orange.
    EXPECT_EQ(store.CounterColour(), QColor(0xFF, 0, 0));
    // MarkShown counts from 1.
    for (int k = 1; k <= 100; ++k) store.MarkShown(k);
    EXPECT_EQ(g.UnreadCount, 0);
    EXPECT_EQ(store.CounterColour(), QColor(0xFF, 0xE0, 0xC0));
    EXPECT_FALSE(store.MarkShown(1));  // shown once is no longer new
    // Removal counts from 1 too: removing 1 drops the oldest, so body "2" comes first.
    store.RemoveMessage(1);
    EXPECT_EQ(g.Messages.first().MsgBody, "2");
}

TEST_F(MessageFixture, LongFieldsAreCutAndTheTotalIsBounded) {
    const QByteArray body(kMaxShownText + 5000, 'b');
    ASSERT_TRUE(
        store.StoreTextMessage(QByteArray(kMaxNameLength + 1, 'n') + ",7," + body, "1.1.1.1"));
    const MessageRecord &m = g.Messages.last();
    // Cut text keeps kMaxShownText bytes and says how many were dropped; names are cut the same
    // way at kMaxNameLength.
    EXPECT_EQ(m.MsgBody, QByteArray(kMaxShownText, 'b') + "... (5000 more characters not shown)");
    EXPECT_EQ(m.MsgFrom, QByteArray(kMaxNameLength, 'n') + "... (1 more characters not shown)");
    // Long messages fill the store by size long before the count runs out.
    while (store.StoreTextMessage("Eve,9," + body, "1.1.1.1")) {
    }
    // The byte limit stops this loop before the count limit: what is stored fits, but one more
    // full-length body would not.
    EXPECT_LT(g.MessageCount(), MessageStore::kMaxMessages);
    EXPECT_LE(store.StoredBytes(), MessageStore::kMaxStoredBytes);
    EXPECT_GT(store.StoredBytes() + kMaxShownText, MessageStore::kMaxStoredBytes);
    EXPECT_EQ(log.lines.last(),
              "Text Message from Eve <1.1.1.1> refused: the message box is full.");
    // A removal makes room again.
    store.RemoveMessage(1);
    EXPECT_TRUE(store.StoreTextMessage("Eve,9,short", "1.1.1.1"));
}

TEST_F(MessageFixture, TheAnswerSaysSoWhileTheStoreIsFull) {
    g.MsgText = "Away\r\n";
    // Before the store is full, the answer ends with the NUL and the text alone.
    EXPECT_TRUE(store.AnswerBody().endsWith(QByteArray(1, '\0') + "Away\r\n"));
    for (int k = 1; k <= MessageStore::kMaxMessages; ++k)
        ASSERT_TRUE(store.StoreTextMessage("U,1,x", "1.1.1.1"));
    EXPECT_TRUE(store.Full());
    EXPECT_TRUE(
        store.AnswerBody().endsWith(QByteArray(1, '\0') + "Away\r\n" + MessageStore::kFullNote));
    EXPECT_EQ(MessageStore::kFullNote,
              "\r\n(The message box is full. Messages cannot be left now.)");
}

TEST_F(MessageFixture, ASaveThatFailsMidWriteKeepsTheOldFile) {
    WriteFile("Old answer\r\n");
    // A file size limit far below the new text: the write fails part way, as on a full disk.
    struct rlimit saved {};
    // Keeps the current limit so it can be restored right after the save.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit tight = saved;
    tight.rlim_cur = 64;
    // SIGXFSZ is ignored so that going over the limit makes the write fail instead of ending the
    // test process.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    // A 64-byte limit leaves the old file standing but stops the 1000-byte text part way.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    store.SetRecordedText(QByteArray(1000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    // The old answer survives untouched.
    EXPECT_EQ(FileText(), "Old answer\r\n");
    EXPECT_EQ(g.MsgText, QByteArray(1000, 'n')) << "the new text stays in use for this run";
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.last().startsWith("Unable to save the message file"));
    // Only the message file is left in the folder, so the failed save left no partial file beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"QuorvexMsg.txt"});
}

}  // namespace
