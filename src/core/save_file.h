#pragma once
// Replacing a file whole, so that a failed save never leaves it cut short.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace quorvex {

// Writes data to a new file beside path and renames it over path only when every byte has
// reached the disk. On failure the old file stays as it was, nothing is left behind, false is
// returned and *error (when given) says why. permissions, when not empty, apply to the new file.
bool SaveFileAtomically(const QString &path, const QByteArray &data,
                        QFileDevice::Permissions permissions = {}, QString *error = nullptr);

}  // namespace quorvex
