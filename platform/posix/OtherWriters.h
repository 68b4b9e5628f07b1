#pragma once
// Inside the POSIX file layer: noticing other programs that change a file
// while a save copies it, whether they rewrite it in place or put a file of
// their own in its place by rename. They take no lock of ours, so the save
// uses what the system tells about the file itself.
#include <sys/stat.h>

#include <string>

namespace platform::posix {

// The file as the save began to copy it.
struct CopiedFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool leased = false;  // a read lease watches it (see WatchForWriters)
};

enum class Watch {
    Watching,       // `leased` tells whether a lease watches for writers
    OpenForWriting  // another program has the file open for writing now
};

// Records the file open as `fd` and takes a read lease on it where the
// system gives one (the file's owner may; Linux refuses it while anyone has
// the file open for writing, and breaks it when someone opens it for writing
// or truncates it later). Without a lease (another user's file, a file
// system without leases) only what the file's status shows is watched.
Watch WatchForWriters(int fd, CopiedFile& copied);

// Whether the file changed since it was recorded: written or truncated in
// place, opened for writing (the lease broken), or no longer the file at
// `name` in the folder.
bool ChangedSince(int folderFd, const std::string& name, int fd, const CopiedFile& copied);

enum class PutOutcome {
    InPlace,      // the new file is in place, the old one removed
    FileChanged,  // nothing was put in place: the file is not the one copied
    OtherAside    // another program's file came out and could not be put back:
                  // it is at `tempName` now, and the new file in place
};

// Puts the temporary file `tempName` in the place of `name` (both in the
// folder of `folderFd`) in one step, unless the file there is no longer the
// one copied (`copied` null: there was none). The two are swapped
// (RENAME_EXCHANGE), what came out is checked to be the file copied,
// untouched, and then removed; if it is not, they are swapped back and the
// other program's file stays in place. A file system that cannot swap gets
// a plain rename after the check. The rename step's failure raises.
PutOutcome PutInPlace(int folderFd, const std::string& tempName, const std::string& name, const std::string& target,
                      int fd, const CopiedFile* copied);

// Ends the watch on `fd` (before it is closed).
void StopWatching(int fd, const CopiedFile& copied);

}  // namespace platform::posix
