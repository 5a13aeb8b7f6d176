/*
 * Builds the Find a Friend dialog and runs its two steps. Find disables itself and hands the typed
 * ID and name, as Latin-1 bytes, to the look-up callback. The directory client then answers
 * through ShowResult, which fills the result labels from a FoundUser kept in m_found, or through
 * ShowMessage, which only posts a status line; either answer enables Find again. Add Friend stays
 * disabled until a result is shown, then passes the kept FoundUser to AddFoundFriend, whose
 * outcome decides whether the dialog warns, stays open or closes.
 */
#include "ui/frmFind.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "friends/found_user.h"
#include "friends/friends_model.h"
#include "friends/icons.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Caption;
using ui::Named;

namespace {

// The result fields can be selected with the mouse, so a found ID, address or e-mail can be copied
// out; the 160-pixel minimum keeps the form column from collapsing while they are still empty.
QLabel *ResultLabel(const char *name) {
    auto *label = Named(new QLabel, name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(160);
    return label;
}

}  // namespace

frmFind::frmFind(FriendsListModel &friends, const IconSet &icons, Prompts &prompts, LogFn log,
                 LookupFn startLookup, QWidget *parent)
    : QDialog(parent),
      m_friends(friends),
      m_icons(icons),
      m_prompts(prompts),
      m_log(std::move(log)),
      m_startLookup(std::move(startLookup)) {
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find a Friend"));
    // The dialog is deleted when it closes, so any pointer kept to it must not be used after
    // close. Because it is not modal, the main window stays usable while a look-up runs.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto *Label10 =
        Named(new QLabel(QStringLiteral(
                  "To find a friend, enter their ID # or their Name in the corresponding box.")),
              "Label10");
    Label10->setWordWrap(true);

    txtID = Named(new QLineEdit, "txtID");
    txtName = Named(new QLineEdit, "txtName");
    // Only the ID box is capped, at 20 characters; the name box has no limit set here.
    txtID->setMaxLength(20);
    auto *Label2 = Named(Caption(QStringLiteral("&ID #"), txtID), "Label2");
    auto *Label8 = Named(new QLabel(QStringLiteral("or")), "Label8");
    auto *Label9 = Named(Caption(QStringLiteral("&Name"), txtName), "Label9");
    cmdFind = Named(new QPushButton(QStringLiteral("&Find")), "cmdFind");
    // As the default button, Find is pressed by Enter in either box.
    cmdFind->setDefault(true);
    lblMsg = Named(new QLabel, "lblMsg");

    auto *query = new QGridLayout;
    query->addWidget(Label2, 0, 0);
    query->addWidget(txtID, 0, 1);
    query->addWidget(Label8, 0, 2, Qt::AlignCenter);
    query->addWidget(Label9, 0, 3);
    query->addWidget(txtName, 0, 4);
    query->addWidget(cmdFind, 0, 5);
    // Only the two edit columns take spare width, and the name box gets twice the share of the ID
    // box.
    query->setColumnStretch(1, 1);
    query->setColumnStretch(4, 2);

    lblName = ResultLabel("lblName");
    lblID = ResultLabel("lblID");
    lblIP = ResultLabel("lblIP");
    lblStatus = ResultLabel("lblStatus");
    lblEMail = ResultLabel("lblEMail");
    Image1 = Named(new QLabel, "Image1");
    Image1->setFixedSize(16, 16);
    cmdAddFriend = Named(new QPushButton(QStringLiteral("&Add Friend")), "cmdAddFriend");
    // This stays off until ShowResult has put a user into m_found.
    cmdAddFriend->setEnabled(false);

    auto *Frame1 = Named(new QGroupBox(QStringLiteral("Find Results")), "Frame1");
    auto *fields = new QFormLayout;
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(Image1);
    nameRow->addWidget(lblName, 1);
    fields->addRow(Named(new QLabel(QStringLiteral("Name:")), "Label1"), nameRow);
    fields->addRow(Named(new QLabel(QStringLiteral("ID #")), "Label6"), lblID);
    fields->addRow(Named(new QLabel(QStringLiteral("IP Address:")), "Label7"), lblIP);
    fields->addRow(Named(new QLabel(QStringLiteral("Status:")), "Label3"), lblStatus);
    fields->addRow(Named(new QLabel(QStringLiteral("E-Mail:")), "Label4"), lblEMail);
    auto *frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addLayout(fields);
    auto *addRow = new QHBoxLayout;
    addRow->addStretch();
    addRow->addWidget(cmdAddFriend);
    frameLayout->addLayout(addRow);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label10);
    layout->addLayout(query);
    layout->addWidget(lblMsg);
    layout->addWidget(Frame1);

    setTabOrder(txtID, txtName);
    setTabOrder(txtName, cmdFind);
    setTabOrder(cmdFind, cmdAddFriend);
    txtID->setFocus();

    connect(cmdFind, &QPushButton::clicked, this, &frmFind::OnFind);
    connect(cmdAddFriend, &QPushButton::clicked, this, &frmFind::OnAddFriend);
    // The starting width is 520 pixels and the height is the layout's size hint.
    resize(520, sizeHint().height());
}

// Disabling Find keeps a second look-up from starting before the first is answered; only
// ShowResult or ShowMessage turns it back on. Both boxes are sent as they stand, so either may be
// empty.
void frmFind::OnFind() {
    lblMsg->setText(QStringLiteral(" Finding friend..."));
    cmdFind->setEnabled(false);
    m_startLookup(txtID->text().toLatin1(), txtName->text().toLatin1());
}

void frmFind::ShowResult(const DirectoryEntry &user) {
    // emplace replaces any earlier result, so Add Friend always acts on the user shown last.
    const FoundUser &found = m_found.emplace(FoundUser{user});
    lblID->setText(QString::fromLatin1(found.ID));
    lblName->setText(QString::fromLatin1(found.Name));
    lblIP->setText(QString::fromLatin1(found.IPAddress));
    lblEMail->setText(QString::fromLatin1(found.EMail));
    lblStatus->setText(QString::fromLatin1(found.StatusShown()));
    Image1->setPixmap(m_icons.Icon(found.PictureIndex()).pixmap(16));
    cmdFind->setEnabled(true);
    cmdAddFriend->setEnabled(true);
    lblMsg->setText(found.FoundMessage());
    // Focus moves to Add Friend, so the next key press acts on the user just found rather than on
    // the query boxes.
    cmdAddFriend->setFocus();
}

void frmFind::ShowMessage(const QString &text) {
    // An empty text leaves the current message, such as " Finding friend...", in place, but Find
    // is enabled again either way.
    if (!text.isEmpty()) lblMsg->setText(text);
    cmdFind->setEnabled(true);
}

void frmFind::OnAddFriend() {
    // With no result shown yet, the click does nothing.
    if (!m_found) return;
    switch (AddFoundFriend(m_friends, *m_found)) {
        // The user is already a friend, so the button is disabled; the dialog stays open, and the
        // next ShowResult enables it again.
        case AddFriendResult::AlreadyListed:
            if (m_log) m_log("User exists as friend already...");
            m_prompts.Information(QStringLiteral("This friend already exists in your list."),
                                  Prompts::Icon::None);
            cmdAddFriend->setEnabled(false);
            return;
        // The list is full, so the button stays enabled and the dialog stays open. After a friend
        // is removed in the main window, the same user can be added without searching again.
        case AddFriendResult::ListFull:
            m_prompts.Information(QStringLiteral("Your friends list is full (%1 friends). Remove a "
                                                 "friend before you add another.")
                                      .arg(kMaxFriends));
            return;
        case AddFriendResult::Added: close(); return;
    }
}

}  // namespace quorvex
