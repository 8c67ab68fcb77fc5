// One opened effect package: a zip archive held in memory or a folder on
// disk, its file list, memory estimate, JSON description and sticker types.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "effect/package/package_json.h"
#include "effect/package/semaphore.h"
#include "utils/package/memory_buffer.h"

struct zip;

namespace dovoradad {

class ZipParse {
 public:
  using BufferPtr = std::shared_ptr<ar::GXMemoryBuffer>;
  using ImageMap = std::unordered_map<std::string, ar::GXImagePtr>;

  ZipParse();
  ~ZipParse();
  ZipParse(const ZipParse&) = delete;
  ZipParse& operator=(const ZipParse&) = delete;

  // Budgets are megabytes; a negative budget never refuses. 0, -3 (over the
  // budget, or no memory for the copy), -8 (invalid package or description),
  // -32 (no supported sticker type).
  int LoadFolder(const std::string& path, bool readDescription, float budget);
  // A folder package's description: "<folder>/<last element>.json".
  static std::string FolderDescriptionPath(const std::string& folder);
  int LoadZipBuffer(const BufferPtr& buffer, float budget, bool readDescription);
  static bool isZip(const BufferPtr& buffer);

  int ParseJson();

  // Reads one listed file (package-relative path) into a new buffer. Archive
  // entries are found without regard to ASCII case. A file larger than the
  // member limit is refused before it is inflated or read.
  bool ReadFile(const std::string& path, BufferPtr& out);

  // The most bytes one file of the package may take once read, and one of
  // its images once decoded: the package budget, so that a small archive
  // stating a huge member (a zip bomb) is refused before anything is
  // allocated or inflated. UINT64_MAX: no limit beyond the formats' own.
  void SetMemberLimit(uint64_t bytes) { m_memberLimit = bytes; }
  uint64_t GetMemberLimit() const { return m_memberLimit; }
  // For a package that is no longer wanted: a read in progress stops at its
  // next chunk, later reads and decodes fail at once.
  void Cancel() { m_cancelled = true; }
  bool IsCancelled() const { return m_cancelled; }
  bool ListFiles(const std::string& folder, std::vector<std::string>& out, bool prefixOnly) const;
  bool FindFile(const std::string& name, std::string& out) const;
  bool GetFileAt(int index, std::string& out) const;

  const std::vector<std::string>& GetFileList() const { return m_fileList; }
  const std::string& GetPackageName() const { return m_packageName; }
  const PackageDescription& GetDescription() const { return m_description; }
  const std::vector<std::string>& GetStickerTypes() const { return m_stickerTypes; }
  const std::string& GetDescriptionPath() const { return m_descriptionPath; }

  // The package's own decoder: the first three images of each sequence run,
  // decoded on one thread; FetchParsedImages stops it and hands them over.
  void StartParseBufferThread();
  static void ParseBufferThreadFunc(ZipParse* parser);
  void FetchParsedImages(ImageMap& out);

  int m_packageId = -1;
  bool m_keepMark = false;

 private:
  bool ReadArchiveFile(const std::string& path, BufferPtr& out);
  bool ReadFolderFile(const std::string& path, BufferPtr& out);
  void StopDecodeThread();

  std::shared_ptr<zip> m_archive;
  // libzip reads one archive from one thread at a time.
  std::mutex m_archiveMutex;
  // Entry names as the package knows them (PackageEntryName), in archive
  // order, and the first entry of each name.
  std::vector<std::string> m_entryNames;
  std::unordered_map<std::string, uint64_t> m_entryIndex;
  std::vector<std::string> m_fileList;
  // Folder packages read only the files their walk listed.
  std::unordered_set<std::string> m_listedFiles;
  std::string m_packageName;
  std::string m_folderPrefix;
  BufferPtr m_packageBytes;
  std::string m_descriptionPath;
  PackageDescription m_description;
  std::vector<std::string> m_stickerTypes;

  std::deque<std::string> m_decodeQueue;
  ImageMap m_decodedImages;
  std::unique_ptr<Semaphore> m_semaphore;
  std::thread m_decodeThread;
  std::atomic<bool> m_stop{false};
  std::atomic<uint64_t> m_memberLimit{UINT64_MAX};
  std::atomic<bool> m_cancelled{false};
};

}  // namespace dovoradad
