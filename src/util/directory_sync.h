// Putting names on the disk. A file's creation, a rename to it or its removal lasts through a
// power cut only once the directory that holds the name was synced after the change: a file
// system may keep the new bytes of a file and lose the name that leads to them. Every writer of
// durable files syncs the directory of each name it changes through these functions.
#ifndef ZORVANE_UTIL_DIRECTORY_SYNC_H
#define ZORVANE_UTIL_DIRECTORY_SYNC_H

#include <boost/filesystem/path.hpp>

// How a directory's entries are put on the disk: the system's sync of the directory unless a test
// installed another (to see which directories are synced, or to make a sync fail).
class DirectorySyncer
{
public:
    virtual ~DirectorySyncer() = default;
    // Puts the entries of dir on the disk; 0, or the errno value of the failure.
    virtual int Sync(const boost::filesystem::path& dir) const = 0;
};

// Installs syncer (not owned; it must outlive its use), or the system's for nullptr.
void SetDirectorySyncer(const DirectorySyncer* syncer);

// Puts the entries of dir (the names a creation, a rename or a removal changed) on the disk.
// False, errno set, when the directory cannot be opened or synced: the changed names may then be
// lost at a power cut, whatever a later sync does.
[[nodiscard]] bool CommitDirectory(const boost::filesystem::path& dir);
// CommitDirectory of the directory that holds p ("." for a bare name).
[[nodiscard]] bool CommitDirectoryOf(const boost::filesystem::path& p);

// Names that the database libraries change while they work: the change is noted here, and the
// directory synced after the next sync of a file in it, so that a name lasts no later than the
// bytes it leads to and before anything that relies on those bytes is written (a page that names
// a new log file, say). Safe from any thread.
//
// Notes that the name p was created, renamed to or from, or removed.
void NoteNameChange(const boost::filesystem::path& p);
// After a sync of the file open as fd: commits its directory when a name in it changed since
// that directory was last committed. False, errno set, when that commit fails (the pending
// change stays noted); true when nothing was pending.
[[nodiscard]] bool CommitNamesBesideFile(int fd);

#endif // ZORVANE_UTIL_DIRECTORY_SYNC_H
