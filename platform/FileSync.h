#ifndef TARNWICK_PLATFORM_FILESYNC_H
#define TARNWICK_PLATFORM_FILESYNC_H

#include <QString>

// Getting a file's bytes onto the disk itself, not only to the system: a
// file that is about to be given its final name must still be whole after a
// power cut.
namespace FileSync {

// Blocks until what the system holds of the file is on the disk; false when
// the file cannot be opened or the system reports a failure.
bool toDisk(const QString& path);

} // namespace FileSync

#endif
