/*
 * Moves the Settings window's values between its text and check boxes and Global. FromGlobal fills
 * the form, Validate gives the first objection to the typed values, and Apply stores them and
 * reports whether anything changed. NeedsRestart then compares the running listen address and port
 * in slot 0 with the stored LocalIP and LocalPort.
 */
#include "core/settings_form.h"

#include "net/fields.h"

namespace quorvex {

namespace {

// Text is converted to Latin-1 and read by Int32Of, the same reader ApplySetting uses for the
// file's numbers.
qint32 NumberOf(const QString &text) { return Int32Of(text.toLatin1()); }

qint16 FlagOf(bool checked) { return checked ? 1 : 0; }

}  // namespace

SettingsForm SettingsForm::FromGlobal(const Global &g) {
    SettingsForm f;
    f.DirectoryName = QString::fromLatin1(g.DirectoryServer);
    f.DirectoryPort = QString::number(g.DirectoryPort);
    f.Timeout = QString::number(g.DSTimeout);
    f.LocalIP = QString::fromLatin1(g.LocalIP);
    f.LocalPort = QString::number(g.LocalPort);
    f.VerifyIP = g.VerifyIP != 0;
    f.AutoScan = g.AutoScan != 0;
    f.MsgMode = g.MsgMode != 0;
    f.Notify = g.Notify != 0;
    return f;
}

QString SettingsForm::Validate() const {
    QString name = DirectoryName;
    while (name.endsWith(u' ')) name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("No Directory Name specified.\nDefault: ") +
               QLatin1String(kDefaultDirectoryHost);
    if (NumberOf(DirectoryPort) < 1)
        return QStringLiteral("Directory Port invalid or not specified.\nDefault: %1")
            .arg(kDefaultDirectoryPort);
    // The checks run in the window's order and stop at the first failure; a timeout of "9" fails,
    // "10" passes.
    if (NumberOf(Timeout) < 10) return QStringLiteral("Minimum timeout is 10 seconds.");
    if (NumberOf(LocalPort) < 1)
        return QStringLiteral("Local Port invalid or not specified.\nDefault: %1")
            .arg(kDefaultLocalPort);
    return {};
}

bool SettingsForm::Apply(Global &g) const {
    const QByteArray name = DirectoryName.toLatin1();
    const QByteArray ip = LocalIP.toLatin1();
    const qint32 dirPort = NumberOf(DirectoryPort);
    const qint32 timeout = NumberOf(Timeout);
    const qint32 localPort = NumberOf(LocalPort);
    // Computed before any field is overwritten, so each value is compared against the old one.
    const bool changed = name != g.DirectoryServer || dirPort != g.DirectoryPort ||
                         ip != g.LocalIP || localPort != g.LocalPort ||
                         FlagOf(VerifyIP) != g.VerifyIP || FlagOf(AutoScan) != g.AutoScan ||
                         FlagOf(MsgMode) != g.MsgMode || timeout != g.DSTimeout ||
                         FlagOf(Notify) != g.Notify;
    g.DirectoryServer = name;
    g.DirectoryPort = dirPort;
    g.DSTimeout = timeout;
    g.LocalIP = ip;
    g.LocalPort = localPort;
    g.VerifyIP = FlagOf(VerifyIP);
    g.AutoScan = FlagOf(AutoScan);
    g.MsgMode = FlagOf(MsgMode);
    g.Notify = FlagOf(Notify);
    return changed;
}

bool SettingsForm::NeedsRestart(const Global &g) {
    return g.Me().IPAddress != g.LocalIP || (g.LocalPort > 0 && g.Me().Port != g.LocalPort);
}

}  // namespace quorvex
