#pragma once
// Flushing a written file's data to the disk before it replaces another one.
// A failed flush means the new bytes may not survive a crash, so callers keep
// the old file and fail instead.
#include <functional>

namespace filesync {

// fdatasync on the descriptor; true when the data reached the disk.
bool syncData(int fd);

// Tests replace the system call to inject a failure (nullptr restores it).
void setSyncHookForTests(std::function<int(int)> hook);

} // namespace filesync
