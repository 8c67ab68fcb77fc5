// The package and resource manager of one sticker engine or colour-filter
// style: loaded effect packages and model containers by name, their files,
// the memory budget, and three workers that decode package images ahead of
// use.
//
// Lock order: m_mutex, then at most one of m_preloadMutex, m_requestMutex and
// m_cacheMutex (a worker takes the first two together, in that order, only
// to take a task), the semaphore innermost.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "effect/package/package_json.h"
#include "effect/package/semaphore.h"
#include "effect/package/zip_parse.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {

struct PreloadList {
  float memoryMB = 0.0f;
  std::vector<std::string> files;
};

class ZipManager {
 public:
  using BufferPtr = std::shared_ptr<ar::GXMemoryBuffer>;
  using ModelHandle = void*;

  // Starts the three workers; throws std::system_error when a thread cannot
  // be started (the ones already running are stopped first).
  ZipManager();
  ~ZipManager();
  ZipManager(const ZipManager&) = delete;
  ZipManager& operator=(const ZipManager&) = delete;

  // Budgets are megabytes; negative means no limit. The first package of an
  // empty manager is never refused for size.
  int LoadPackageFromFile(const std::string& path, std::string& name, float budget);
  int LoadFolderPackage(const std::string& path, std::string& name, float budget);
  int LoadPackageFromBuffer(const BufferPtr& buffer, std::string& name, int named, float budget);
  int LoadAndMarkPackage(const char* path, const BufferPtr& buffer, std::string& name,
                         PackageDescription& description, float budget);
  static bool IsZipBuffer(const BufferPtr& buffer) { return ZipParse::isZip(buffer); }

  ModelHandle GetModelContainer(const std::string& name);
  int ReleaseModelContainer(const std::string& name);

  void SetPackageId(const std::string& name, int id);
  bool HasPackageId(int id);
  bool HasPackage(const std::string& name);
  void UnmarkPackage(const std::string& name);
  PackageDescription GetPackageDescription(const std::string& name);
  std::vector<std::string> GetFileList(const std::string& name);
  bool GetFilesInPath(const std::string& path, std::vector<std::string>& out, bool prefixOnly);
  bool ExtractFile(const std::string& path, BufferPtr& out, bool cachedOnly);

  void SetMemoryBudget(float megabytes);
  bool IsOverBudget(float* remaining);
  void SetFolderPreload(const std::string& key, const std::vector<std::string>& files,
                        float memoryMB);
  void SetPreloadLists(const std::map<std::string, PreloadList>& lists);
  // A reference into the registry: copy it at once.
  const std::vector<std::string>& GetPreloadList(const std::string& key);
  // Asks the workers for a file ahead of use; always 1.
  int RequestImage(const std::string& path, bool front);
  // True when the workers' last attempt at the path could not read it (the
  // package gone or the entry unreadable); a new request clears the record.
  bool HasFailedRequest(const std::string& path);

  int ReleasePackage(const std::string& name);
  int ReleasePackageById(int id);
  int ReleasePathImages(const std::string& name, const std::string& folder);
  int ReleaseAllPackages();

  // Decoded images. ratio is height / width; negative: no fitting.
  bool WaitForImage(const std::string& path, ar::GXImagePtr& out, uint32_t timeoutMs, float ratio);
  bool ParseImage(const std::string& path, ar::GXImagePtr& out, float ratio);
  void ReleaseImage(const std::string& path, bool force);

  int GetDecodeMode() const { return m_decodeMode; }
  float GetMemoryBudget() const { return m_memoryBudget; }

 private:
  struct ModelContainer;

  void StartWorkers();
  void StopWorkers();
  static void ParseBufferThreadFunc(ZipManager* manager);
  void ServeTask(const std::string& path);
  void PushTask(const std::string& task, bool front);
  std::shared_ptr<ZipParse> FindPackage(const std::string& name);
  // The most bytes one member may inflate to or one image decode to: the
  // budget, never below 500 MB.
  uint64_t MemberLimit() const;
  float PreloadTotal() const;
  void UpdateDecodeMode(int mode);
  void EnqueuePreload();
  void FitAspect(const std::string& path, ar::GXImagePtr& entry, const float* ratio);
  void ClearQueues();
  void ClearCaches();
  void ErasePathsFromCaches(const std::unordered_set<std::string>& paths);

  std::recursive_mutex m_mutex;
  std::map<std::string, std::shared_ptr<ZipParse>> m_packages;
  std::map<std::string, std::shared_ptr<ModelContainer>> m_modelContainers;
  std::unordered_map<std::string, ar::GXImagePtr> m_uncroppedImages;
  std::vector<std::thread> m_workers;
  std::unique_ptr<Semaphore> m_semaphore;
  std::mutex m_requestMutex;
  std::deque<std::string> m_requestQueue;
  std::mutex m_preloadMutex;
  std::deque<std::string> m_preloadQueue;
  std::mutex m_cacheMutex;
  std::unordered_map<std::string, BufferPtr> m_rawFiles;
  std::unordered_map<std::string, ar::GXImagePtr> m_decodedImages;
  std::unordered_set<std::string> m_inProgress;
  std::unordered_set<std::string> m_failedRequests;
  std::atomic<int> m_decodeMode{0};
  std::atomic<float> m_memoryBudget{190.0f};
  std::map<std::string, PreloadList> m_preloadLists;
  const std::vector<std::string> m_emptyList;
};

}  // namespace dovoradad
