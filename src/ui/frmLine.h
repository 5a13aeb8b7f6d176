#pragma once
// Select Line: where a call goes, a new line or an existing one (a conference). One per call
// being set up (pool of ten); the close box chooses nothing.

#include "ui/call_dialog.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace quorvex {

class CallService;

class frmLine : public CallDialog {
    Q_OBJECT
public:
    frmLine(CallService &calls, int index, int userIndex, QWidget *parent = nullptr);

    const int Index;
    const int UserIndex;
    bool bAutoSelected = false;

    // Offers "New Line" and the given lines, "New Line" selected.
    void Start(const QList<int> &lines);

protected:
    // The close box chooses nothing.
    void LetGo() override;

private:
    void cmdOK_Click();

    CallService &m_calls;
    QLabel *Label1;
    QLabel *Label2;
    QComboBox *cmbList;
    QPushButton *cmdOK;
};

}  // namespace quorvex
