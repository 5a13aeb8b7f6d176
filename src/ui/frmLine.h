#pragma once
// Select Line: where a call goes, a new line or an existing one (a conference). One per call
// being set up (pool of ten); the close box chooses nothing.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace quorvex {

class CallService;

class frmLine : public QDialog {
    Q_OBJECT
public:
    frmLine(CallService &calls, int index, int userIndex, QWidget *parent = nullptr);

    const int Index;
    const int UserIndex;
    bool bAutoSelected = false;

    // Offers "New Line" and the given lines, "New Line" selected.
    void Start(const QList<int> &lines);
    void Unload();

    void reject() override { close(); }

signals:
    // The window closed (by any means): its pool entry is free again.
    void closed(int index);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void cmdOK_Click();

    CallService &m_calls;
    bool m_released = false;  // the service has let go of the question already
    QLabel *Label1;
    QLabel *Label2;
    QComboBox *cmbList;
    QPushButton *cmdOK;
};

}  // namespace quorvex
