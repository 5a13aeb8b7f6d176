#pragma once
// Accept Call: one per ringing caller (pool of ten). Yes takes the call, No declines it; the
// close box sends nothing and leaves the call half set up.

#include <QDialog>

class QLabel;
class QPushButton;

namespace quorvex {

class CallService;

class frmAcceptCall : public QDialog {
    Q_OBJECT
public:
    frmAcceptCall(CallService &calls, int index, int userIndex, QWidget *parent = nullptr);

    const int Index;      // the pool entry
    const int UserIndex;  // the caller's slot

    void Show(const QString &from, const QString &ip, const QIcon &mood);
    // The connection went away: the window goes without a word to anyone.
    void Unload();

    void reject() override { close(); }

signals:
    // The window closed (by any means): its pool entry is free again.
    void closed(int index);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void cmdYes_Click();
    void cmdNo_Click();

    CallService &m_calls;
    bool m_released = false;  // the service has let go of the question already
    QLabel *Label1;
    QLabel *lblFrom;
    QLabel *lblIP;
    QLabel *Image1;
    QPushButton *cmdYes;
    QPushButton *cmdNo;
};

}  // namespace quorvex
