#pragma once
// The real message boxes and file dialogs. Information never waits: it is reached from packet
// handlers and socket signals. The questions and file dialogs are modal and wait for their
// answer, so only user actions ask them.

#include <QPointer>
#include <QWidget>

#include "core/prompts.h"

namespace quorvex {

class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void Information(const QString &text, Icon icon) override;
    bool Question(const QString &text, const QString &title, bool defaultNo) override;
    bool OkCancel(const QString &text) override;
    QString OpenFile(const QString &title, const QString &filter) override;
    QString SaveFile(const QString &title, const QString &filter,
                     const QString &proposedName) override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace quorvex
