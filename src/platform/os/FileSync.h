#pragma once
// Flushing a written file's data to the disk before it replaces another one.
// A failed flush means the new bytes may not survive a crash, so callers keep
// the old file and fail instead.
#include <cstddef>
#include <functional>

namespace filesync {

// The whole of ASize bytes at AData written to the descriptor, interrupted
// writes retried: 0, or the system's error (EIO for a write that took
// nothing). Nothing is synced.
int writeAll(int fd, const char *AData, std::size_t ASize);

// fdatasync on the descriptor; true when the data reached the disk.
bool syncData(int fd);

// Tests replace the system call to inject a failure (nullptr restores it).
void setSyncHookForTests(std::function<int(int)> hook);

} // namespace filesync
