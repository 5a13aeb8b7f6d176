/*
 * Runs one chat line's window. It shows the conversation and lists the line's members from
 * CallService. It turns typing, the Secure and Give File presses and dropped files into calls on
 * the service or signals for the owner. Member rows carry their slot in Qt::UserRole, and
 * SelectedSlots reads those tags back, so each action works on the members picked in the list.
 * ShowMembers rebuilds the list from the service's ChatLine and AppendTranscript adds received
 * text. Closing the window closes the line in the service unless Unload said that had already
 * happened.
 */
#include "ui/frmChat.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "chat/call_service.h"
#include "friends/icons.h"
#include "net/line_ends.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Named;

namespace {

// Outgoing text becomes Latin-1 bytes before CrLfLines, so characters outside Latin-1 arrive as
// '?'.
QByteArray ForWire(const QString &text) { return CrLfLines(text.toLatin1()); }

}  // namespace

frmChat::frmChat(CallService &calls, const IconSet &icons, int masterIndex, QWidget *parent)
    : QWidget(parent, Qt::Window), MasterIndex(masterIndex), m_calls(calls), m_icons(icons) {
    setObjectName(QStringLiteral("frmChat"));
    setWindowTitle(QStringLiteral("Quorvex [%1] ").arg(MasterIndex));

    txtIn = Named(new QPlainTextEdit, "txtIn");
    txtIn->setReadOnly(true);
    // The window keeps the newest lines only, like the transcript behind it.
    txtIn->setMaximumBlockCount(20000);
    txtIn->setAccessibleName(QStringLiteral("txtIn"));
    txtIn->setAccessibleDescription(QStringLiteral("Conversation"));
    txtOut = Named(new QPlainTextEdit, "txtOut");
    txtOut->setTabChangesFocus(true);
    // Three text lines tall, plus 12 pixels for the frame and margins.
    txtOut->setFixedHeight(txtOut->fontMetrics().lineSpacing() * 3 + 12);
    // The filter lets eventFilter see txtOut's key presses before the editor handles them.
    txtOut->installEventFilter(this);
    Label1 = Named(ui::Caption(QStringLiteral("Enter your message below:"), txtOut), "Label1");
    cmdSend = Named(new QPushButton(QStringLiteral("Send Msg")), "cmdSend");
    chkAutoSend = Named(new QCheckBox(QStringLiteral("Auto-Send on Enter")), "chkAutoSend");

    ListView1 = Named(new QTreeWidget, "ListView1");
    ListView1->setAccessibleName(QStringLiteral("ListView1"));
    ListView1->setAccessibleDescription(QStringLiteral("Members"));
    ListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Secure")});
    ListView1->setRootIsDecorated(false);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->resizeSection(0, 93);
    ListView1->header()->resizeSection(1, 50);
    // Fixed to the two column widths plus 6 for the frame, so the list never widens with the
    // window.
    ListView1->setFixedWidth(93 + 50 + 6);
    cmdSecure = Named(new QPushButton(QStringLiteral("Secure")), "cmdSecure");

    Frame1 = Named(new QGroupBox(QStringLiteral("Upload File")), "Frame1");
    cmdPut = Named(new QPushButton(QStringLiteral("Give File")), "cmdPut");
    txtPacketSize = Named(new QLineEdit(QStringLiteral("6000")), "txtPacketSize");
    // The box accepts whole numbers from 1 to 16 MiB. The text is still passed on as typed and
    // parsed by whoever handles the signal.
    txtPacketSize->setValidator(new QIntValidator(1, 16 * 1024 * 1024, txtPacketSize));
    txtPacketSize->setMaximumWidth(80);
    // Files dropped from the file manager are given like Give File gives them.
    setAcceptDrops(true);
    Label2 = Named(ui::Caption(QStringLiteral("Packet Size:"), txtPacketSize), "Label2");
    auto *frame = new QGridLayout(Frame1);
    frame->addWidget(cmdPut, 0, 0, 1, 2);
    frame->addWidget(Label2, 1, 0);
    frame->addWidget(txtPacketSize, 1, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(ListView1, 1);
    side->addWidget(cmdSecure);
    side->addWidget(Frame1);

    auto *sendRow = new QHBoxLayout;
    sendRow->addWidget(chkAutoSend);
    sendRow->addStretch(1);
    sendRow->addWidget(cmdSend);

    auto *main = new QVBoxLayout;
    main->addWidget(txtIn, 1);
    main->addWidget(Label1);
    main->addWidget(txtOut);
    main->addLayout(sendRow);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(main, 1);
    layout->addLayout(side);

    setTabOrder(txtOut, cmdSend);
    setTabOrder(cmdSend, chkAutoSend);
    setTabOrder(chkAutoSend, ListView1);
    setTabOrder(ListView1, cmdSecure);
    setTabOrder(cmdSecure, cmdPut);
    setTabOrder(cmdPut, txtPacketSize);
    setTabOrder(txtPacketSize, txtIn);

    connect(cmdSend, &QPushButton::clicked, this, &frmChat::cmdSend_Click);
    connect(cmdSecure, &QPushButton::clicked, this, &frmChat::cmdSecure_Click);
    connect(cmdPut, &QPushButton::clicked, this, [this] {
        emit giveFileRequested(MasterIndex, SelectedSlots(), txtPacketSize->text());
    });
    connect(chkAutoSend, &QCheckBox::toggled, this, &frmChat::UpdateAutoSend);
    chkAutoSend->setChecked(true);
    UpdateAutoSend();
    resize(520, 340);
    txtOut->setFocus();
}

void frmChat::UpdateAutoSend() {
    // A plain widget has no default button; Enter in txtOut is caught below instead, and the
    // button shows that it is the one Enter presses.
    cmdSend->setDefault(chkAutoSend->isChecked());
}

bool frmChat::eventFilter(QObject *watched, QEvent *event) {
    if (watched == txtOut && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Shift+Enter still starts a new line of the same message.
        if (enter && chkAutoSend->isChecked() && !(key->modifiers() & Qt::ShiftModifier)) {
            cmdSend->click();
            // Returning true swallows the key, so no newline is added to the message being sent.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<int> frmChat::SelectedSlots() const {
    QList<int> picked;
    for (int k = 0; k < ListView1->topLevelItemCount(); ++k) {
        const QTreeWidgetItem *item = ListView1->topLevelItem(k);
        // The result follows the order of the list rows, not the order in which the rows were
        // selected.
        if (item->isSelected()) picked.append(item->data(0, Qt::UserRole).toInt());
    }
    return picked;
}

namespace {
QStringList LocalFiles(const QMimeData *mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) paths << url.toLocalFile();
    return paths;
}
}  // namespace

void frmChat::dragEnterEvent(QDragEnterEvent *event) {
    // Leaving the enter event unaccepted refuses the drag, so dropEvent runs only for drags that
    // hold at least one local file.
    if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmChat::dropEvent(QDropEvent *event) {
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    // Each drop uses the selection and packet size as they are at the moment of the drop.
    emit filesDropped(MasterIndex, SelectedSlots(), paths, txtPacketSize->text());
}

void frmChat::cmdSend_Click() {
    m_calls.SendText(MasterIndex, SelectedSlots(), ForWire(txtOut->toPlainText()));
    txtOut->clear();
    txtOut->setFocus();
}

void frmChat::cmdSecure_Click() {
    // The service builds the prompt for the chosen members and the owner shows it.
    // SecureConnections later applies the password to whatever is selected when it is called.
    emit secureRequested(MasterIndex, m_calls.SecurePrompt(MasterIndex, SelectedSlots()));
}

void frmChat::SecureConnections(const QByteArray &password) {
    m_calls.SecureConnections(MasterIndex, SelectedSlots(), password);
}

void frmChat::ShowMembers() {
    const ChatLine &line = m_calls.Line(MasterIndex);
    UserIndex = line.UserIndex;
    // The selection is saved by slot before the list is cleared and put back on the rebuilt rows,
    // so a refresh keeps the user's picks. A member who has left simply drops out of the
    // selection.
    const QList<int> selected = SelectedSlots();
    ListView1->clear();
    for (const ChatMember &m : line.Members) {
        auto *item = new QTreeWidgetItem(ListView1, {QString::fromLatin1(m.UserName), m.Secure});
        // A mood outside the pictures shows the unknown face.
        item->setIcon(0, m_icons.Icon(m.Mood >= 1 && m.Mood <= IconSet::kCount ? m.Mood : 3));
        item->setData(0, Qt::UserRole, m.Slot);
        item->setSelected(selected.contains(m.Slot));
    }
}

void frmChat::AppendTranscript(const QByteArray &text) {
    QTextCursor end = txtIn->textCursor();
    end.movePosition(QTextCursor::End);
    // Inserting through a separate cursor moved to the end keeps new text away from wherever the
    // user has clicked or selected.
    end.insertText(ui::ShownPeerText(text));
    // The newest line stays in view.
    txtIn->setTextCursor(end);
    txtIn->ensureCursorVisible();
}

void frmChat::Unload() {
    // The flag is set before close(), so closeEvent does not ask the service to close the line a
    // second time.
    m_unloaded = true;
    close();
}

void frmChat::closeEvent(QCloseEvent *event) {
    // This guard also keeps a repeated close from closing the line twice.
    if (!m_unloaded) {
        m_unloaded = true;
        m_calls.CloseChatLine(MasterIndex);
    }
    event->accept();
}

}  // namespace quorvex
