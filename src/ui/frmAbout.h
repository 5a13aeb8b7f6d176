#pragma once
// About Quorvex: title, version and a line about the program.

#include <QDialog>

namespace quorvex {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);
};

}  // namespace quorvex
