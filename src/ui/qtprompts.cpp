#include "ui/qtprompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quorvex {

namespace {
const QString kTitle = QStringLiteral("Quorvex");

// Messages quote names and texts from peers and the directory: shown as they are, never as
// rich text, which would load the pictures that markup names.
void MakePlain(QMessageBox &box) { box.setTextFormat(Qt::PlainText); }
}  // namespace

void QtPrompts::Information(const QString &text, Icon icon) {
    // Packet handlers and socket signals tell the user things through here (a refused call, a
    // directory answer): a modal box would run a nested event loop inside them. Nothing waits
    // for an OK, so the box stays up on its own and goes when it is closed.
    auto *box = new QMessageBox(icon == Icon::Information ? QMessageBox::Information
                                : icon == Icon::Question  ? QMessageBox::Question
                                                          : QMessageBox::NoIcon,
                                kTitle, text, QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    MakePlain(*box);
    box->show();
}

bool QtPrompts::Question(const QString &text, const QString &title, bool defaultNo) {
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? kTitle : title, text,
                    QMessageBox::Yes | QMessageBox::No, m_parent);
    MakePlain(box);
    box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool QtPrompts::OkCancel(const QString &text) {
    QMessageBox box(QMessageBox::Question, kTitle, text, QMessageBox::Ok | QMessageBox::Cancel,
                    m_parent);
    MakePlain(box);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

QString QtPrompts::OpenFile(const QString &title, const QString &filter) {
    return QFileDialog::getOpenFileName(m_parent, title, QString(), filter);
}

QString QtPrompts::SaveFile(const QString &title, const QString &filter,
                            const QString &proposedName) {
    return QFileDialog::getSaveFileName(m_parent, title, proposedName, filter);
}

}  // namespace quorvex
