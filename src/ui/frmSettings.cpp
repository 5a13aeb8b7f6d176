#include "ui/frmSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "core/settings_form.h"
#include "ui/widget_helpers.h"

namespace quorvex {

namespace {

// A port box with its "Default Port: ..." hint beside it. A layout, not a widget of its own:
// the box stays a sibling of its caption, which a screen reader needs to name it.
QHBoxLayout *PortRow(QLineEdit *box, QLabel *hint) {
    auto *layout = new QHBoxLayout;
    layout->addWidget(box);
    layout->addWidget(hint, 1);
    return layout;
}

}  // namespace

using ui::Caption;
using ui::Named;

frmSettings::frmSettings(Global &global, Prompts &prompts,
                         std::function<void()> restartServerAndLogin,
                         std::function<void()> saveSettings, QWidget *parent)
    : QDialog(parent),
      m_g(global),
      m_prompts(prompts),
      m_restartServerAndLogin(std::move(restartServerAndLogin)),
      m_saveSettings(std::move(saveSettings)) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(false);

    txtDirectoryName = Named(new QLineEdit, "txtDirectoryName");
    txtDirectoryPort = Named(new QLineEdit, "txtDirectoryPort");
    txtTimeout = Named(new QLineEdit, "txtTimeout");
    txtLocalIP = Named(new QLineEdit, "txtLocalIP");
    txtLocalPort = Named(new QLineEdit, "txtLocalPort");
    chkVerifyIP =
        Named(new QCheckBox(QStringLiteral("Get Local IP Address from Quorvex Directory.")),
              "chkVerifyIP");
    chkAutoScan =
        Named(new QCheckBox(QStringLiteral("Refresh Friends List on startup.")), "chkAutoScan");
    chkMsgMode = Named(new QCheckBox(QStringLiteral("Start in Message Mode.")), "chkMsgMode");
    chkNotify =
        Named(new QCheckBox(QStringLiteral("Show desktop notifications for calls and messages.")),
              "chkNotify");
    lblPort = Named(new QLabel, "lblPort");
    lblLocalPort = Named(new QLabel, "lblLocalPort");

    // Ports and the time-out are short numbers; the boxes need not span the window.
    const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12;
    for (QLineEdit *box : {txtDirectoryPort, txtTimeout, txtLocalPort})
        box->setFixedWidth(numberWidth);
    txtDirectoryName->setMinimumWidth(numberWidth * 3);

    QLabel *captions[] = {
        Caption(QStringLiteral("Directory Name"), txtDirectoryName),
        Caption(QStringLiteral("Port"), txtDirectoryPort),
        Caption(QStringLiteral("Timeout (in seconds)"), txtTimeout),
        Caption(QStringLiteral("Local IP Address"), txtLocalIP),
        Caption(QStringLiteral("Port"), txtLocalPort),
    };
    // One caption width for both frames, so their text boxes line up.
    int captionWidth = 0;
    for (QLabel *c : captions) captionWidth = std::max(captionWidth, c->sizeHint().width());
    for (QLabel *c : captions) c->setMinimumWidth(captionWidth);

    auto *directory = new QGroupBox(QStringLiteral("Directory Server Settings"));
    auto *directoryForm = new QFormLayout(directory);
    directoryForm->addRow(captions[0], txtDirectoryName);
    directoryForm->addRow(captions[1], PortRow(txtDirectoryPort, lblPort));
    directoryForm->addRow(captions[2], txtTimeout);

    auto *note = ui::Plain(new QLabel(QStringLiteral(
        "Note: This option will help select the correct IP Address if your computer has "
        "multiple network adapters. (Recommended)")));
    note->setWordWrap(true);
    note->setIndent(fontMetrics().horizontalAdvance(u'M') * 2);

    auto *local = new QGroupBox(QStringLiteral("Local Server Settings"));
    auto *localForm = new QFormLayout(local);
    localForm->addRow(captions[3], txtLocalIP);
    localForm->addRow(captions[4], PortRow(txtLocalPort, lblLocalPort));
    localForm->addRow(chkVerifyIP);
    localForm->addRow(note);

    cmdOK = Named(new QPushButton(QStringLiteral("OK")), "cmdOK");
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel")), "cmdCancel");
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(directory);
    layout->addWidget(local);
    layout->addWidget(chkAutoScan);
    layout->addWidget(chkMsgMode);
    layout->addWidget(chkNotify);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // Set once the button sits in the dialog, so Enter anywhere presses it.
    cmdOK->setDefault(true);

    // Top to bottom, as the controls appear.
    QWidget *order[] = {txtDirectoryName, txtDirectoryPort, txtTimeout, txtLocalIP, txtLocalPort,
                        chkVerifyIP,      chkAutoScan,      chkMsgMode, chkNotify,  cmdOK,
                        cmdCancel};
    for (size_t k = 1; k < std::size(order); ++k) setTabOrder(order[k - 1], order[k]);

    // OK goes through OnOK, which closes the window itself once everything is stored.
    connect(cmdOK, &QPushButton::clicked, this, &frmSettings::OnOK);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    LoadFromGlobal();
}

void frmSettings::showEvent(QShowEvent *event) {
    // Every opening shows the values as they are now; a restore from the task bar does not
    // throw away what the user typed.
    if (!event->spontaneous()) {
        LoadFromGlobal();
        txtDirectoryName->setFocus();
    }
    QDialog::showEvent(event);
}

void frmSettings::LoadFromGlobal() {
    const SettingsForm f = SettingsForm::FromGlobal(m_g);
    txtDirectoryName->setText(f.DirectoryName);
    txtDirectoryPort->setText(f.DirectoryPort);
    txtTimeout->setText(f.Timeout);
    txtLocalIP->setText(f.LocalIP);
    txtLocalPort->setText(f.LocalPort);
    chkVerifyIP->setChecked(f.VerifyIP);
    chkAutoScan->setChecked(f.AutoScan);
    chkMsgMode->setChecked(f.MsgMode);
    chkNotify->setChecked(f.Notify);
    lblPort->setText(QStringLiteral("Default Port: %1").arg(kDefaultDirectoryPort));
    lblLocalPort->setText(QStringLiteral("Default Port: %1").arg(kDefaultLocalPort));
}

void frmSettings::OnOK() {
    SettingsForm f;
    f.DirectoryName = txtDirectoryName->text();
    f.DirectoryPort = txtDirectoryPort->text();
    f.Timeout = txtTimeout->text();
    f.LocalIP = txtLocalIP->text();
    f.LocalPort = txtLocalPort->text();
    f.VerifyIP = chkVerifyIP->isChecked();
    f.AutoScan = chkAutoScan->isChecked();
    f.MsgMode = chkMsgMode->isChecked();
    f.Notify = chkNotify->isChecked();

    const QString complaint = f.Validate();
    if (!complaint.isEmpty()) {
        m_prompts.Information(complaint);
        return;
    }
    const bool changed = f.Apply(m_g);
    if (SettingsForm::NeedsRestart(m_g)) {
        // Cancel keeps the new values in memory but saves nothing and leaves the window open.
        if (!m_prompts.OkCancel(QStringLiteral("Changes require restarting the server?"))) return;
        if (m_restartServerAndLogin) m_restartServerAndLogin();
    }
    if (changed && m_saveSettings) m_saveSettings();
    accept();
}

}  // namespace quorvex
