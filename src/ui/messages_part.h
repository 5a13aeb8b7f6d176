#pragma once
// Message mode and the peripheral windows plugged into one client's main window: the recorded
// answer and the stored messages with their counter, the Connections view and the About box.

#include <QPointer>
#include <memory>

namespace quorvex {

class Client;
class ConnectionsModel;
class MessageStore;
class frmAbout;
class frmConnections;
class frmMain;
class frmRecordMsg;
class frmShowMsg;
class frmViewMessages;

class MessagesPart {
public:
    MessagesPart(Client &client, frmMain &main);
    ~MessagesPart();
    MessagesPart(const MessagesPart &) = delete;
    MessagesPart &operator=(const MessagesPart &) = delete;

    MessageStore &store() { return m_store; }
    ConnectionsModel &connections() { return *m_connections; }

    void UpdateMessages();
    void ShowViewer();
    void ShowConnections();
    void ShowRecordWindow();
    void ShowAbout();
    // The caller's side: the answer of a user in message mode arrived on index.
    void ShowRecordedMessage(int index, const QByteArray &text);

    // The caller's answer window while it is open, else null.
    frmShowMsg *AnswerWindow() const;

private:
    Client &m_client;
    frmMain &m_main;
    MessageStore &m_store;
    std::unique_ptr<ConnectionsModel> m_connections;
    frmConnections *m_connectionsWindow = nullptr;
    QPointer<frmViewMessages> m_viewer;
    QPointer<frmRecordMsg> m_record;
    QPointer<frmShowMsg> m_answer;
    QPointer<frmAbout> m_about;
};

}  // namespace quorvex
