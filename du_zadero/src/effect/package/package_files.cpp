/*
 * Reads whole files into memory buffers and lists the files of folder packages. Reading goes
 * through one bounded routine that opens the file, checks its size, allocates and reads, in that
 * order, and hands the buffer over only once every byte has arrived. The folder walk calls itself
 * for each sub-folder and gathers everything into the caller's one list and one running total.
 */
#include "effect/package/package_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dz/regular_file.h"
#include "utils/log.h"

namespace dovoradad {

int ReadWholeFile(const std::string& path, std::shared_ptr<ar::GXMemoryBuffer>& out) {
  return ReadWholeFile(path, out, kMaxPackageFileBytes);
}

int ReadWholeFile(const std::string& path, std::shared_ptr<ar::GXMemoryBuffer>& out,
                  uint64_t maxBytes) {
  FILE* file = nullptr;
  uint64_t size = 0;
  const dz::FileOpen opened = dz::OpenRegularFile(path.c_str(), &file, &size);
  // A directory or a device has no bytes of a file to read (-8).
  if (opened != dz::FileOpen::kOpened) {
    DZ_LOGE("fail to read file %s because %s\n", path.c_str(), dz::FileOpenWhy(opened));
    return dz::FileOpenCode(opened);
  }
  if (size > maxBytes) {
    std::fclose(file);
    DZ_LOGE("file %s too large: %lld bytes", path.c_str(), static_cast<long long>(size));
    return -3;
  }
  auto bytes = std::make_shared<ar::GXMemoryBuffer>(size);
  if (!bytes->data) {
    std::fclose(file);
    return -3;
  }
  const size_t got = std::fread(bytes->data, 1, static_cast<size_t>(bytes->size), file);
  std::fclose(file);
  // The failures above leave `out` as it was; a short read also empties it, so older contents are
  // not taken for this file's.
  if (got != bytes->size) {
    out.reset();
    DZ_LOGE("failed to read Buffer: %s\n", path.c_str());
    return -4;
  }
  out = std::move(bytes);
  return 0;
}

void WalkPackageFolder(const std::string& folder, std::vector<std::string>* files, float* total) {
  DIR* listing = opendir(folder.c_str());
  // A folder that cannot be opened adds nothing and reports nothing, at the top as well as deeper
  // in the walk.
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    // This also drops "." and "..", through which the walk would enter itself or its parent again.
    if (entry->d_name[0] == '.') continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat status;
    // lstat describes the link itself; stat would follow it, and the link test below would never
    // hold.
    if (lstat(path.c_str(), &status) != 0) continue;
    if (S_ISLNK(status.st_mode)) {
      // A link is taken for the file it names; a link to a folder could lead
      // back into the walk, so it is left out.
      if (stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) continue;
    }
    if (S_ISDIR(status.st_mode)) {
      WalkPackageFolder(path, files, total);
      continue;
    }
    files->push_back(path);
    *total += static_cast<float>(status.st_size);
  }
  closedir(listing);
}

}  // namespace dovoradad
