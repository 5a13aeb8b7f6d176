/*
 * A user close calls LetGo once; Unload closes silently; both paths accept, then emit closed.
 */
#include "ui/call_dialog.h"

#include <QCloseEvent>

namespace quorvex {

void CallDialog::Unload() {
    m_released = true;
    close();
}

void CallDialog::closeEvent(QCloseEvent *event) {
    if (!m_released) {
        m_released = true;
        LetGo();
    }
    event->accept();
    emit closed();
}

}  // namespace quorvex
