/*
 * Shows an outgoing call's progress and lets the user end it. The one-second timer starts in the
 * constructor. Each tick adds one to TotalSecs and redraws the elapsed time through
 * CallService::ElapsedText. CallRejected stops the count and relabels the button OK. Cancel only
 * closes the window: closeEvent stops the timer before handing on to CallDialog, and LetGo is
 * where the service is told to cancel the call.
 */
#include "ui/frmCall.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "chat/call_service.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Named;

frmCall::frmCall(CallService &calls, QWidget *parent) : CallDialog(parent), m_calls(calls) {
    setObjectName(QStringLiteral("frmCall"));
    setWindowTitle(QStringLiteral("Calling..."));
    setModal(false);

    lblMsg = Named(new QLabel(QStringLiteral("Connecting to ....")), "lblMsg");
    lblMsg->setWordWrap(true);
    lblMsg->setMinimumWidth(240);
    lblFunction = Named(new QLabel, "lblFunction");
    Label1 = Named(new QLabel(QStringLiteral("Elapsed Time:")), "Label1");
    lblRings = Named(new QLabel, "lblRings");
    // No accessible name of its own: a screen reader then reads the time it shows, and the
    // description says what that time is.
    lblRings->setAccessibleDescription(QStringLiteral("Elapsed Time"));
    // Reserves room for a reading as wide as "000:00", so the field does not change width as the
    // count grows.
    lblRings->setMinimumWidth(lblRings->fontMetrics().horizontalAdvance(QStringLiteral("000:00")));
    lblRings->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2 = Named(new QLabel(QStringLiteral("secs")), "Label2");
    // Shown from the first second on.
    Label1->setVisible(false);
    Label2->setVisible(false);
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel")), "cmdCancel");
    cmdCancel->setDefault(true);

    auto *elapsed = new QHBoxLayout;
    elapsed->addWidget(Label1);
    elapsed->addWidget(lblRings);
    elapsed->addWidget(Label2);
    elapsed->addStretch(1);
    elapsed->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg);
    layout->addWidget(lblFunction);
    layout->addStretch(1);
    layout->addLayout(elapsed);

    connect(cmdCancel, &QPushButton::clicked, this, &frmCall::cmdCancel_Click);
    connect(&m_timer, &QTimer::timeout, this, &frmCall::Timer1_Timer);
    // Form_Load
    TotalSecs = 0;
    m_timer.start(1000);
    // Fixed at the size the layout asks for, but never smaller than 300 by 110.
    setFixedSize(sizeHint().expandedTo(QSize(300, 110)));
}

void frmCall::SetMessage(const QString &text) { lblMsg->setText(text); }

void frmCall::CallRejected() {
    // Stopping here freezes the shown time at the moment of the decline.
    m_timer.stop();
    cmdCancel->setText(QStringLiteral("OK"));
}

void frmCall::Timer1_Timer() {
    ++TotalSecs;
    lblRings->setText(CallService::ElapsedText(TotalSecs));
    Label1->setVisible(true);
    Label2->setVisible(true);
}

void frmCall::cmdCancel_Click() { close(); }

void frmCall::LetGo() { m_calls.CancelCall(); }

void frmCall::closeEvent(QCloseEvent *event) {
    // The timer stops before the base close handling runs, so no tick lands on a closing window.
    m_timer.stop();
    CallDialog::closeEvent(event);
}

}  // namespace quorvex
