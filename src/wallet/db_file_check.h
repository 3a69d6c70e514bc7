// The database library's verifier and salvage, run on a file in a process of their own. No check
// of the headers foresees every way they fail on a damaged file: an item's length a few bytes off
// makes them corrupt the heap and abort, a metadata page's flags and partition count make them
// allocate gigabytes. So they run in a child, the running program started again
// (bounded_child.h), in an environment of its own without a log, whose memory, processor time and
// wall-clock time are bounded by multiples of the file's size with a wide margin (DbFileCheckBounds):
// a crash, an exceeded bound or a time-out there ends only the child, and counts as a file the
// library cannot read. A child that cannot be had at all counts as no check. A salvage's records, keys among them, come back through a pipe, never
// through a file.
//
// Every program that links the wallet's database code answers the child's arguments before its
// main runs: the daemon, the graphical program, the test programs built on them, and the unit tests.
#ifndef ZORVANE_WALLET_DB_FILE_CHECK_H
#define ZORVANE_WALLET_DB_FILE_CHECK_H

#include "support/allocators.h"
#include "util/bounded_child.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

// What the child runs.
enum class DbFileCheckKind {
    VERIFY,             // the verifier, then a read of every record of the database "main"
    SALVAGE,            // a salvage that stops at the first error
    SALVAGE_AGGRESSIVE, // a salvage that reads on past errors
};

// How a check ran.
struct DbFileCheck {
    // The library ran to its end: nResult is what it returned, dump what a salvage wrote (its dump
    // format, in pinned memory wiped on release).
    bool fRan = false;
    int nResult = 0;
    SecureString dump;
    // Otherwise how the child ended, for the log ("was ended by signal 6 (Aborted)").
    std::string strFailure;
    // The child could not be had at all, for a reason of the system: it could not be started (no
    // /proc, as in a bare chroot; no process or descriptor to spare), could not set up its bounds
    // or its environment, or could not be followed. That says nothing of the file.
    bool fCouldNotRun = false;
};

// The bounds of a check of a file of nFileSize bytes. A sound file is read in well under a second
// per 10 MiB with a few MiB of memory, and its dump is less than twice its size: the bounds leave a
// margin of more than ten times that, so that only a file that sends the library astray reaches
// them.
struct DbFileCheckBounds {
    uint64_t nMemoryBytes = 0;
    uint64_t nCpuSeconds = 0;
    BoundedChildLimits limits;
};
DbFileCheckBounds BoundsForFile(uint64_t nFileSize);

// Runs kind on strFile (a name inside dir, as the library resolves it) in a child whose environment
// is rooted in dir and appends the library's messages to pathErrorFile. Does not throw.
DbFileCheck CheckDatabaseFile(DbFileCheckKind kind, const boost::filesystem::path& dir,
                              const boost::filesystem::path& pathErrorFile, const std::string& strFile);

#endif // ZORVANE_WALLET_DB_FILE_CHECK_H
