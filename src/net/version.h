#pragma once
// The release both programs were built from, as their title bars, About boxes and --version
// show it. The numbers come from the project's version in the build.

#include <QString>

namespace quorvex {

inline constexpr int kVersionMajor = QUORVEX_VERSION_MAJOR;
inline constexpr int kVersionMinor = QUORVEX_VERSION_MINOR;
inline constexpr int kVersionPatch = QUORVEX_VERSION_PATCH;

inline QString ProgramTitle() { return QStringLiteral("Quorvex"); }

// "0.3": what the client shows.
inline QString VersionText() {
    return QStringLiteral("%1.%2").arg(kVersionMajor).arg(kVersionMinor);
}

// "0.3.0": the whole release, as the directory's --version prints it.
inline QString ReleaseText() { return VersionText() + QStringLiteral(".%1").arg(kVersionPatch); }

}  // namespace quorvex
