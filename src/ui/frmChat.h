#pragma once
// A chat line: its members, the running conversation and the text being typed. Send Msg goes
// to every member, or as whispers to the members selected in the list. Closing the window
// ends every member's connection and frees the line number.

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace quorvex {

class CallService;
class IconSet;

class frmChat : public QWidget {
    Q_OBJECT
public:
    frmChat(CallService &calls, const IconSet &icons, int masterIndex, QWidget *parent = nullptr);

    const int MasterIndex;
    int UserIndex = 0;

    // The tags of the selected member entries, in list order.
    QList<int> SelectedSlots() const;
    void SecureConnections(const QByteArray &password);
    void UpdateAutoSend();
    // The service has closed the line already: the window goes without closing it again.
    void Unload();

    void ShowMembers();
    void AppendTranscript(const QByteArray &text);

signals:
    // The Secure button: open the password window with this prompt.
    void secureRequested(int line, const QString &prompt);
    // Give File, and files dropped on the window: the selected members and the packet size
    // as typed.
    void giveFileRequested(int line, const QList<int> &selectedSlots, const QString &packetSize);
    void filesDropped(int line, const QList<int> &selectedSlots, const QStringList &paths,
                      const QString &packetSize);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void cmdSend_Click();
    void cmdSecure_Click();

    CallService &m_calls;
    const IconSet &m_icons;
    bool m_unloaded = false;
    QPlainTextEdit *txtIn;
    QLabel *Label1;
    QPlainTextEdit *txtOut;
    QPushButton *cmdSend;
    QCheckBox *chkAutoSend;
    QTreeWidget *ListView1;
    QPushButton *cmdSecure;
    QGroupBox *Frame1;
    QPushButton *cmdPut;
    QLabel *Label2;
    QLineEdit *txtPacketSize;
};

}  // namespace quorvex
