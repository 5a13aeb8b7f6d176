#include "ui/frmMood.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/global.h"
#include "friends/icons.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Named;

namespace {

struct Mood {
    const char *text;
    int code;
};
constexpr Mood kMoods[] = {{"Happy", 2}, {"Normal", 9}, {"Sad", 6},
                           {"Smoking", 7}, {"Stoned", 8}, {"Faded", 5}};

}  // namespace

frmMood::frmMood(Global &global, const IconSet &icons, std::function<void()> login,
                 QWidget *parent)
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
    for (const Mood &m : kMoods) {
        auto *item = new QTreeWidgetItem(lvMood, {QString::fromLatin1(m.text)});
        item->setIcon(0, icons.Icon(m.code));
        item->setData(0, Qt::UserRole, m.code);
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
    if (QTreeWidgetItem *item = lvMood->currentItem(); item && item->isSelected()) {
        m_g.Me().Mood = item->data(0, Qt::UserRole).toInt();
        if (m_login) m_login();
    }
    close();
}

}  // namespace quorvex
