/*
 * Builds a DirectoryEntry from a look-up answer's fields, or nothing when fewer than seven
 * arrived.
 */
#include "core/friend_directory.h"

#include "net/fields.h"

namespace quorvex {

std::optional<DirectoryEntry> ReadDirectoryEntry(const ParsedFields &f) {
    if (f.count() < 7) return std::nullopt;
    return DirectoryEntry{f[1], f[2], f[3], Int16Of(f[4]), Int16Of(f[5]), f[6], f[7]};
}

}  // namespace quorvex
