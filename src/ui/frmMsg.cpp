/*
 * A non-modal, untitled dialog holding one centered, word-wrapped label; SetMessage replaces its
 * text.
 */
#include "ui/frmMsg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/widget_helpers.h"

namespace quorvex {

frmMsg::frmMsg(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QString());
    setModal(false);
    lblMsg = ui::Named(new QLabel, "lblMsg");
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    lblMsg->setMinimumWidth(260);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg);
    resize(300, 70);
}

void frmMsg::SetMessage(const QString &text) {
    lblMsg->setText(text);
    // The accessible name follows the text, so a screen reader announces the current message.
    setAccessibleName(text);
}

}  // namespace quorvex
