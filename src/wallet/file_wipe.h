// Removing a file that holds keys in the clear: its bytes are overwritten with zeros on the disk
// before its name goes, so that the keys do not stay readable in its blocks.
#ifndef ZORVANE_WALLET_FILE_WIPE_H
#define ZORVANE_WALLET_FILE_WIPE_H

#include <boost/filesystem/path.hpp>

// Overwrites the regular file at path with zeros, syncs it and removes it. A link, or a file with
// a second name (whose bytes the other name would still show, and which may be the wallet itself),
// is left as it is. Throws boost::filesystem::filesystem_error when the file is such, or cannot be
// opened, written, synced or removed.
void WipeFile(const boost::filesystem::path& path);

// WipeFile of every file under dir, then the removal of dir. Throws as WipeFile does, or when a
// directory cannot be listed or removed; what was wiped before stays wiped.
void WipeDirectory(const boost::filesystem::path& dir);

#endif // ZORVANE_WALLET_FILE_WIPE_H
