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

#include "core/prompts.h"

namespace quorvex::test {

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
inline bool WaitUntil(const std::function<bool()> &pred, int timeoutMs = 5000) {
    return QTest::qWaitFor(pred, timeoutMs);
}

// Answers every prompt at once and remembers what was asked.
class FakePrompts : public Prompts {
public:
    QStringList shown;             // every text shown, in order
    std::deque<bool> answers;      // answers for Question/OkCancel, front first; default yes
    QString fileAnswer;            // answer for the file dialogs

    void Information(const QString &text, Icon) override { shown << text; }
    QStringList questionTitles;    // the title of every Question, in order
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
