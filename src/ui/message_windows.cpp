/*
 * Four message windows, each of which deletes itself when closed. frmRecordMsg edits the answering
 * text kept in the MessageStore. frmShowMsg shows a peer's recorded message for one connection
 * slot and offers to leave a reply or hang up; frmLeaveMsg takes the reply and sends it on that
 * slot. Both windows watch Transport::slotClosed and set their UserIndex to 0 when their slot
 * closes, which stops their actions from reaching a reused slot. frmViewMessages pages through the
 * messages stored in Global by a 1-based index, where 0 means there are none.
 */
#include "ui/message_windows.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/global.h"
#include "core/transport.h"
#include "messages/left_message.h"
#include "messages/message_store.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Named;

namespace {

// Tab moves focus out of the box instead of inserting a tab character, so keyboard users can reach
// the buttons.
QPlainTextEdit *TextBox(const char *name) {
    auto *box = Named(new QPlainTextEdit, name);
    box->setAccessibleName(QLatin1String(name));
    box->setTabChangesFocus(true);
    return box;
}

// The leading stretch pushes the buttons to the right edge, in the order given.
QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons) {
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *b : buttons) row->addWidget(b);
    return row;
}

}  // namespace

// ---- frmRecordMsg --------------------------------------------------------------------------

frmRecordMsg::frmRecordMsg(MessageStore &store, QWidget *parent) : QDialog(parent), m_store(store) {
    setObjectName(QStringLiteral("frmRecordMsg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Leave a Message for Incomming Callers"));
    txtMsg = TextBox("txtMsg");
    // The stored text is converted by ShownText for editing; OK converts it back with WireText.
    txtMsg->setPlainText(ShownText(store.TextForEditing()));
    cmdOK = Named(new QPushButton(QStringLiteral("OK")), "cmdOK");
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // The box hands back LF line ends; the file and the wire keep CR LF.
        const QByteArray text = WireText(txtMsg->toPlainText());
        m_store.SetRecordedText(text);
        close();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtMsg);
    layout->addLayout(ButtonRow({cmdOK}));
    resize(400, 220);
}

// ---- frmShowMsg ----------------------------------------------------------------------------

frmShowMsg::frmShowMsg(Transport &transport, int userIndex, const QByteArray &text,
                       std::function<void(int, frmShowMsg *)> leaveMessage, QWidget *parent)
    : QDialog(parent), UserIndex(userIndex), m_transport(transport) {
    setObjectName(QStringLiteral("frmShowMsg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Recorded Message"));
    txtMsg = TextBox("txtMsg");
    txtMsg->setReadOnly(true);
    txtMsg->setPlainText(ui::ShownPeerText(text));
    auto *Label1 =
        Named(new QLabel(QStringLiteral("Would you like to leave a message?")), "Label1");
    auto *cmdYes = Named(new QPushButton(QStringLiteral("&Yes")), "cmdYes");
    auto *cmdNo = Named(new QPushButton(QStringLiteral("&No")), "cmdNo");
    cmdYes->setDefault(true);
    connect(cmdYes, &QPushButton::clicked, this, [this, leaveMessage] {
        // A UserIndex of 0 means the slot has closed, and Yes then does nothing; the callback also
        // receives this window.
        if (UserIndex > 0) leaveMessage(UserIndex, this);
    });
    connect(cmdNo, &QPushButton::clicked, this, [this] {
        // The index is read before close, because close starts this window's deletion.
        const int index = UserIndex;
        close();
        // The line is hung up only if the slot was still this window's.
        if (index > 0) m_transport.CloseLine(index, false);
    });
    // Once the answering side has hung up, the slot may carry another connection (a directory
    // request, another call): this window must never act on it.
    connect(&transport, &Transport::slotClosed, this, [this, cmdYes](int index) {
        if (index != UserIndex) return;
        // Zeroing makes both buttons act on nothing; focus moves to No because Yes is now
        // disabled.
        UserIndex = 0;
        cmdYes->setEnabled(false);
        // cmdNo is looked up by its object name because this lambda does not capture it.
        if (QWidget *no = findChild<QPushButton *>(QStringLiteral("cmdNo"))) no->setFocus();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtMsg);
    layout->addWidget(Label1);
    layout->addLayout(ButtonRow({cmdYes, cmdNo}));
    resize(380, 220);
}

// ---- frmLeaveMsg ---------------------------------------------------------------------------

frmLeaveMsg::frmLeaveMsg(Global &global, Transport &transport, int userIndex,
                         std::function<void(const QByteArray &)> log, QWidget *answerWindow,
                         QWidget *parent)
    : QDialog(parent),
      UserIndex(userIndex),
      m_g(global),
      m_transport(transport),
      m_log(std::move(log)) {
    setObjectName(QStringLiteral("frmLeaveMsg"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The answering window closes first, so only one window stays open for this slot.
    if (answerWindow) answerWindow->close();
    const QByteArray name =
        (userIndex >= 0 && userIndex <= kMaxSlots) ? m_g.Connections[userIndex].UserName : "";
    setWindowTitle(QStringLiteral("Leave a Message for ") + QString::fromLatin1(name));
    txtMsg = TextBox("txtMsg");
    auto *cmdOK = Named(new QPushButton(QStringLiteral("OK")), "cmdOK");
    connect(cmdOK, &QPushButton::clicked, this, &frmLeaveMsg::OnOK);
    // The name is kept from opening time, so the reply is labelled even if the slot's entry
    // changes later.
    m_name = name;
    // The message goes only on the connection this window was opened for.
    connect(&transport, &Transport::slotClosed, this, [this](int index) {
        if (index == UserIndex) UserIndex = 0;
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtMsg);
    layout->addLayout(ButtonRow({cmdOK}));
    resize(400, 220);
}

void frmLeaveMsg::OnOK() {
    // PrepareLeftMessage builds both the log line and the packet. The log line is always passed to
    // m_log, but an empty packet sends nothing.
    LeftMessage m = PrepareLeftMessage(m_g, UserIndex, m_name, txtMsg->toPlainText());
    if (m_log) m_log(m.logLine);
    if (!m.packet.isEmpty()) m_transport.SendMsg(UserIndex, std::move(m.packet));
    close();
}

// ---- frmViewMessages -----------------------------------------------------------------------

frmViewMessages::frmViewMessages(Global &global, MessageStore &store, QWidget *parent)
    : QDialog(parent), m_g(global), m_store(store) {
    setObjectName(QStringLiteral("frmViewMessages"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Message"));
    lblFrom = Named(new QLabel, "lblFrom");
    lblDate = Named(new QLabel, "lblDate");
    lblID = Named(new QLabel, "lblID");
    lblIP = Named(new QLabel, "lblIP");
    lblNewMsg = Named(new QLabel(QStringLiteral(" New Message ")), "lblNewMsg");
    // This badge is shown only when MarkShown reports the displayed message as new.
    lblNewMsg->setStyleSheet(QStringLiteral("QLabel { background: #ffff80; font-weight: bold; }"));
    txtMsg = TextBox("txtMsg");
    txtMsg->setReadOnly(true);
    cmdPrev = Named(new QPushButton(QStringLiteral("< &Prev")), "cmdPrev");
    cmdNext = Named(new QPushButton(QStringLiteral("&Next >")), "cmdNext");
    cmdRemove = Named(new QPushButton(QStringLiteral("&Remove")), "cmdRemove");
    cmdOK = Named(new QPushButton(QStringLiteral("OK")), "cmdOK");
    cmdOK->setDefault(true);

    auto *fields = new QFormLayout;
    fields->addRow(Named(new QLabel(QStringLiteral("From:")), "Label1"), lblFrom);
    fields->addRow(Named(new QLabel(QStringLiteral("Date:")), "Label2"), lblDate);
    fields->addRow(Named(new QLabel(QStringLiteral("ID #")), "Label3"), lblID);
    fields->addRow(Named(new QLabel(QStringLiteral("IP Address:")), "Label4"), lblIP);
    auto *head = new QHBoxLayout;
    head->addLayout(fields, 1);
    head->addWidget(lblNewMsg, 0, Qt::AlignTop);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdPrev);
    buttons->addWidget(cmdNext);
    buttons->addStretch();
    buttons->addWidget(cmdRemove);
    buttons->addWidget(cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(txtMsg);
    layout->addLayout(buttons);

    connect(cmdNext, &QPushButton::clicked, this, [this] {
        // Next stops at MessageCount: with 3 messages, an index of 3 stays 3.
        if (MsgIndex + 1 <= m_g.MessageCount()) ShowMessage(++MsgIndex);
    });
    connect(cmdPrev, &QPushButton::clicked, this, [this] {
        // Prev stops at 1, so the index reaches 0 only when the list is empty.
        if (MsgIndex - 1 > 0) ShowMessage(--MsgIndex);
    });
    connect(cmdRemove, &QPushButton::clicked, this, [this] {
        m_store.RemoveMessage(MsgIndex);
        // Removing the last message steps back one. With 3 messages at index 3, removal leaves 2
        // and shows #2; removing the only message gives 0 and shows "No Messages".
        if (MsgIndex > m_g.MessageCount()) MsgIndex = m_g.MessageCount();
        ShowMessage(MsgIndex);
    });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::close);

    // The index is 1-based: 1 is the first stored message and 0 means none.
    MsgIndex = m_g.MessageCount() > 0 ? 1 : 0;
    ShowMessage(MsgIndex);
    resize(420, 300);
}

void frmViewMessages::ShowMessage(int n) {
    const int count = m_g.MessageCount();
    // The clamp keeps at(n - 1) in range if the list has shrunk since the index was chosen.
    if (n > count) n = count;
    if (n > 0) {
        const MessageRecord &m = m_g.Messages.at(n - 1);
        const QLocale locale = QLocale::system();
        lblFrom->setText(QString::fromLatin1(m.MsgFrom));
        lblDate->setText(locale.toString(m.Arrived.date(), QLocale::ShortFormat) +
                         QStringLiteral(" @ ") +
                         locale.toString(m.Arrived.time(), QLocale::ShortFormat));
        lblID->setText(QString::fromLatin1(m.MsgUserID));
        lblIP->setText(QString::fromLatin1(m.MsgIP));
        txtMsg->setEnabled(true);
        txtMsg->setPlainText(ui::ShownPeerText(m.MsgBody));
        setWindowTitle(QStringLiteral("Message # %1 of %2").arg(n).arg(count));
        cmdRemove->setEnabled(true);
    } else {
        txtMsg->setEnabled(false);
        txtMsg->clear();
        for (QLabel *l : {lblFrom, lblDate, lblID, lblIP}) l->clear();
        setWindowTitle(QStringLiteral("No Messages"));
        cmdRemove->setEnabled(false);
    }
    cmdPrev->setEnabled(n > 1);
    // Next is off at the last message, and also with no messages, when n and count are both 0.
    cmdNext->setEnabled(n != count);
    // MarkShown is called for every display, including n of 0, and its result alone decides the
    // badge.
    lblNewMsg->setVisible(m_store.MarkShown(n));
}

}  // namespace quorvex
