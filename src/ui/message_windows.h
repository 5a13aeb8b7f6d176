#pragma once
// The windows of message mode: editing the recorded answer (frmRecordMsg), the answer a caller
// sees (frmShowMsg), leaving a message (frmLeaveMsg) and reading the stored ones
// (frmViewMessages).

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorvex {

class Global;
class MessageStore;
class Transport;

class frmRecordMsg : public QDialog {
    Q_OBJECT
public:
    explicit frmRecordMsg(MessageStore &store, QWidget *parent = nullptr);

private:
    MessageStore &m_store;
    QPlainTextEdit *txtMsg;
    QPushButton *cmdOK;
};

class frmShowMsg : public QDialog {
    Q_OBJECT
public:
    // leaveMessage opens the leave-message window for the connection.
    // userIndex is the connection the answer came on; it reads 0 once that has closed.
    frmShowMsg(Transport &transport, int userIndex, const QByteArray &text,
               std::function<void(int userIndex, frmShowMsg *answer)> leaveMessage,
               QWidget *parent = nullptr);
    int UserIndex;

private:
    Transport &m_transport;
    QPlainTextEdit *txtMsg;
};

class frmLeaveMsg : public QDialog {
    Q_OBJECT
public:
    // Closes the answer window it was opened from.
    frmLeaveMsg(Global &global, Transport &transport, int userIndex,
                std::function<void(const QByteArray &)> log, QWidget *answerWindow,
                QWidget *parent = nullptr);
    int UserIndex;

private:
    void OnOK();
    Global &m_g;
    Transport &m_transport;
    std::function<void(const QByteArray &)> m_log;
    QByteArray m_name;
    QPlainTextEdit *txtMsg;
};

class frmViewMessages : public QDialog {
    Q_OBJECT
public:
    frmViewMessages(Global &global, MessageStore &store, QWidget *parent = nullptr);

    void ShowMessage(int n);
    int MsgIndex = 0;

private:
    Global &m_g;
    MessageStore &m_store;
    QLabel *lblFrom;
    QLabel *lblDate;
    QLabel *lblID;
    QLabel *lblIP;
    QLabel *lblNewMsg;
    QPlainTextEdit *txtMsg;
    QPushButton *cmdPrev;
    QPushButton *cmdNext;
    QPushButton *cmdRemove;
    QPushButton *cmdOK;
};

}  // namespace quorvex
