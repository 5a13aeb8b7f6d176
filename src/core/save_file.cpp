#include "core/save_file.h"

#include <QSaveFile>

namespace quorvex {

bool SaveFileAtomically(const QString &path, const QByteArray &data,
                        QFileDevice::Permissions permissions, QString *error) {
    QSaveFile file(path);
    auto fail = [&] {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) return fail();
    if (permissions) file.setPermissions(permissions);
    // Flushed here because commit() on this Qt only notices failed write() calls: a buffer
    // that fails to reach the disk at commit time (disk full) would still be renamed over the
    // good file, cut short.
    if (file.write(data) != data.size() || !file.flush()) return fail();
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace quorvex
