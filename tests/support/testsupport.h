#pragma once
// Helpers shared by the tests: waiting on the event loop, a prompts fake, log capture.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <deque>
#include <functional>
#include <vector>

#include "core/notifier.h"
#include "core/prompts.h"

namespace quorvex::test {

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
inline bool WaitUntil(const std::function<bool()> &pred, int timeoutMs = 5000) {
    return QTest::qWaitFor(pred, timeoutMs);
}

// Answers every prompt at once and remembers what was asked.
class FakePrompts : public Prompts {
public:
    QStringList shown;         // every text shown, in order
    std::deque<bool> answers;  // answers for Question/OkCancel, front first; default yes
    QString fileAnswer;        // answer for the file dialogs

    void Information(const QString &text, Icon) override { shown << text; }
    QStringList questionTitles;  // the title of every Question, in order
    bool Question(const QString &text, const QString &title, bool) override {
        questionTitles << title;
        return Answer(text);
    }
    bool OkCancel(const QString &text) override { return Answer(text); }
    QString OpenFile(const QString &title, const QString &) override {
        shown << title;
        return fileAnswer;
    }
    QString SaveFile(const QString &title, const QString &, const QString &) override {
        shown << title;
        return fileAnswer;
    }

private:
    bool Answer(const QString &text) {
        shown << text;
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Records every notification with its click action, so a test can click it.
class FakeNotifier : public Notifier {
public:
    struct Shown {
        QString kind;  // "call", "message", "chat", "file offered", "file received"
        QString name;  // the caller, sender or file
        QString text;  // chat text, or the file of an offer
        Activate click;
    };
    std::vector<Shown> shown;

    void IncomingCall(const QString &caller, Activate onClick) override {
        shown.push_back({QStringLiteral("call"), caller, {}, std::move(onClick)});
    }
    void MessageLeft(const QString &sender, Activate onClick) override {
        shown.push_back({QStringLiteral("message"), sender, {}, std::move(onClick)});
    }
    void ChatText(const QString &sender, const QString &text, Activate onClick) override {
        shown.push_back({QStringLiteral("chat"), sender, text, std::move(onClick)});
    }
    void FileOffered(const QString &sender, const QString &fileName, Activate onClick) override {
        shown.push_back({QStringLiteral("file offered"), sender, fileName, std::move(onClick)});
    }
    void FileReceived(const QString &fileName, Activate onClick) override {
        shown.push_back({QStringLiteral("file received"), fileName, {}, std::move(onClick)});
    }
    int count(const QString &kind) const {
        int n = 0;
        for (const Shown &s : shown) n += s.kind == kind;
        return n;
    }
};

// Collects log lines.
struct LogCapture {
    QList<QByteArray> lines;
    std::function<void(const QByteArray &)> sink() {
        return [this](const QByteArray &l) { lines.append(l); };
    }
    bool contains(const QByteArray &line) const { return lines.contains(line); }
    int count(const QByteArray &line) const { return static_cast<int>(lines.count(line)); }
    void clear() { lines.clear(); }
};

}  // namespace quorvex::test
