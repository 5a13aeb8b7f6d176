#pragma once
// The program's title and version, shown by the main window's caption and the About box.

#include <QString>

namespace quorvex {

inline constexpr int kVersionMajor = QUORVEX_VERSION_MAJOR;
inline constexpr int kVersionMinor = QUORVEX_VERSION_MINOR;

inline QString ProgramTitle() { return QStringLiteral("Quorvex"); }

// "0.3"
inline QString VersionText() { return QStringLiteral("%1.%2").arg(kVersionMajor).arg(kVersionMinor); }

}  // namespace quorvex
