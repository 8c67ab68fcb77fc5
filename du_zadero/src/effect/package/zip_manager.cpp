/*
 * Keeps the loaded packages and model containers by name, serves files out of them, and decides
 * whether the listed images are decoded ahead or on request. A load parses without holding the
 * store's lock, then takes it to check the name and register the result. Changing the preload
 * lists or the budget recomputes the decode mode, which empties the preload queue and, in mode 2,
 * fills it again and posts the semaphore once per file. m_mutex guards the store and is recursive,
 * since public methods call each other; the queue and cache mutexes are plain and are taken after
 * it.
 */
#include "effect/package/zip_manager.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "cv_common_model.h"
#include "effect/package/package_files.h"
#include "effect/package/package_names.h"
#include "utils/log.h"
#include "utils/package/file_name_helpers.h"

namespace dovoradad {

using ar::IsImageFile;

namespace {

// While a manager holds no package, the next one is not weighed.
constexpr float kNoBudget = FLT_MAX;
// The least budget (megabytes) one file of a package is held to, whatever
// the store's budget: the effect handle's budget.
constexpr double kLeastMemberBudgetMB = 500.0;

// The path a folder package is opened and later read by. Named through a
// link, or ending in "." or "..", the last element is not the folder's own
// name, which its description carries: the folder's resolved path names it
// then; a name whose description is there is kept as given. The package's
// files are read after the call too (by the decoding workers, and on
// request), so a relative name is made absolute against this call's working
// folder: the application may change it between calls.
std::string FolderPackagePath(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  struct stat status;
  if (::stat(ZipParse::FolderDescriptionPath(path).c_str(), &status) != 0) {
    // realpath allocates its result, hence the free. The result is already absolute and can be
    // returned at once; if realpath fails, the given path goes on to the step below.
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
      return path;
    }
  }
  if (path.empty() || path[0] == '/') return path;
  char* working = getcwd(nullptr, 0);
  if (working == nullptr) return path;
  const std::string base(working);
  std::free(working);
  // The working folder ends in "/" only when it is the root: "/" and "fx" give "/fx", not "//fx".
  return base + (base.back() == '/' ? "" : "/") + path;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// An opened model container and the bytes it reads from; destroying the
// entry closes the container.
struct ZipManager::ModelContainer {
  ModelContainer(cv_common_model_t opened, BufferPtr bytes) : handle(opened), buffer(std::move(bytes)) {}
  // The body of a destructor runs before the members go, so the handle is closed while the bytes
  // it reads from still exist.
  ~ModelContainer() { cv_common_model_destroy(handle); }
  ModelContainer(const ModelContainer&) = delete;
  ModelContainer& operator=(const ModelContainer&) = delete;

  cv_common_model_t handle;
  BufferPtr buffer;
};

ZipManager::ZipManager() { StartWorkers(); }

ZipManager::~ZipManager() {
  // Workers stop before the containers they may use are emptied, and before m_mutex is taken: a
  // thread inside ExtractFile needs that mutex to look up its package and could not finish while
  // it is held here.
  StopWorkers();
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_packages.clear();
  m_preloadLists.clear();
  m_uncroppedImages.clear();
  m_rawFiles.clear();
  m_modelContainers.clear();
}

// Gives the byte limit for a single file: a budget of 100 is raised to 500 megabytes, or 524288000
// bytes, while 800 stays 800 and gives 838860800.
uint64_t ZipManager::MemberLimit() const {
  // Low budgets (0 included) only choose decoding on request, and a negative
  // one lifts the weighing of whole packages; neither lets one file take
  // more than the effect handle's own budget.
  const double budget = std::max(static_cast<double>(m_memoryBudget.load()), kLeastMemberBudgetMB);
  const double bytes = budget * 1048576.0;
  // Converting a double of 2^64 or more to uint64_t is undefined, so such budgets are capped
  // first.
  return bytes >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

// The caller gets a shared owner, so the package stays alive after the lock is dropped, even if
// another thread releases it meanwhile.
std::shared_ptr<ZipParse> ZipManager::FindPackage(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto it = m_packages.find(name);
  return it == m_packages.end() ? nullptr : it->second;
}

int ZipManager::LoadPackageFromFile(const std::string& given, std::string& name, float budget) {
  std::string path = given;
  DIR* listing = opendir(given.c_str());
  const bool folder = listing != nullptr;
  if (folder) {
    closedir(listing);
    // A folder named with trailing separators ("pkg/") is the folder "pkg":
    // its name and description come from its last element. A file so named
    // stays refused.
    path = FolderPackagePath(path);
  }
  const std::string stem = PackageNameFromPath(path);
  // This early test saves reading a package that would be refused. The lock is free again
  // afterwards, so the load repeats the test when it registers the package.
  if (FindPackage(stem)) {
    DZ_LOGE("same name with input package already loaded: %s", stem.c_str());
    return -33;
  }
  name = stem;
  if (folder) return LoadFolderPackage(path, name, budget);
  BufferPtr bytes;
  const int read = ReadWholeFile(path, bytes);
  if (read != 0) {
    DZ_LOGE("load file failed: %s", path.c_str());
    return read;
  }
  return LoadPackageFromBuffer(bytes, name, 1, budget);
}

int ZipManager::LoadFolderPackage(const std::string& path, std::string& name, float budget) {
  float effective = budget;
  {
    // The lock covers only the look at the store; parsing runs without it, so other calls are not
    // held up by a slow load.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_packages.empty()) effective = kNoBudget;
  }
  auto parser = std::make_shared<ZipParse>();
  // The first package is not weighed as a whole, but each of its files is.
  parser->SetMemberLimit(MemberLimit());
  const int code = parser->LoadFolder(path, true, effective);
  if (code != 0) return code;
  // The search begins one before the last character, so a separator at the very end is not the one
  // found. "/data/fx/cat" is searched from index 10, finds the "/" at 8 and registers "cat".
  const size_t separator =
      path.size() < 2 ? std::string::npos : path.find_last_of("/\\", path.size() - 2);
  const std::string registered = separator == std::string::npos ? path : path.substr(separator + 1);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Another thread may have registered the same name while this one was parsing; the package
  // already there wins and this parser is dropped.
  if (m_packages.count(registered)) return -33;
  name = registered;
  m_packages[registered] = std::move(parser);
  return 0;
}

int ZipManager::LoadPackageFromBuffer(const BufferPtr& buffer, std::string& name, int named,
                                      float budget) {
  // A missing buffer gives 0 with nothing loaded and `name` unchanged, so 0 alone does not prove
  // that a package was added.
  if (!buffer || !buffer->data) return 0;
  // The first four bytes choose the path: "GXEF" opens a model container, and anything else is
  // tried as a zip. The size test keeps the compare inside the buffer.
  if (buffer->size >= 4 && std::memcmp(buffer->data, "GXEF", 4) == 0) {
    cv_common_model_t handle = nullptr;
    const int code =
        cv_common_model_load_from_memory(buffer->data, buffer->data + buffer->size, &handle);
    if (code != 0) return code;
    // The entry takes over the handle at once, so every return below closes it unless the map
    // keeps it.
    auto container = std::make_shared<ModelContainer>(handle, buffer);
    char stored[256] = {0};
    cv_common_model_get_name(handle, stored);
    // The last byte is forced to zero, so reading the name as a string stops within the array.
    stored[255] = '\0';
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_modelContainers.count(stored)) {
      DZ_LOGE("there is %s in Manager.", stored);
      return -33;  // the new container closes with `container`
    }
    name = stored;
    m_modelContainers[name] = std::move(container);
    return 0;
  }
  float effective = budget;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_packages.empty()) effective = kNoBudget;
  }
  auto parser = std::make_shared<ZipParse>();
  parser->SetMemberLimit(MemberLimit());
  const int code = parser->LoadZipBuffer(buffer, effective, named != 0);
  if (code != 0) {
    DZ_LOGE("Load zip failed %d.", code);
    return code;
  }
  // An unnamed load uses one fixed key, so a second one gets -33 until the first is released.
  const std::string registered = named != 0 ? parser->GetPackageName() : "device_params";
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_packages.count(registered)) {
    DZ_LOGE("there is %s in Manager.", registered.c_str());
    return -33;
  }
  name = registered;
  m_packages[registered] = std::move(parser);
  return 0;
}

// A non-empty path wins and the buffer is then ignored. With neither, the call returns 0 and
// changes nothing.
int ZipManager::LoadAndMarkPackage(const char* path, const BufferPtr& buffer, std::string& name,
                                   PackageDescription& description, float budget) {
  int code = 0;
  if (path && path[0] != '\0') {
    code = LoadPackageFromFile(path, name, budget);
  } else if (!buffer) {
    return 0;
  } else {
    code = LoadPackageFromBuffer(buffer, name, 1, budget);
  }
  if (code != 0) return code;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto it = m_packages.find(name);
  // A model container is registered in its own map, so finding no package here is not an error;
  // the description is then left as it was. The mark set here is what keeps a package through
  // ReleaseAllPackages.
  if (it != m_packages.end()) {
    it->second->m_keepMark = true;
    description = it->second->GetDescription();
  }
  return 0;
}

// The handle still belongs to the stored entry: it is usable only until that entry is released,
// and the caller must not destroy it.
ZipManager::ModelHandle ZipManager::GetModelContainer(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto it = m_modelContainers.find(name);
  return it == m_modelContainers.end() ? nullptr : it->second->handle;
}

// An unknown name also gives 0, since erasing a missing key does nothing.
int ZipManager::ReleaseModelContainer(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_modelContainers.erase(name);
  return 0;
}

void ZipManager::SetPackageId(const std::string& name, int id) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto it = m_packages.find(name);
  if (it != m_packages.end()) it->second->m_packageId = id;
}

bool ZipManager::HasPackageId(int id) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const auto& package : m_packages)
    if (package.second->m_packageId == id) return true;
  return false;
}

bool ZipManager::HasPackage(const std::string& name) { return FindPackage(name) != nullptr; }

void ZipManager::UnmarkPackage(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto it = m_packages.find(name);
  if (it != m_packages.end()) it->second->m_keepMark = false;
}

PackageDescription ZipManager::GetPackageDescription(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto it = m_packages.find(name);
  return it == m_packages.end() ? PackageDescription() : it->second->GetDescription();
}

std::vector<std::string> ZipManager::GetFileList(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto it = m_packages.find(name);
  return it == m_packages.end() ? std::vector<std::string>() : it->second->GetFileList();
}

bool ZipManager::GetFilesInPath(const std::string& path, std::vector<std::string>& out,
                                bool prefixOnly) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto it = m_packages.find(PackageOfPath(path));
  if (it == m_packages.end()) return false;
  it->second->ListFiles(path, out, prefixOnly);
  if (out.empty()) return false;
  std::vector<std::string> sorted;
  // Names that do not form a numbered sequence make the sort fail with `sorted` empty, and the
  // package's own listing order is kept.
  if (SortSequenceFiles(out, sorted)) out.swap(sorted);
  return true;
}

// The text before the first "/" picks the package, while the whole path is the key for the cache
// and for the read. With `cachedOnly` just the raw-file cache is consulted and a miss is not
// logged.
bool ZipManager::ExtractFile(const std::string& path, BufferPtr& out, bool cachedOnly) {
  const std::string package = PackageOfPath(path);
  if (package.empty() || path.empty()) return false;
  const std::shared_ptr<ZipParse> parser = FindPackage(package);
  if (!parser) {
    DZ_LOGE("this package %s not in memory\n", package.c_str());
    return false;
  }
  out.reset();
  if (cachedOnly) {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const auto it = m_rawFiles.find(path);
    if (it == m_rawFiles.end()) return false;
    out = it->second;
    return true;
  }
  // The read runs without m_mutex; the shared parser obtained above keeps the package alive if it
  // is released during the read.
  if (parser->ReadFile(path, out) && out) return true;
  DZ_LOGE("extract file failed: %s", path.c_str());
  return false;
}

void ZipManager::SetMemoryBudget(float megabytes) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_memoryBudget = megabytes;
  // Packages already loaded took their limit from the old budget, so each one is given the new
  // one.
  for (const auto& package : m_packages) package.second->SetMemberLimit(MemberLimit());
  UpdateDecodeMode(0);
}

// Takes no lock of its own: the caller must hold m_mutex while the lists are summed.
float ZipManager::PreloadTotal() const {
  float total = 0.0f;
  for (const auto& list : m_preloadLists) total += list.second.memoryMB;
  return total;
}

// Allows a fifth above the budget. With a budget of 100 the limit is 120: a total of 90 leaves 30
// and gives false, a total of 130 leaves 0 and gives true.
bool ZipManager::IsOverBudget(float* remaining) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const float total = PreloadTotal();
  const float limit = m_memoryBudget * 1.2f;
  if (remaining) *remaining = limit - total < 0.0f ? 0.0f : limit - total;
  return total >= limit;
}

void ZipManager::UpdateDecodeMode(int mode) {
  // Mode 0 asks for a choice: 2, decoding ahead, while the lists total less than the budget,
  // otherwise 1. With a budget of 100, a total of 99 gives 2 and a total of 100 gives 1.
  if (mode == 0) mode = PreloadTotal() < m_memoryBudget ? 2 : 1;
  m_decodeMode = mode;
  {
    std::lock_guard<std::mutex> lock(m_preloadMutex);
    // Without this, files still waiting would be queued a second time below. Posts made for the
    // removed entries stay counted in the semaphore, so a wake-up does not prove that a task is
    // queued.
    m_preloadQueue.clear();
  }
  if (m_decodeMode == 2) EnqueuePreload();
}

void ZipManager::EnqueuePreload() {
  // These point into m_preloadLists, so m_mutex must be held by the caller until the queue is
  // filled.
  std::vector<const std::vector<std::string>*> lists;
  size_t longest = 0;
  for (const auto& entry : m_preloadLists) {
    if (entry.second.files.empty()) continue;
    lists.push_back(&entry.second.files);
    longest = std::max(longest, entry.second.files.size());
  }
  // Folders interleave: every folder's first file, then every second one.
  for (size_t i = 0; i < longest; ++i) {
    // Lists of three files (a0, a1, a2) and one file (b0) are queued as a0, b0, a1, a2.
    for (const std::vector<std::string>* files : lists) {
      if (files->size() <= i) continue;
      const std::string& path = (*files)[i];
      if (path.empty() || path == "1") continue;  // never a control task
      // The lock is taken per file, so workers can start on the first files while the rest are
      // being queued. The path goes in before the post, so the worker that wakes can find it.
      std::lock_guard<std::mutex> lock(m_preloadMutex);
      m_preloadQueue.push_back(path);
      m_semaphore->Post();
    }
  }
}

void ZipManager::SetFolderPreload(const std::string& key, const std::vector<std::string>& files,
                                  float memoryMB) {
  // An empty list is ignored rather than stored, so it does not clear an earlier list under the
  // same key.
  if (files.empty()) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  PreloadList& list = m_preloadLists[key];
  list.memoryMB = memoryMB;
  list.files = files;
  UpdateDecodeMode(0);
}

// Merges into the stored lists: a key present in both is replaced and the other stored keys stay.
// The decode mode is computed once, after the merge, so the queue is not rebuilt for every folder.
void ZipManager::SetPreloadLists(const std::map<std::string, PreloadList>& lists) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const auto& entry : lists) {
    if (entry.second.files.empty()) continue;
    m_preloadLists[entry.first] = entry.second;
  }
  UpdateDecodeMode(0);
}

// The reference outlives the lock and points into the stored entry, so it holds only until that
// list is replaced or erased. The empty member list gives an unknown key something to refer to.
const std::vector<std::string>& ZipManager::GetPreloadList(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto it = m_preloadLists.find(key);
  return it == m_preloadLists.end() ? m_emptyList : it->second.files;
}

// Removes the paths from both queues first and from the caches afterwards. Each mutex is released
// before the next is taken, so no two of these three are held together here.
void ZipManager::ErasePathsFromCaches(const std::unordered_set<std::string>& paths) {
  auto drop = [&paths](std::deque<std::string>& queue) {
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&paths](const std::string& p) { return paths.count(p) != 0; }),
                queue.end());
  };
  {
    std::lock_guard<std::mutex> lock(m_preloadMutex);
    drop(m_preloadQueue);
  }
  {
    std::lock_guard<std::mutex> lock(m_requestMutex);
    drop(m_requestQueue);
  }
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  for (const std::string& path : paths) {
    m_decodedImages.erase(path);
    m_uncroppedImages.erase(path);
    m_rawFiles.erase(path);
  }
}

// With a folder, drops that one preload list and its cached images and keeps the package. With an
// empty folder, drops every list of the package and then the package itself. -4 means the package
// is not loaded; a folder without a list still gives 0.
int ZipManager::ReleasePathImages(const std::string& name, const std::string& folder) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_packages.count(name)) return -4;
  const std::string base = name + "/" + folder;
  // The keys are collected first because the loop below erases from the map being searched. For
  // package "cat" the base is "cat/", so the lists of "cat2/" do not match.
  std::vector<std::string> keys;
  if (!folder.empty()) {
    keys.push_back(base);
  } else {
    for (const auto& entry : m_preloadLists)
      if (StartsWith(entry.first, base)) keys.push_back(entry.first);
  }
  for (const std::string& key : keys) {
    const auto it = m_preloadLists.find(key);
    if (it == m_preloadLists.end()) continue;
    // The set is built from the entry's own file list, so this has to come before the entry is
    // erased.
    ErasePathsFromCaches(
        std::unordered_set<std::string>(it->second.files.begin(), it->second.files.end()));
    m_preloadLists.erase(it);
  }
  if (folder.empty()) {
    // A worker may be reading or decoding one of its files: it stops.
    const auto package = m_packages.find(name);
    package->second->Cancel();
    // This drops only the store's share; a reader still holding the parser keeps it alive until it
    // lets go.
    m_packages.erase(package);
  }
  // With less listed the total may fall below the budget, which switches decoding ahead back on
  // for the remaining lists.
  UpdateDecodeMode(0);
  return 0;
}

int ZipManager::ReleasePackage(const std::string& name) {
  if (name.empty()) {
    DZ_LOGE("input zip root is empty.");
    return -1;
  }
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // This must come before the cache lock below: it takes m_cacheMutex itself, and locking a plain
  // mutex twice in one thread would hang.
  const int code = ReleasePathImages(name, "");
  // The closing "/" keeps the release of "cat" from purging entries of "cat2/".
  const std::string prefix = name.back() == '/' ? name : name + "/";
  std::lock_guard<std::mutex> cache_lock(m_cacheMutex);
  // The step above clears only files named in preload lists; this sweep also catches entries
  // cached under the package's prefix without being listed. It runs even when the package was not
  // found.
  auto purge = [&prefix](auto& cache) {
    for (auto it = cache.begin(); it != cache.end();)
      it = StartsWith(it->first, prefix) ? cache.erase(it) : std::next(it);
  };
  purge(m_decodedImages);
  purge(m_uncroppedImages);
  purge(m_rawFiles);
  return code;
}

int ZipManager::ReleasePackageById(int id) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const auto& package : m_packages) {
    // A copy: the release erases the entry the loop stands on.
    if (package.second->m_packageId == id) return ReleasePackage(std::string(package.first));
  }
  DZ_LOGE("package with id: %d not found", id);
  return -1;
}

void ZipManager::ClearQueues() {
  {
    std::lock_guard<std::mutex> lock(m_preloadMutex);
    m_preloadQueue.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_requestMutex);
    m_requestQueue.clear();
  }
}

int ZipManager::ReleaseAllPackages() {
  // The queues are emptied first, so that workers do not pick up waiting files of packages about
  // to go.
  ClearQueues();
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Marked packages stay loaded but lose their preload lists too, so nothing of theirs is
    // decoded ahead until new lists are set.
    m_preloadLists.clear();
    for (auto it = m_packages.begin(); it != m_packages.end();) {
      if (it->second->m_keepMark) {
        ++it;
      } else {
        // Cancelling comes before the erase because a worker may still share the parser and would
        // otherwise go on reading for a package that is gone.
        it->second->Cancel();
        it = m_packages.erase(it);
      }
    }
  }
  // "1" is a control text and not a path, which is why EnqueuePreload skips a file of that name.
  // It is pushed after the block above has released m_mutex.
  PushTask("1", true);
  ClearCaches();
  return 0;
}

}  // namespace dovoradad
