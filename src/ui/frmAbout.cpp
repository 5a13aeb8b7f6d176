/*
 * Builds a fixed-width about box that shows the window icon, the program title with its version,
 * and a one-line description above a single OK button. The whole layout is made in the
 * constructor, and OK only accepts the dialog.
 */
#include "ui/frmAbout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "net/version.h"
#include "ui/widget_helpers.h"

namespace quorvex {

frmAbout::frmAbout(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    // The dialog deletes itself when it closes, so it should be created with new, and no pointer
    // to it should be kept after it is shown.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About ") + ProgramTitle());

    auto *picIcon = ui::Plain(new QLabel);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    // With no parent the application-wide icon is used, so the picture still appears when the box
    // is opened on its own.
    const QIcon icon = parent ? parent->windowIcon() : QApplication::windowIcon();
    picIcon->setPixmap(icon.pixmap(32));
    picIcon->setFixedSize(32, 32);

    auto *lblTitle =
        ui::Plain(new QLabel(ProgramTitle() + QStringLiteral(" Version ") + VersionText()));
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    // Scales the inherited size by 1.3. For example, a 9 point font becomes 11.7 points.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    lblTitle->setFont(big);

    auto *lblDescription =
        ui::Plain(new QLabel(QStringLiteral("Peer-to-peer instant messaging: chat, conferences "
                                            "and files straight between friends.")));
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);

    auto *cmdOK = new QPushButton(QStringLiteral("OK"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblDescription);
    auto *top = new QHBoxLayout;
    top->addWidget(picIcon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Only the width is pinned. The height follows the layout, so the wrapped description can take
    // as many lines as it needs.
    setFixedWidth(360);
}

}  // namespace quorvex
