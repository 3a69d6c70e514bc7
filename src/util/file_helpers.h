// File operations that need care: replacing renames, tolerant directory creation, flushing to
// the disk, truncation and pre-allocation of block files, and the open-file budget.
#ifndef ZORVANE_UTIL_FILE_HELPERS_H
#define ZORVANE_UTIL_FILE_HELPERS_H

#include "util/directory_sync.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// Renames source over target in one system call; false (both files unchanged) on failure.
[[nodiscard]] bool RenameFileOver(const boost::filesystem::path& source, const boost::filesystem::path& target);
// RenameFileOver, then commits the directories of both names (CommitDirectoryOf), so that the
// rename lasts through a power cut. False when the rename fails (both files unchanged), or when a
// directory sync fails: the rename is then done but may be undone by a power cut.
[[nodiscard]] bool RenameFileOverAndCommit(const boost::filesystem::path& source, const boost::filesystem::path& target);
// The name of the new file ReplaceFileContents writes beside target: target + ".new".
boost::filesystem::path ReplacementPath(const boost::filesystem::path& target);
// Replaces the file at target by what write puts into a new file beside it (ReplacementPath):
// the new file is flushed to the disk, renamed over target and the directory committed. False
// when the new file cannot be created, write returns false or any write, flush or the rename
// fails; target then stays as it was and the new file is removed.
// When write throws, the new file is removed and the exception passes on. False too, logged,
// when the sync of the directory fails after the rename: the new contents are in place, but a
// power cut may bring the old ones back.
[[nodiscard]] bool ReplaceFileContents(const boost::filesystem::path& target, const std::function<bool(FILE*)>& write);
// ReplaceFileContents for a file that holds secrets: the new file is readable and writable by its
// owner alone from its creation on, whatever the umask or the mode of a file left under its name.
// The new file is created as CreateNewOwnerOnlyFile creates it: nothing left under its name, a link
// to another file included, receives a byte.
[[nodiscard]] bool ReplaceFileContentsOwnerOnly(const boost::filesystem::path& target,
                                                const std::function<bool(FILE*)>& write);
// How a replacement of a file's contents ended.
enum class ReplaceOutcome {
    REPLACED,      // the new contents are at target, and the name is on the disk
    UNCHANGED,     // target is as it was, the new file removed
    NAME_UNSYNCED, // the new contents are at target, but the sync of the directory failed (errno
                   // set): a power cut may bring the old ones back
};
// ReplaceFileContentsOwnerOnly, telling how it ended.
[[nodiscard]] ReplaceOutcome ReplaceOwnerOnlyFile(const boost::filesystem::path& target,
                                                  const std::function<bool(FILE*)>& write);
// Creates p as a new, empty file open for writing, readable and writable by its owner alone
// whatever the umask. What lies under the name (a file left by an earlier attempt, a hard or a
// symbolic link to any other file) is removed first, and the creation refuses to open anything
// that takes the name meanwhile, a link included. The descriptor, or -1 with errno set.
int CreateNewOwnerOnlyFile(const boost::filesystem::path& p);
// Copies the bytes of source into target, created by CreateNewOwnerOnlyFile, by reading and
// writing them (so also to another file system), and puts target on the disk. False, with target
// removed and strError saying which step failed, when a read, a write or the sync fails.
[[nodiscard]] bool CopyFileToNew(const boost::filesystem::path& source, const boost::filesystem::path& target,
                                 std::string& strError);
// Creates the single directory p: true when created, false when it already was a directory.
// Throws boost::filesystem::filesystem_error otherwise (e.g. a missing parent).
bool TryCreateDirectory(const boost::filesystem::path& p);
// Creates the directory p and its missing parents, as boost::filesystem::create_directories does
// (and throws as it does), and commits the name of each directory it created. False when such a
// commit fails: the directory is there, but a power cut may take it and what is put in it.
[[nodiscard]] bool CreateDirectoriesAndCommit(const boost::filesystem::path& p);
// Flushes the stream's buffer to the system and the file's data to the disk (fflush + fsync);
// false when either fails: what was written may then not be on the disk, however a later call
// ends (a failed sync can drop the data it could not write).
[[nodiscard]] bool CommitFile(FILE* file);
// Flushes the file at p to the disk; false when it cannot be opened or synced.
[[nodiscard]] bool CommitFileAt(const boost::filesystem::path& p);
// Sets the file's length; true on success.
[[nodiscard]] bool TruncateFileTo(FILE* file, uint32_t length);
// Makes the file at least offset + length bytes long (never shrinks it); errors are ignored.
void ReserveFileRange(FILE* file, uint32_t offset, uint32_t length);
// Raises the open-file limit toward wanted and returns the number of descriptors available.
int RaiseOpenFileLimit(int wanted);
// The system's temporary directory; throws boost::filesystem::filesystem_error when none.
boost::filesystem::path GetTempDirectory();

#endif // ZORVANE_UTIL_FILE_HELPERS_H
