#pragma once
// Accept Call: one per ringing caller (pool of ten). Yes takes the call, No declines it; the
// close box sends nothing and leaves the call half set up.

#include "ui/call_dialog.h"

class QLabel;
class QPushButton;

namespace quorvex {

class CallService;

class frmAcceptCall : public CallDialog {
    Q_OBJECT
public:
    frmAcceptCall(CallService &calls, int index, int userIndex, QWidget *parent = nullptr);

    const int Index;      // the pool entry
    const int UserIndex;  // the caller's slot

    void Show(const QString &from, const QString &ip, const QIcon &mood);

protected:
    // The close box puts the caller aside without an answer.
    void LetGo() override;

private:
    void cmdYes_Click();
    void cmdNo_Click();

    CallService &m_calls;
    QLabel *Label1;
    QLabel *lblFrom;
    QLabel *lblIP;
    QLabel *Image1;
    QPushButton *cmdYes;
    QPushButton *cmdNo;
};

}  // namespace quorvex
