// Disk access of the package code: whole-file reads and the folder walk of
// folder packages.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "utils/package/memory_buffer.h"

namespace dovoradad {

// The largest package file read whole: no more than the buffer entries take
// (their lengths are ints).
constexpr uint64_t kMaxPackageFileBytes = static_cast<uint64_t>(INT_MAX);

// Reads a whole file of at most kMaxPackageFileBytes into a new buffer. 0; -7
// when it cannot be opened ("fail to read file %s because %s\n"); -8 when it
// is not a regular file (a directory, a device); -3 when it is empty, too
// large ("file %s too large") or no memory is left; -4 on a short read
// ("failed to read Buffer: %s\n", out emptied).
int ReadWholeFile(const std::string& path, std::shared_ptr<ar::GXMemoryBuffer>& out);
// The same, and -3 ("file %s too large") for a file above maxBytes.
int ReadWholeFile(const std::string& path, std::shared_ptr<ar::GXMemoryBuffer>& out,
                  uint64_t maxBytes);

// Appends every file under `folder` (full paths, directory order, entering
// sub-folders as they come) and adds their sizes to `total`. Names beginning
// with "." are skipped; links to folders are not followed.
void WalkPackageFolder(const std::string& folder, std::vector<std::string>* files, float* total);

}  // namespace dovoradad
