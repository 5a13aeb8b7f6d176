#pragma once
// Every message box and file dialog goes through this interface: the windows get the Qt
// implementation, tests a fake that answers at once.

#include <QString>

namespace quorvex {

class Prompts {
public:
    enum class Icon { None, Information, Question };
    virtual ~Prompts() = default;
    // A box with an OK button. Returns at once: network handlers tell the user things through
    // it, and nothing waits for the OK.
    virtual void Information(const QString &text, Icon icon = Icon::Information) = 0;
    // The rest wait for the user's answer: ask them from user actions only, never from a
    // network handler.
    // Yes/No with a question icon; true for Yes. An empty title is the program's; defaultNo
    // makes No the button that Enter presses.
    virtual bool Question(const QString &text, const QString &title = {},
                          bool defaultNo = false) = 0;
    // OK/Cancel; true for OK.
    virtual bool OkCancel(const QString &text) = 0;
    // File dialogs; an empty result means the user cancelled.
    virtual QString OpenFile(const QString &title, const QString &filter) = 0;
    virtual QString SaveFile(const QString &title, const QString &filter,
                             const QString &proposedName) = 0;
};

}  // namespace quorvex
