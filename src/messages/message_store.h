#pragma once
// Message mode: the recorded answer text with its file, and the messages callers leave.

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QString>
#include <functional>

#include "core/global.h"

namespace quorvex {

class Transport;

class MessageStore : public QObject {
    Q_OBJECT
public:
    using LogFn = std::function<void(const QByteArray &)>;

    // What callers can make us hold: at most this many messages, and this much text in all.
    // A message's text is cut to kMaxShownText when it arrives, its sender's name and ID to
    // kMaxNameLength.
    static constexpr int kMaxMessages = 100;
    static constexpr qsizetype kMaxStoredBytes = 2 * 1024 * 1024;
    // Added to the recorded answer while no message can be left.
    static inline const QByteArray kFullNote =
        "\r\n(The message box is full. Messages cannot be left now.)";

    MessageStore(Global &global, Transport &transport, LogFn log, QObject *parent = nullptr)
        : QObject(parent), m_g(global), m_transport(transport), m_log(std::move(log)) {}

    QString FilePath() const;

    // Reads QuorvexMsg.txt into MsgText, every line followed by CR LF.
    void LoadMessage();
    // Changes the recorded text; the file is rewritten only when the text differs. A file that
    // cannot be written is logged and the new text stays in use for this run.
    void SetRecordedText(const QByteArray &text);
    // The text offered for editing: the recorded text, or a proposal when there is none.
    QByteArray TextForEditing() const;
    // The text a caller gets: the recorded text, or a sentence with the own name.
    QByteArray AnswerText() const;
    // The body of the "M" answer, after its code: own identity block, ",", NUL, the text.
    QByteArray AnswerBody() const;

    // Answers a caller accepted while message mode is on with the recorded text.
    void SendMessageBack(int index);
    // A "T" arrived on a connection: store it, say so, and end the connection.
    void ReceiveTextMessage(int index, const QByteArray &data);

    // Stores a "T" message: sender name, ",", sender ID, ",", the text (which may hold more
    // commas). Returns false, logging why, when the two separating commas are missing or the
    // store is full.
    bool StoreTextMessage(const QByteArray &data, const QByteArray &remoteIP);
    // Whether another message may still be stored.
    bool Full() const;
    // The text of every stored message together.
    qsizetype StoredBytes() const;
    // Removes message n (1-based); later ones move down.
    void RemoveMessage(int n);
    // Marks message n as shown; returns whether it was new until now.
    bool MarkShown(int n);

    // The counter's background: grey with no messages, red while any is new, else orange.
    QColor CounterColour() const;

signals:
    // The count or the new-message state changed: the counter is drawn again.
    void messagesChanged();
    // A caller left a message (ReceiveTextMessage stored it); the name is the sender's own.
    void messageLeft(const QByteArray &senderName);

private:
    void Log(const QByteArray &line) {
        if (m_log) m_log(line);
    }
    Global &m_g;
    Transport &m_transport;
    LogFn m_log;
};

}  // namespace quorvex
