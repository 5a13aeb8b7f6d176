/*
 * Asks the user whether to take one incoming call and passes the answer to the CallService for the
 * caller's slot. The owner fills the labels through Show, which also brings the window up. Yes
 * accepts and closes at once. No rejects and closes only when the service calls back. LetGo,
 * reached from the close box, asks the service to ignore the call.
 */
#include "ui/frmAcceptCall.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "chat/call_service.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Named;

frmAcceptCall::frmAcceptCall(CallService &calls, int index, int userIndex, QWidget *parent)
    : CallDialog(parent), Index(index), UserIndex(userIndex), m_calls(calls) {
    setObjectName(QStringLiteral("frmAcceptCall"));
    setWindowTitle(QStringLiteral("Accept Call"));
    // Non-modal, so several callers' windows and the main window stay usable at the same time.
    setModal(false);

    Label1 = Named(new QLabel(QStringLiteral("Would you like to accept a call from...")), "Label1");
    lblFrom = Named(new QLabel, "lblFrom");
    QFont bold = lblFrom->font();
    bold.setBold(true);
    lblFrom->setFont(bold);
    lblIP = Named(new QLabel, "lblIP");
    Image1 = Named(new QLabel, "Image1");
    Image1->setFixedSize(16, 16);
    Image1->setAccessibleName(QStringLiteral("Mood"));
    cmdYes = Named(new QPushButton(QStringLiteral("Yes")), "cmdYes");
    cmdNo = Named(new QPushButton(QStringLiteral("No")), "cmdNo");
    cmdYes->setDefault(true);

    auto *from = new QHBoxLayout;
    from->addWidget(Image1);
    from->addWidget(lblFrom, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdYes);
    buttons->addWidget(cmdNo);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(from);
    layout->addWidget(lblIP);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setTabOrder(cmdYes, cmdNo);

    connect(cmdYes, &QPushButton::clicked, this, &frmAcceptCall::cmdYes_Click);
    connect(cmdNo, &QPushButton::clicked, this, &frmAcceptCall::cmdNo_Click);
}

void frmAcceptCall::Show(const QString &from, const QString &ip, const QIcon &mood) {
    lblFrom->setText(from);
    lblIP->setText(ip);
    Image1->setPixmap(mood.pixmap(16, 16));
    setAccessibleDescription(Label1->text() + QLatin1Char(' ') + from);
    adjustSize();
    // Sizes to the new text first, then pins the size with a 280 pixel minimum width. A short name
    // still gives a 280 wide window, while a long one widens it.
    setFixedSize(size().expandedTo(QSize(280, 0)));
    show();
    raise();
}

void frmAcceptCall::cmdYes_Click() {
    m_calls.AcceptCall(UserIndex);
    close();
}

void frmAcceptCall::cmdNo_Click() {
    // The window goes once "D" has left; until then nothing else may be pressed.
    cmdYes->setEnabled(false);
    cmdNo->setEnabled(false);
    // The service may answer after the window is gone. QPointer becomes null once the dialog is
    // destroyed, so the callback closes only a window that still exists.
    QPointer<frmAcceptCall> self(this);
    m_calls.RejectCall(UserIndex, [self] {
        if (self) self->close();
    });
}

void frmAcceptCall::LetGo() { m_calls.IgnoreCall(UserIndex); }

}  // namespace quorvex
