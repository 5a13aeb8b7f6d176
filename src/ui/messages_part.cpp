/*
 * Wires message mode into one main window and opens its side windows. The store's change signal
 * repaints the message counter. Recorded answers from the call service open an answer window. The
 * menu items and a click on the counter reach the Show methods. Each Show method keeps at most one
 * window of its kind and reuses it while its QPointer is still set; the pointer goes null once Qt
 * deletes the window. The destructor deletes those windows before the store and the connections
 * model go away.
 */
#include "ui/messages_part.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include "chat/call_service.h"
#include "client/client.h"
#include "core/connections_model.h"
#include "core/transport.h"
#include "messages/message_store.h"
#include "ui/frmAbout.h"
#include "ui/frmConnections.h"
#include "ui/frmMain.h"
#include "ui/message_windows.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Raise;

namespace {

// A click on the message counter opens the viewer when there is something to read.
class CounterClick : public QObject {
public:
    CounterClick(MessagesPart &part, Global &g, QObject *parent)
        : QObject(parent), m_part(part), m_g(g) {}
    // A left-button release is swallowed even when there are no messages, so a click on an empty
    // counter does nothing; every other event goes on to the label.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (m_g.MessageCount() > 0) m_part.ShowViewer();
            return true;
        }
        return false;
    }

private:
    MessagesPart &m_part;
    Global &m_g;
};

}  // namespace

MessagesPart::MessagesPart(Client &client, frmMain &main)
    : m_client(client),
      m_main(main),
      m_store(client.messages()),
      m_connections(std::make_unique<ConnectionsModel>(client.global(), client.transport())) {
    // The main window is the context object, so this connection ends when that window is
    // destroyed.
    QObject::connect(&m_store, &MessageStore::messagesChanged, &main, [this] { UpdateMessages(); });
    // The answer of a user in message mode, on a call we made.
    QObject::connect(
        &client.calls(), &CallService::recordedAnswerArrived, &main,
        [this](int index, const QByteArray &text) { ShowRecordedMessage(index, text); });

    QLabel *counter = main.MessageCounter();
    counter->setAutoFillBackground(true);
    counter->setAlignment(Qt::AlignCenter);
    counter->setToolTip(QStringLiteral("Messages left by callers; click to read them"));
    // The filter is parented to the counter label and is deleted along with it.
    counter->installEventFilter(new CounterClick(*this, client.global(), counter));
    const frmMain::MenuItems &items = main.Items();
    QObject::connect(items.Messages, &QAction::triggered, &main, [this] { ShowViewer(); });
    QObject::connect(items.Connections, &QAction::triggered, &main, [this] { ShowConnections(); });
    QObject::connect(items.EditMessage, &QAction::triggered, &main, [this] { ShowRecordWindow(); });
    QObject::connect(items.About, &QAction::triggered, &main, [this] { ShowAbout(); });
    // Paints the counter once at start-up, before any messagesChanged arrives.
    UpdateMessages();
}

MessagesPart::~MessagesPart() {
    // The windows work on the store and the model; they go first.
    delete m_viewer.data();
    delete m_record.data();
    delete m_answer.data();
    delete m_about.data();
    delete m_connectionsWindow;
}

frmShowMsg *MessagesPart::AnswerWindow() const { return m_answer.data(); }

void MessagesPart::UpdateMessages() {
    QLabel *counter = m_main.MessageCounter();
    QPalette palette = counter->palette();
    palette.setColor(QPalette::Window, m_store.CounterColour());
    palette.setColor(QPalette::WindowText, Qt::black);
    counter->setPalette(palette);
    counter->setText(QString::number(m_client.global().MessageCount()));
    // With 3 stored messages and 1 unread, a screen reader hears "3 messages, 1 new".
    counter->setAccessibleName(QStringLiteral("%1 messages, %2 new")
                                   .arg(m_client.global().MessageCount())
                                   .arg(m_client.global().UnreadCount));
}

void MessagesPart::ShowViewer() {
    // A viewer that was only closed, not deleted, is raised again with its state intact; a new one
    // is made only after the QPointer has gone null.
    if (!m_viewer) m_viewer = new frmViewMessages(m_client.global(), m_store, &m_main);
    Raise(m_viewer.data());
}

void MessagesPart::ShowConnections() {
    // Unlike the others, this window is held by a plain pointer and shown through its own Refresh
    // instead of Raise.
    if (!m_connectionsWindow) m_connectionsWindow = new frmConnections(*m_connections, &m_main);
    m_connectionsWindow->Refresh();
}

void MessagesPart::ShowRecordWindow() {
    if (!m_record) m_record = new frmRecordMsg(m_store, &m_main);
    Raise(m_record.data());
}

void MessagesPart::ShowAbout() {
    if (!m_about) m_about = new frmAbout(&m_main);
    Raise(m_about.data());
}

void MessagesPart::ShowRecordedMessage(int index, const QByteArray &text) {
    // A newer answer replaces the one on screen: the old window is deleted before the new one is
    // made, so AnswerWindow names the latest answer.
    delete m_answer.data();
    m_answer = new frmShowMsg(
        m_client.transport(), index, text,
        [this](int userIndex, frmShowMsg *answer) {
            // Every leave-message request makes a fresh frmLeaveMsg that nothing here keeps; it is
            // parented to the main window, gets the answer window, and sends its log lines through
            // the client's SendLog.
            Raise(new frmLeaveMsg(
                m_client.global(), m_client.transport(), userIndex,
                [this](const QByteArray &line) { m_client.SendLog(line); }, answer, &m_main));
        },
        &m_main);
    Raise(m_answer.data());
}

}  // namespace quorvex
