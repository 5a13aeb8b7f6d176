/*
 * Builds a non-modal mood picker whose list rows follow kMoodChoices in order, each with its icon
 * taken from the IconSet by the choice's code. OK or a double-click on a row runs ApplyMood.
 * ApplyMood passes the selected row index to ChooseOwnMood and calls the login callback only when
 * that call returns true. The dialog then closes and, because of WA_DeleteOnClose, deletes itself.
 */
#include "ui/frmMood.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/global.h"
#include "friends/icons.h"
#include "friends/mood.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Named;

frmMood::frmMood(Global &global, const IconSet &icons, std::function<void()> login, QWidget *parent)
    : QDialog(parent), m_g(global), m_login(std::move(login)) {
    setObjectName(QStringLiteral("frmMood"));
    setWindowTitle(QStringLiteral("Mood"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    lvMood = Named(new QTreeWidget, "lvMood");
    lvMood->setAccessibleName(QStringLiteral("lvMood"));
    lvMood->setHeaderLabels({QStringLiteral("Description")});
    lvMood->setRootIsDecorated(false);
    lvMood->setIconSize(QSize(16, 16));
    // Row order must match kMoodChoices, since ApplyMood hands ChooseOwnMood the row index and not
    // the row text.
    for (const MoodChoice &m : kMoodChoices) {
        auto *item = new QTreeWidgetItem(lvMood, {QString::fromLatin1(m.Text)});
        item->setIcon(0, icons.Icon(m.Code));
    }
    lblMoods = Named(new QLabel, "lblMoods");
    lblMoods->clear();
    cmdOK = Named(new QPushButton(QStringLiteral("OK")), "cmdOK");
    cmdOK->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblMoods, 1);
    buttons->addWidget(cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvMood);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmMood::ApplyMood);
    connect(lvMood, &QTreeWidget::itemDoubleClicked, this, &frmMood::ApplyMood);
    resize(220, 240);
}

void frmMood::ApplyMood() {
    QTreeWidgetItem *item = lvMood->currentItem();
    // A current item that is not selected counts as no choice and gives -1.
    const int row = item && item->isSelected() ? lvMood->indexOfTopLevelItem(item) : -1;
    // The window closes whether or not the login runs.
    if (ChooseOwnMood(m_g, row) && m_login) m_login();
    close();
}

}  // namespace quorvex
