#pragma once
// What the windows of a call have in common when they close: the user closing one (its close
// box, Escape, or a button that ends in close()) tells the call service what that means, once;
// the service unloading one, because it is done with what the window shows, tells it nothing.

#include <QDialog>

namespace quorvex {

class CallDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // The service has let go already: the window goes without a word back.
    void Unload();

    void reject() override { close(); }

signals:
    // The window closed, by any means.
    void closed();

protected:
    // The user closed the window: what that tells the service.
    virtual void LetGo() = 0;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_released = false;  // the service knows, or never needs to
};

}  // namespace quorvex
