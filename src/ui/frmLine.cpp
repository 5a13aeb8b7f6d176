/*
 * Builds the Select Line dialog and reports its choice to CallService for the call at UserIndex.
 * Start refills the combo box with "New Line" (data -1) and then the given line numbers, then
 * shows and raises the window. OK passes the selected item's data to LineChosen and closes the
 * window, and LetGo reports an abandoned choice instead.
 */
#include "ui/frmLine.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "chat/call_service.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Named;

frmLine::frmLine(CallService &calls, int index, int userIndex, QWidget *parent)
    : CallDialog(parent), Index(index), UserIndex(userIndex), m_calls(calls) {
    setObjectName(QStringLiteral("frmLine"));
    setWindowTitle(QStringLiteral("Select Line"));
    setModal(false);

    Label1 = Named(new QLabel(QStringLiteral(
                       "Select New Line to start a new conversation or select an existing "
                       "line for a conference call.")),
                   "Label1");
    Label1->setWordWrap(true);
    cmbList = Named(new QComboBox, "cmbList");
    Label2 = Named(ui::Caption(QStringLiteral("Line #"), cmbList), "Label2");
    cmdOK = Named(new QPushButton(QStringLiteral("OK")), "cmdOK");
    cmdOK->setDefault(true);

    auto *row = new QHBoxLayout;
    row->addWidget(Label2);
    row->addWidget(cmbList, 1);
    row->addSpacing(12);
    row->addWidget(cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(row);
    setTabOrder(cmbList, cmdOK);

    connect(cmdOK, &QPushButton::clicked, this, &frmLine::cmdOK_Click);
    setFixedWidth(320);
}

void frmLine::Start(const QList<int> &lines) {
    cmbList->clear();
    // -1 stands for a new line, and each existing line carries its own number as data. For lines
    // {2, 5}, the list reads New Line, 2, 5.
    cmbList->addItem(QStringLiteral("New Line"), -1);
    for (int n : lines) cmbList->addItem(QString::number(n), n);
    cmbList->setCurrentIndex(0);
    // The width is fixed at 320, so adjustSize only lets the height follow the wrapped text. show
    // and raise also bring back a window that is being reused.
    adjustSize();
    show();
    raise();
    cmbList->setFocus();
}

void frmLine::cmdOK_Click() {
    // currentData is -1 for New Line, else the chosen line's number.
    m_calls.LineChosen(UserIndex, cmbList->currentData().toInt());
    close();
}

void frmLine::LetGo() { m_calls.AbandonLineChoice(UserIndex); }

}  // namespace quorvex
