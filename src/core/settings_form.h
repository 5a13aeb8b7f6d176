#pragma once
// What the Settings window edits, kept apart from the widgets: the eight values as the user
// typed them, the checks the OK button makes, and how they are stored.

#include <QString>

#include "core/global.h"

namespace quorvex {

// The directory host the first validation message proposes when the name box is left empty.
inline constexpr char kDefaultDirectoryHost[] = "localhost";

struct SettingsForm {
    QString DirectoryName;
    QString DirectoryPort;
    QString Timeout;
    QString LocalIP;
    QString LocalPort;
    bool VerifyIP = false;
    bool AutoScan = false;
    bool MsgMode = false;
    bool Notify = true;

    // The values the window opens with: the current settings, numbers as decimal text.
    static SettingsForm FromGlobal(const Global &g);

    // The first complaint about the values, or an empty text when OK may store them.
    QString Validate() const;

    // Stores all nine values (texts untrimmed, numbers by their leading number clamped to 32
    // bits, check boxes as 0 or 1). Returns true when any of them differs from before.
    bool Apply(Global &g) const;

    // The listen server has to be restarted when it runs on another address than LocalIP or
    // on another port than LocalPort.
    static bool NeedsRestart(const Global &g);
};

}  // namespace quorvex
