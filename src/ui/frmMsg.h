#pragma once
// The shared waiting note: "Waiting for ... to select a line." while the other side chooses.

#include <QDialog>

class QLabel;

namespace quorvex {

class frmMsg : public QDialog {
    Q_OBJECT
public:
    explicit frmMsg(QWidget *parent = nullptr);
    void SetMessage(const QString &text);
    QLabel *lblMsg;
};

}  // namespace quorvex
