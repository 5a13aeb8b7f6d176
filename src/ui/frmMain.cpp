/*
 * Builds the main window once, in three steps: the controls, the menus, then the links to Client.
 * After that it only mirrors Client's signals and forwards clicks to it. Menu actions are found by
 * position, so each captions list and the Item indices used in BuildMenus must change together.
 * The account and settings windows are created on first request, held in QPointers that go null
 * when the windows delete themselves on close, and reused while they are open. A close is accepted
 * only once Client reports itself unloaded.
 */
#include "ui/frmMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "client/client.h"
#include "friends/icons.h"
#include "ui/frmChangePassword.h"
#include "ui/frmProfile.h"
#include "ui/frmRegisterUser.h"
#include "ui/frmSettings.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Raise;

using ui::Named;

namespace {

// Adds the items of one menu; "-" is a separator and still takes its index.
QMenu *AddMenu(QMenuBar *bar, const QString &title, const char *name, const QStringList &captions) {
    // Each action is named after its menu and index, separators included, so the Exit item of the
    // Start menu is mnuStart_7.
    QMenu *menu = Named(bar->addMenu(title), name);
    for (int k = 0; k < captions.size(); ++k) {
        QAction *item =
            captions[k] == QLatin1String("-") ? menu->addSeparator() : menu->addAction(captions[k]);
        item->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(k));
    }
    return menu;
}

// The index counts separators, since AddMenu adds each of them as an action.
QAction *Item(QMenu *menu, int index) { return menu->actions().at(index); }

}  // namespace

frmMain::frmMain(Client &client, QWidget *parent) : QMainWindow(parent), m_client(client) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quorvex"));
    // The order matters. ConnectClient calls ShowMessageMode, which uses m_items.MessageMode set
    // by BuildMenus, and it uses the widgets built by BuildControls.
    BuildControls();
    BuildMenus();
    ConnectClient();
    resize(340, 600);
}

frmMain::~frmMain() = default;

// Each getter returns null once its window has been deleted, because QPointer tracks the
// destruction.
frmRegisterUser *frmMain::RegisterWindow() const { return m_register.data(); }
frmChangePassword *frmMain::ChangePasswordWindow() const { return m_changePassword.data(); }
frmProfile *frmMain::ProfileWindow() const { return m_profile.data(); }
frmSettings *frmMain::SettingsWindow() const { return m_settings.data(); }

void frmMain::SetOwnIcon(const QIcon &icon) { Image1->setIcon(icon); }

void frmMain::BuildControls() {
    auto *central = new QWidget;
    setCentralWidget(central);

    // The only way to the mood window, so a control like any other: it takes the focus and
    // opens the window with a click, Space or Enter.
    Image1 = Named(new QToolButton, "Image1");
    Image1->setAutoRaise(true);
    Image1->setIconSize(QSize(16, 16));
    // A flat picture that still shows where the keyboard is.
    Image1->setStyleSheet(QStringLiteral(
        "QToolButton#Image1 { border: 1px solid transparent; border-radius: 2px; padding: 1px; }"
        "QToolButton#Image1:hover { border-color: palette(mid); }"
        "QToolButton#Image1:focus { border: 1px dotted palette(highlight); }"));
    Image1->setFocusPolicy(Qt::StrongFocus);
    Image1->setToolTip(QStringLiteral("Your presence; click to set your mood"));
    Image1->setAccessibleName(QStringLiteral("Your presence and mood"));
    Image1->setAccessibleDescription(QStringLiteral("Opens the mood window"));
    // The filter adds Return and Enter as keys that open the mood window; see eventFilter.
    Image1->installEventFilter(this);
    // A click goes straight to Client; this window does not open the mood window itself.
    connect(Image1, &QToolButton::clicked, &m_client, &Client::Image1Click);
    lblMsg = Named(new QLabel, "lblMsg");
    QFont bold = lblMsg->font();
    bold.setBold(true);
    lblMsg->setFont(bold);
    lblMsg2 = Named(new QLabel, "lblMsg2");
    lblMsg2->setAlignment(Qt::AlignCenter);
    lblMsg2->setFrameShape(QFrame::Panel);
    lblMsg2->setFrameShadow(QFrame::Sunken);
    // The label is as wide as its longer caption, "Message", plus 16 pixels, so switching to
    // "Answer" does not resize the top row.
    lblMsg2->setMinimumWidth(lblMsg2->fontMetrics().horizontalAdvance(QStringLiteral("Message")) +
                             16);
    lblMsg2->setToolTip(QStringLiteral("Click to switch between answering calls and message mode"));
    // A label has no click signal, so eventFilter turns a left-button release on it into a
    // message-mode toggle.
    lblMsg2->installEventFilter(this);
    lblMessages = Named(new QLabel, "lblMessages");
    lblMessages->setFrameShape(QFrame::Panel);
    lblMessages->setFrameShadow(QFrame::Sunken);
    // There is room for three digits plus 12 pixels.
    lblMessages->setMinimumWidth(
        lblMessages->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);

    m_listView = Named(new QTreeView, "ListView1");
    m_listView->setAccessibleName(QStringLiteral("Friends"));
    m_listView->setRootIsDecorated(false);
    m_listView->setUniformRowHeights(true);
    m_listView->setIconSize(QSize(16, 16));
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Until the friends list is built the view shows its columns, empty.
    m_placeholderModel = new QStandardItemModel(0, 3, this);
    m_placeholderModel->setHorizontalHeaderLabels(
        {QStringLiteral("Friends"), QStringLiteral("ID #"), QStringLiteral("IP Address")});
    m_listView->setModel(m_placeholderModel);
    // Friends gets 120 pixels and ID # gets 60; by the header's default, the last column, IP
    // Address, stretches into the rest.
    m_listView->header()->resizeSection(0, 120);
    m_listView->header()->resizeSection(1, 60);

    cmdCall = Named(new QPushButton(QStringLiteral("&Call")), "cmdCall");
    cmdFind = Named(new QPushButton(QStringLiteral("&Find")), "cmdFind");
    cmdRefresh = Named(new QPushButton(QStringLiteral("&Refresh")), "cmdRefresh");
    cmdProfile = Named(new QPushButton(QStringLiteral("&Profile")), "cmdProfile");
    cmdRemove = Named(new QPushButton(QStringLiteral("Remove")), "cmdRemove");
    // The caption starts from Client's constant and then follows exitCaptionChanged.
    cmdExit = Named(new QPushButton(Client::kExitCaption), "cmdExit");

    txtLog = Named(new QPlainTextEdit, "txtLog");
    txtLog->setReadOnly(true);
    txtLog->setAccessibleName(QStringLiteral("Log"));
    // Once the limit is reached, the oldest lines drop off the top of the box.
    txtLog->setMaximumBlockCount(kLogViewLines);
    // Long lines wrap: the window is narrow, and a scroll bar hid the end of them.
    txtLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtLog->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont small = txtLog->font();
    // The log font is nine-tenths of the default size, to fit more lines.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    txtLog->setFont(small);

    lblNS = Named(new QLabel, "lblNS");
    lblNS->setFrameShape(QFrame::StyledPanel);
    lblNS->setFrameShadow(QFrame::Sunken);
    lblNS->setMinimumWidth(120);
    // With the Ignored policy, a long status text is cut off instead of widening the window; 120
    // pixels is its floor.
    lblNS->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblIP = Named(new QLabel, "lblIP");
    lblIP->setFrameShape(QFrame::StyledPanel);
    lblIP->setFrameShadow(QFrame::Sunken);
    lblIP->setToolTip(QStringLiteral("Your IP address"));

    auto *top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(lblMsg, 1);
    top->addWidget(lblMessages);
    top->addWidget(lblMsg2);

    auto *buttons = new QGridLayout;
    buttons->addWidget(cmdCall, 0, 0);
    buttons->addWidget(cmdFind, 0, 1);
    buttons->addWidget(cmdRefresh, 0, 2);
    buttons->addWidget(cmdProfile, 1, 0);
    buttons->addWidget(cmdRemove, 1, 1);
    buttons->addWidget(cmdExit, 1, 2);

    auto *status = new QHBoxLayout;
    status->addWidget(lblNS, 1);
    status->addWidget(lblIP);

    auto *layout = new QVBoxLayout(central);
    layout->addLayout(top);
    // Spare height is split three parts to the friends list and two to the log.
    layout->addWidget(m_listView, 3);
    layout->addLayout(buttons);
    layout->addWidget(txtLog, 2);
    layout->addLayout(status);

    setTabOrder(Image1, m_listView);
    setTabOrder(m_listView, cmdCall);
    setTabOrder(cmdCall, cmdFind);
    setTabOrder(cmdFind, cmdRefresh);
    setTabOrder(cmdRefresh, cmdProfile);
    setTabOrder(cmdProfile, cmdRemove);
    setTabOrder(cmdRemove, cmdExit);
    setTabOrder(cmdExit, txtLog);

    connect(cmdExit, &QPushButton::clicked, &m_client, &Client::ExitButton);
    // Call, Find, Refresh, Profile and Remove belong to the friends list.
}

void frmMain::BuildMenus() {
    QMenuBar *bar = menuBar();
    m_mnuStart = AddMenu(
        bar, QStringLiteral("&Start"), "mnuStart",
        {QStringLiteral("&Login User"), QStringLiteral("L&ogoff User"), QStringLiteral("-"),
         QStringLiteral("&Register User"), QStringLiteral("-"), QStringLiteral("&Save Log to File"),
         QStringLiteral("-"), QStringLiteral("E&xit")});
    m_mnuView = AddMenu(bar, QStringLiteral("&View"), "mnuView",
                        {QStringLiteral("&Messages"), QStringLiteral("&Connections")});
    m_mnuOptions = AddMenu(bar, QStringLiteral("&Options"), "mnuOptions",
                           {QStringLiteral("&Settings"), QStringLiteral("&Profile"),
                            QStringLiteral("&Change Password"), QStringLiteral("-"),
                            QStringLiteral("&Edit Message"), QStringLiteral("&Message Mode")});
    m_mnuHelp =
        AddMenu(bar, QStringLiteral("&Help"), "mnuHelp", {QStringLiteral("&About Quorvex...")});

    // The friends list's pop-up menu; its items act once the list is built.
    m_mnuFriendPopUp = new QMenu(QStringLiteral("FriendPopUp"), this);
    m_mnuFriendPopUp->setObjectName(QStringLiteral("mnuFriendPopUp"));
    const QStringList popUp = {QStringLiteral("&Call"), QStringLiteral("&Refresh"),
                               QStringLiteral("&Profile"), QStringLiteral("-"),
                               QStringLiteral("Remove")};
    for (int k = 0; k < popUp.size(); ++k) {
        QAction *item = popUp[k] == QLatin1String("-") ? m_mnuFriendPopUp->addSeparator()
                                                       : m_mnuFriendPopUp->addAction(popUp[k]);
        item->setObjectName(QStringLiteral("mnuFriendPopUps_%1").arg(k));
    }

    // The indices skip the separators: 0 is Login, 1 Logoff, 3 Register, 5 Save Log and 7 Exit.
    connect(Item(m_mnuStart, 0), &QAction::triggered, &m_client, &Client::MenuLogin);
    connect(Item(m_mnuStart, 1), &QAction::triggered, &m_client, &Client::MenuLogoff);
    connect(Item(m_mnuStart, 3), &QAction::triggered, &m_client, &Client::MenuRegister);
    connect(Item(m_mnuStart, 5), &QAction::triggered, &m_client, &Client::SaveLog);
    connect(Item(m_mnuStart, 7), &QAction::triggered, &m_client, &Client::MenuExit);
    // Messages, Connections, Edit Message and About open windows that come with their parts.
    connect(Item(m_mnuOptions, 0), &QAction::triggered, this, &frmMain::ShowSettings);
    connect(Item(m_mnuOptions, 1), &QAction::triggered, this, &frmMain::BeginMyUserProfile);
    connect(Item(m_mnuOptions, 2), &QAction::triggered, this, &frmMain::ShowChangePassword);
    // Kept in m_items so other parts can connect them. The Options indices 4 and 5 and the
    // pop-up's 4 sit past a separator.
    m_items.Messages = Item(m_mnuView, 0);
    m_items.Connections = Item(m_mnuView, 1);
    m_items.EditMessage = Item(m_mnuOptions, 4);
    m_items.MessageMode = Item(m_mnuOptions, 5);
    m_items.About = Item(m_mnuHelp, 0);
    m_items.PopUpCall = Item(m_mnuFriendPopUp, 0);
    m_items.PopUpRefresh = Item(m_mnuFriendPopUp, 1);
    m_items.PopUpProfile = Item(m_mnuFriendPopUp, 2);
    m_items.PopUpRemove = Item(m_mnuFriendPopUp, 4);
    // The item must be checkable before ShowMessageMode sets its check mark in ConnectClient.
    m_items.MessageMode->setCheckable(true);
    connect(m_items.MessageMode, &QAction::triggered, this, [this] {
        // The menu passes true here and the label click in eventFilter passes false; what the flag
        // changes is decided in Client.
        m_client.ToggleMessageMode(true);
        // The client decides; the check mark follows it, whatever the click did to it.
        m_items.MessageMode->setChecked(m_client.MessageModeOn());
    });
}

void frmMain::ConnectClient() {
    Client &c = m_client;
    connect(&c, &Client::logAppended, this, &frmMain::AppendLog);
    connect(&c, &Client::titleChanged, this, &QWidget::setWindowTitle);
    connect(&c, &Client::statusLineChanged, lblNS, &QLabel::setText);
    connect(&c, &Client::ipLabelChanged, lblIP, &QLabel::setText);
    connect(&c, &Client::ownNameChanged, lblMsg, &QLabel::setText);
    connect(&c, &Client::messageModeChanged, this, &frmMain::ShowMessageMode);
    // Only Find and Refresh follow this signal; Call, Profile and Remove are left to the friends
    // list.
    connect(&c, &Client::buttonsEnabledChanged, this, [this](bool enabled) {
        cmdFind->setEnabled(enabled);
        cmdRefresh->setEnabled(enabled);
    });
    connect(&c, &Client::exitCaptionChanged, cmdExit, &QPushButton::setText);
    connect(&c, &Client::exitEnabledChanged, cmdExit, &QPushButton::setEnabled);
    connect(&c, &Client::registerWindowRequested, this, &frmMain::ShowRegisterWindow);
    connect(&c, &Client::quitRequested, this, [this] {
        // The other windows are closed first, then the main window through the queued close, which
        // closeEvent accepts only once Client is unloaded.
        CloseOtherWindows();
        // Queued: the request may come from inside this window's own close event.
        QTimer::singleShot(0, this, &QWidget::close);
    });

    // Whatever happened before the window existed.
    if (QString before = c.LogText(); !before.isEmpty()) {
        // For a log of "a\nb\n", "a\nb" is appended, so the box gets no empty last line.
        before.chop(1);  // the last line break; every appended line brings its own
        AppendLog(before);
    }
    // An empty title keeps the "Quorvex" set in the constructor.
    if (!c.Title().isEmpty()) setWindowTitle(c.Title());
    lblNS->setText(c.StatusLine());
    lblIP->setText(c.IpLabel());
    lblMsg->setText(c.OwnName());
    // This also sets the menu check mark, which needs m_items from BuildMenus.
    ShowMessageMode(c.MessageModeOn());
    cmdExit->setText(c.ExitCaption());
}

void frmMain::AppendLog(const QString &line) {
    // Plain text: log lines carry names and texts from peers and the directory. A very long
    // line (a directory's error text, say) is shown in pieces, since the box lays each line
    // out in one go; the saved log keeps it whole.
    if (line.size() <= ui::kShownLineWidth) {
        txtLog->appendPlainText(line);
    } else {
        QString pieces;
        pieces.reserve(line.size() + line.size() / ui::kShownLineWidth);
        for (qsizetype k = 0; k < line.size(); k += ui::kShownLineWidth) {
            if (k > 0) pieces += QLatin1Char('\n');
            pieces += QStringView(line).mid(k, ui::kShownLineWidth);
        }
        txtLog->appendPlainText(pieces);
    }
    // The newest line stays in view.
    txtLog->moveCursor(QTextCursor::End);
    txtLog->ensureCursorVisible();
}

void frmMain::ShowMessageMode(bool on) {
    m_items.MessageMode->setChecked(on);
    lblMsg2->setText(on ? QStringLiteral("Message") : QStringLiteral("Answer"));
    lblMsg2->setStyleSheet(on ? QStringLiteral("background-color: #FFC0C0; color: black;")
                              : QStringLiteral("background-color: #C0FFC0; color: black;"));
    lblMsg2->setAccessibleName(on ? QStringLiteral("Message mode on")
                                  : QStringLiteral("Answering calls"));
}

bool frmMain::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Only a left-button release on lblMsg2 toggles message mode, and that event is consumed
        // so the label does nothing more with it.
        if (watched == lblMsg2) {
            m_client.ToggleMessageMode(false);
            return true;
        }
    }
    // Only Return and Enter on Image1 are taken. Every other key, Space included, goes on to the
    // button's own handling.
    if (watched == Image1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_client.Image1Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Only the first show starts FirstActivation; showing the window again later does nothing
    // more.
    if (m_activatedOnce) return;
    m_activatedOnce = true;
    // After the window is on screen, so that the register window opens above it.
    QTimer::singleShot(0, &m_client, &Client::FirstActivation);
}

void frmMain::closeEvent(QCloseEvent *event) {
    // The close box is Exit: a logged-in user is logged out first.
    if (!m_client.Unloaded()) m_client.MenuExit();
    if (m_client.Unloaded())
        event->accept();
    else
        event->ignore();
}

void frmMain::CloseOtherWindows() {
    // The QPointer checks skip any window that has already closed and been deleted.
    if (m_register) m_register->close();
    if (m_changePassword) m_changePassword->close();
    if (m_profile) m_profile->close();
    if (m_settings) m_settings->close();
}

// ---- secondary windows ---------------------------------------------------------------------

void frmMain::ShowRegisterWindow() {
    // Created on first request and reused while open. Deleting it on close nulls m_register, so
    // the next request builds a fresh window. Its callback opens the settings window.
    if (!m_register) {
        m_register = new frmRegisterUser(
            m_client, [this] { ShowSettings(); }, this);
        m_register->setAttribute(Qt::WA_DeleteOnClose);
    }
    Raise(m_register.data());
}

void frmMain::ShowChangePassword() {
    if (!m_changePassword) {
        m_changePassword = new frmChangePassword(m_client, this);
        m_changePassword->setAttribute(Qt::WA_DeleteOnClose);
    }
    Raise(m_changePassword.data());
}

void frmMain::ShowSettings() {
    if (!m_settings) {
        // The window gets two callbacks into Client: one restarts the server and logs in again,
        // the other saves the settings.
        m_settings = new frmSettings(
            m_client.global(), m_client.prompts(), [this] { m_client.RestartServerAndLogin(); },
            [this] { m_client.SaveSettings(); }, this);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    Raise(m_settings.data());
}

void frmMain::BeginMyUserProfile() {
    if (!m_profile) {
        m_profile = new frmProfile(m_client, this);
        m_profile->setAttribute(Qt::WA_DeleteOnClose);
        // This connection is made once for each new profile window; when that window closes, the
        // Profile button is enabled again.
        connect(m_profile, &frmProfile::closed, this, [this] { cmdProfile->setEnabled(true); });
    }
    const ConnectionRecord &me = m_client.global().Me();
    // ViewOnly and SetupWindow are set again on every call, so a reused window is reset to the
    // own, editable layout before Fill.
    m_profile->ViewOnly = 0;
    m_profile->SetupWindow();
    frmProfile::Entry e;
    e.Name = QString::fromLatin1(me.UserName);
    e.ID = QString::fromLatin1(me.UserID);
    e.IP = QString::fromLatin1(me.IPAddress);
    e.EMail = QString::fromLatin1(me.EMail);
    e.LastUpdate = QString::fromLatin1(me.LastUpdate);
    e.Status = QString::fromLatin1(PresenceName(me.UserStatus));
    // The profile shows the same presence icon as Image1 in the top row.
    e.Icon = Image1->icon();
    m_profile->Fill(e);
    Raise(m_profile.data());
    // Focus goes to OK, so Enter takes the entry as shown.
    m_profile->OkButton()->setFocus();
}

}  // namespace quorvex
