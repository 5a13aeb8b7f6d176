#pragma once
// Calling...: the outgoing call's window, counting the seconds until the callee answers, the
// user cancels, or a decline turns Cancel into OK.

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace quorvex {

class CallService;

class frmCall : public QDialog {
    Q_OBJECT
public:
    frmCall(CallService &calls, QWidget *parent = nullptr);

    int UserIndex = 0;
    qint64 TotalSecs = 0;

    void SetMessage(const QString &text);
    // "D": the call is over; the count stops and the button says OK.
    void CallRejected();
    // Unloads without cancelling: the service has already ended the call window.
    void Unload();
    QTimer &Timer1() { return m_timer; }

    void reject() override { close(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Timer1_Timer();
    void cmdCancel_Click();

    CallService &m_calls;
    QTimer m_timer;
    bool m_unloading = false;
    QPushButton *cmdCancel;
    QLabel *lblFunction;
    QLabel *Label2;
    QLabel *lblRings;
    QLabel *Label1;
    QLabel *lblMsg;
};

}  // namespace quorvex
