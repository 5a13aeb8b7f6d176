#pragma once
// Calling...: the outgoing call's window, counting the seconds until the callee answers, the
// user cancels, or a decline turns Cancel into OK.

#include <QTimer>

#include "ui/call_dialog.h"

class QLabel;
class QPushButton;

namespace quorvex {

class CallService;

class frmCall : public CallDialog {
    Q_OBJECT
public:
    frmCall(CallService &calls, QWidget *parent = nullptr);

    int UserIndex = 0;
    qint64 TotalSecs = 0;

    void SetMessage(const QString &text);
    // "D": the call is over; the count stops and the button says OK.
    void CallRejected();
    QTimer &Timer1() { return m_timer; }

protected:
    // The close box cancels the call the way the button does; after a decline, OK only lets
    // the ended call go.
    void LetGo() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Timer1_Timer();
    void cmdCancel_Click();

    CallService &m_calls;
    QTimer m_timer;
    QPushButton *cmdCancel;
    QLabel *lblFunction;
    QLabel *Label2;
    QLabel *lblRings;
    QLabel *Label1;
    QLabel *lblMsg;
};

}  // namespace quorvex
