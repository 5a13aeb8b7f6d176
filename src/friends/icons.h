#pragma once
// The nine friends-list pictures, by icon index 1..9: presence codes 1 (offline), 3 (unknown)
// and 4 (message mode), and the six mood codes.

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <array>
#include <functional>

namespace quorvex {

class IconSet {
public:
    static constexpr int kCount = 9;
    // File names in icon-index order (index 1 first).
    static const std::array<const char *, kCount> kFileNames;

    // Reads the pictures from folder (which holds icons/16x16/). A file that is missing or
    // unreadable falls back to the copy built into the program and is logged once.
    void LoadIcons(const QString &folder, const std::function<void(const QByteArray &)> &log);

    // The picture for an icon index; a null icon outside 1..9.
    QIcon Icon(int index) const;
    // Whether index k came from the built-in copy.
    bool IsFallback(int index) const;

private:
    std::array<QIcon, kCount + 1> m_icons;
    std::array<bool, kCount + 1> m_fallback{};
};

// The folder that holds icons/16x16/ for a client run from exeDir: exeDir itself when the
// pictures are there (a build folder, or a copy unpacked anywhere), else the installed data
// folder beside it (exeDir/../share/quorvex). The built-in copies cover whatever is missing.
QString IconFolderFor(const QString &exeDir);

// The icon rule for friends and the own icon: the presence code, or the mood when online.
inline int IconIndexFor(int status, int mood) { return status == 2 ? mood : status; }

// What the directory's presence code reads as.
QByteArray StatusText(int status);

// The presence a row's icon index stands for, as the friend's profile shows it.
QByteArray PresenceName(int iconIndex);

}  // namespace quorvex
