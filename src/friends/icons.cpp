/*
 * Loads the nine friends-list pictures and maps presence and icon codes to names. Arrays are sized
 * kCount + 1 and indexed 1..9, leaving slot 0 unused, so icon codes index them directly. Each
 * picture comes from the icons folder or, failing that, from the built-in resources, and
 * IsFallback reports which. IconFolderFor chooses that folder before LoadIcons runs.
 */
#include "friends/icons.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

namespace quorvex {

const std::array<const char *, IconSet::kCount> IconSet::kFileNames = {
    "offline.ico", "faceh.ico",     "msgd.ico",       "msgmode.ico", "facetoasted.ico",
    "facesad.ico", "facesmoke.ico", "facestoned.ico", "facen.ico"};

void IconSet::LoadIcons(const QString &folder, const std::function<void(const QByteArray &)> &log) {
    const QDir dir(QDir(folder).filePath(QStringLiteral("icons/16x16")));
    // k runs over icon indexes while kFileNames is read at k - 1.
    for (int k = 1; k <= kCount; ++k) {
        const QString name = QString::fromLatin1(kFileNames[k - 1]);
        QImage image(dir.filePath(name));
        // Recorded before the built-in copy is loaded, so IsFallback tells which pictures came
        // from the folder.
        m_fallback[k] = image.isNull();
        if (image.isNull()) {
            const QByteArray line = "Icon " + dir.filePath(name).toLocal8Bit() +
                                    " missing or unreadable; using the built-in picture.";
            // Also on standard error: a missing picture means a broken installation.
            qWarning("%s", line.constData());
            if (log) log(line);
            image.load(QStringLiteral(":/icons/16x16/") + name);
        }
        m_icons[k] = QIcon(QPixmap::fromImage(image));
    }
}

QString IconFolderFor(const QString &exeDir) {
    const QDir beside(exeDir);
    // A folder beside the executable wins over the installed data folder.
    if (beside.exists(QStringLiteral("icons/16x16"))) return beside.absolutePath();
    const QString installed = beside.filePath(QStringLiteral(QUORVEX_DATA_FROM_BIN));
    if (QDir(installed).exists(QStringLiteral("icons/16x16")))
        return QDir::cleanPath(QDir(installed).absolutePath());
    // Neither folder holds the pictures: the executable's folder is returned and LoadIcons falls
    // back for each picture.
    return beside.absolutePath();
}

QIcon IconSet::Icon(int index) const {
    return (index >= 1 && index <= kCount) ? m_icons[index] : QIcon();
}

bool IconSet::IsFallback(int index) const {
    return index >= 1 && index <= kCount && m_fallback[index];
}

QByteArray StatusText(int status) {
    switch (status) {
        case 1: return "Offline";
        case 2: return "Online";
        case 4: return "Message Mode";
        // Code 3 and any other code read as Unknown through the default.
        default: return "Unknown";
    }
}

QByteArray PresenceName(int iconIndex) {
    switch (iconIndex) {
        case 1: return "Offline";
        case 3: return "Unknown";
        case 4: return "Message Mode";
        // Icon 2 is shared by presence Online and the Happy mood; indexes 5 to 9 are moods, which
        // are shown only for online users.
        default: return "Online";  // 2 and every mood icon
    }
}

}  // namespace quorvex
