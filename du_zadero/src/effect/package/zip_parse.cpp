/*
 * Turns one effect package, a zip archive in memory or an unpacked folder, into a list of file
 * names, a parsed description and file bytes on demand. A load fills the names first, and
 * ParseJson then reads the description back through ReadFile, so the archive or the listed files
 * must be in place by then. Whether m_archive is set decides which way later reads go. A separate
 * thread can decode some images ahead, and its results are handed over after it has been joined.
 * Loads return 0, -3 for budget or memory, -8 for unusable content, or -32 when no supported
 * sticker type remains.
 */
#include "effect/package/zip_parse.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "effect/package/package_files.h"
#include "effect/package/zip_archive.h"
#include "dz/zip_member_size.h"
#include "utils/log.h"
#include "utils/package/file_name_helpers.h"
#include "utils/string_helpers.h"

namespace dovoradad {

using ar::GXMemoryBuffer;
using ar::IsImageFile;
using ar::LastElementIsHidden;

namespace {

constexpr float kMegabytesPerByte = 1.0f / 1048576.0f;  // 2^-20
// Entries whose bytes would not fit an int are not package files.
constexpr uint64_t kMaxEntryBytes = uint64_t{1} << 31;
// Entry names are read into a 1024-byte text.
constexpr size_t kMaxEntryName = 1023;
// Members are inflated this much at a time, so that a cancelled package's
// read stops soon.
constexpr uint64_t kReadChunk = uint64_t{1} << 20;

// Built once, on first use. Names are compared exactly, including case: "3dShoes" is accepted,
// "3DShoes" is not.
const std::set<std::string>& AcceptedStickerTypes() {
  static const std::set<std::string> kTypes = {
      "2D",          "3Dv2",           "faceMorph",      "faceDeformation", "faceMatting",
      "faceStretch", "avatar",         "beautify",       "beautify_3d",     "filter",
      "sound",       "backgroundEdge", "particle",       "faceExchange",    "avatarMakeup",
      "slam",        "sticker",        "maskFill",       "3dfacematte",     "tryOn",
      "gan",         "3DMicroPlastic", "facemeshEffect", "cat",             "dog",
      "3dShoes",     "3dWrist",        "sparkleFilter"};
  return kTypes;
}

// Matches anywhere in the text, not just at the end: "a.json.bak" contains ".json".
bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// When the memory cannot be allocated, the result is a buffer object with null data, not a null
// pointer, so the caller tests data.
std::shared_ptr<GXMemoryBuffer> CopyBytes(const GXMemoryBuffer& buffer) {
  auto copy = std::make_shared<GXMemoryBuffer>(buffer.size);
  if (copy->data) std::memcpy(copy->data, buffer.data, static_cast<size_t>(buffer.size));
  return copy;
}

// The package's bytes for the parser to keep. A buffer that frees its own
// memory is read-only once filled and lives as long as its last holder, so it
// is shared as it is; one that only wraps memory it does not own (the
// caller's, left alone on release) is copied, as the caller may free it once
// the load returns. Sharing saves a whole copy of large packages.
std::shared_ptr<GXMemoryBuffer> KeptPackageBytes(const std::shared_ptr<GXMemoryBuffer>& buffer) {
  if (buffer->allocated || buffer->release) return buffer;
  return CopyBytes(*buffer);
}

// A name ending in a slash settles it; otherwise the stored attributes decide, and an entry whose
// attributes cannot be read counts as a file.
bool IsDirectoryEntry(zip_t* archive, zip_uint64_t index, const std::string& name) {
  if (!name.empty() && name.back() == '/') return true;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // The DOS directory bit, as every zip writer sets it in the low byte.
  return zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
         (attributes & 0x10u) != 0;
}

}  // namespace

ZipParse::ZipParse() = default;

// Cancelling first lets a read in progress end at its next chunk instead of running to the end of
// the member. The join must come before the members go, because the decode thread uses them.
ZipParse::~ZipParse() {
  Cancel();
  StopDecodeThread();
}

// "data/cat" gives "data/cat/cat.json", and "cat" gives "cat/cat.json". The folder is passed
// without a trailing separator, as the name is whatever follows the last one.
std::string ZipParse::FolderDescriptionPath(const std::string& folder) {
  const size_t separator = folder.find_last_of("/\\");
  return folder + "/" + (separator == std::string::npos ? folder : folder.substr(separator + 1)) +
         ".json";
}

// For "data/cat" the package name is "cat" and the prefix "data/". Files are listed without the
// prefix, as "cat/a.png", so a path begins with the package name, and ReadFolderFile puts the
// prefix back.
int ZipParse::LoadFolder(const std::string& path, bool readDescription, float budget) {
  const size_t separator = path.find_last_of("/\\");
  m_packageName = separator == std::string::npos ? path : path.substr(separator + 1);
  m_folderPrefix = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  const std::string description = FolderDescriptionPath(path);
  struct stat status;
  if (::stat(description.c_str(), &status) != 0) {
    DZ_LOGE("cannot find %s\n", description.c_str());
    return -8;
  }
  std::vector<std::string> files;
  float total = 0.0f;
  WalkPackageFolder(path, &files, &total);
  uint64_t raw = 0;
  for (std::string& file : files) {
    if (Contains(file, ".webm")) {
      DZ_LOGE(".webm is not supported in AddPackage/ChangePackage");
      return -8;
    }
    file.erase(0, m_folderPrefix.size());
    // Counted after the prefix is gone, so a ".raw" in the name of a parent folder has no effect.
    if (Contains(file, ".raw")) ++raw;
  }
  const uint64_t count = files.size();
  // A package without counted files weighs nothing (no 0/0).
  float estimate = 0.0f;
  if (count > 0) {
    // The mean weight per file, by count and not by size: one raw file and three others give (1.6
    // + 45) / 4 = 11.65, so 2 MB on disk are estimated at 23.3 MB.
    const float weight = (1.6f * static_cast<float>(raw) + 15.0f * static_cast<float>(count - raw)) /
                         static_cast<float>(count);
    estimate = total * weight * kMegabytesPerByte;
  }
  m_fileList = std::move(files);
  // An estimate equal to the budget is refused too, and a negative budget turns the check off. The
  // file list is already filled at this point, even when the load is refused.
  if (budget >= 0.0f && estimate >= budget) return -3;
  m_descriptionPath = description.substr(m_folderPrefix.size());
  // ReadFolderFile refuses paths outside this set, so it must be filled before ParseJson. The
  // description is added by itself and can be read whether or not the walk listed it.
  m_listedFiles.insert(m_fileList.begin(), m_fileList.end());
  m_listedFiles.insert(m_descriptionPath);
  return readDescription ? ParseJson() : 0;
}

// Opens the archive over bytes the parser keeps, then goes through its entries once to index them,
// add up the memory estimate and find the description.
int ZipParse::LoadZipBuffer(const BufferPtr& buffer, float budget, bool readDescription) {
  int code = 0;
  if (!buffer || !buffer->data || buffer->size < 4) {
    code = -8;
  } else {
    m_packageBytes = KeptPackageBytes(buffer);
    // The data was not null on entry, so null here means that the copy could not be allocated.
    if (!m_packageBytes->data) code = -3;
  }
  if (code != 0) {
    DZ_LOGE("Invalid zip file: %d", code);
    return code;
  }
  zip_t* archive = OpenMemoryZip(m_packageBytes->data, m_packageBytes->size);
  if (!archive) {
    DZ_LOGE("mz_zip_reader_init_file() failed!\n");
    return -8;
  }
  // zip_discard closes the archive without writing anything back, and runs when the last holder of
  // the handle lets go.
  m_archive.reset(archive, zip_discard);
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  float estimate = 0.0f;
  for (zip_int64_t i = 0; i < entries; ++i) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(i);
    const char* stored = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!stored) {
      // The empty name holds the place: positions in m_entryNames must equal archive indices,
      // because the scan in ReadArchiveFile uses them as such.
      m_entryNames.emplace_back();
      continue;
    }
    std::string name = PackageEntryName(std::string(stored, strnlen(stored, kMaxEntryName)));
    m_entryNames.push_back(name);
    // Of entries with the same name the first keeps its index, as emplace does not replace.
    m_entryIndex.emplace(name, index);
    // Hidden entries and directories are neither listed nor counted towards the budget, but they
    // are indexed by now, so ReadFile can still find them by name.
    if (LastElementIsHidden(name) || IsDirectoryEntry(archive, index, name)) continue;
    zip_stat_t stat;
    zip_stat_init(&stat);
    const uint64_t size = zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) == 0 &&
                                  (stat.valid & ZIP_STAT_SIZE)
                              ? stat.size
                              : 0;
    // One encrypted entry refuses the whole package.
    if (IsEncryptedEntry(stat, name)) return -8;
    // Entries count at 15 times their inflated size, raw files included: 2 MB of content is
    // estimated at 30 MB. An entry whose size is unknown adds nothing.
    estimate += static_cast<float>(size) * 15.0f * kMegabytesPerByte;
    // Checked while adding up, so an oversized package is refused at the entry that reaches the
    // budget, without looking at the rest.
    if (budget >= 0.0f && estimate >= budget) {
      DZ_LOGE("zip memory exceeds budget: %f -> %f", estimate, budget);
      return -3;
    }
    std::string directory;
    // If several entries qualify, the last one names the package and becomes its description.
    if (Contains(name, ".json") && IsJsonInOwnFolder(name, &directory)) {
      m_packageName = directory;
      m_descriptionPath = name;
    }
    m_fileList.push_back(std::move(name));
  }
  return readDescription ? ParseJson() : 0;
}

// True when the archive can really be opened, which asks more than a look at the leading bytes.
// Null or shorter than 4 bytes is false.
bool ZipParse::isZip(const BufferPtr& buffer) {
  if (!buffer || !buffer->data || buffer->size < 4) return false;
  // Opening only reads the bytes, and the archive is closed before return:
  // no copy is needed.
  zip_t* archive = OpenMemoryZip(buffer->data, buffer->size);
  if (!archive) return false;
  zip_discard(archive);
  return true;
}

// Reads the description and fills in the sticker types, then m_description, which is set only once
// every check has passed.
int ZipParse::ParseJson() {
  if (m_descriptionPath.empty()) {
    DZ_LOGE("package json file not found.");
    return -8;
  }
  BufferPtr bytes;
  if (!ReadFile(m_descriptionPath, bytes) || !bytes || !bytes->data) {
    DZ_LOGE("mz_zip_reader_extract_file_to_heap() failed %s!", m_descriptionPath.c_str());
    return -8;
  }
  // The description is a C text: it ends at its first NUL.
  const char* text = reinterpret_cast<const char*>(bytes->data);
  const size_t length = strnlen(text, static_cast<size_t>(bytes->size));
  nlohmann::json document;
  std::string error;
  if (ParsePackageJson(text, length, &document, &error) != 0) {
    DZ_LOGE("file name: %s", m_descriptionPath.c_str());
    DZ_LOGE("Invalid json format: %s\n", error.c_str());
    return -8;
  }
  PackageDescription members;
  // A valid document that is not an object leaves members empty; it then gets the default type
  // "2D" and is accepted.
  if (document.is_object()) {
    for (auto it = document.begin(); it != document.end(); ++it) members[it.key()] = std::move(it.value());
  }
  const auto sticker_type = members.find("stickerType");
  // A stickerType that is not a string is treated like a missing one, since get would throw on it.
  const std::string types = sticker_type != members.end() && sticker_type->second.is_string()
                                ? sticker_type->second.get<std::string>()
                                : std::string();
  if (!types.empty()) {
    m_stickerTypes = split_string(types, "_");
  } else {
    m_stickerTypes.push_back("2D");
  }
  // With stickerType "2D_foo" and a soundParts member the list is 2D, foo, sound; the loop below
  // then drops foo and the package loads with the other two.
  if (members.count("soundParts")) m_stickerTypes.push_back("sound");
  if (m_stickerTypes.empty()) return -32;
  for (auto it = m_stickerTypes.begin(); it != m_stickerTypes.end();) {
    if (AcceptedStickerTypes().count(*it)) {
      ++it;
      continue;
    }
    DZ_LOGE("unsupported stiker type: %s", it->c_str());
    // erase returns the element after the removed one, so the iterator is not advanced in this
    // branch.
    it = m_stickerTypes.erase(it);
  }
  if (m_stickerTypes.empty()) return -32;
  const auto fields = members.find("newPartField");
  // Checked from two elements up: ["1.0", "2.0"] is refused, ["2.0", "3.0"] passes, and a single
  // "2.0" is not looked at.
  if (fields != members.end() && fields->second.is_array() && fields->second.size() >= 2) {
    bool supported = false;
    for (const nlohmann::json& field : fields->second) supported = supported || field == "3.0";
    if (!supported) {
      DZ_LOGE("newPartField is unsupported");
      return -8;
    }
  }
  m_description = std::move(members);
  return 0;
}

bool ZipParse::ReadFile(const std::string& path, BufferPtr& out) {
  return m_archive ? ReadArchiveFile(path, out) : ReadFolderFile(path, out);
}

// Holds m_archiveMutex for the whole read, because callers and the decode thread share one archive
// handle. out is changed only on success.
bool ZipParse::ReadArchiveFile(const std::string& path, BufferPtr& out) {
  std::lock_guard<std::mutex> lock(m_archiveMutex);
  if (m_cancelled) return false;
  zip_t* archive = m_archive.get();
  // The exact name is a hash lookup; other spellings take the slow scan.
  zip_int64_t index = -1;
  const auto exact = m_entryIndex.find(path);
  if (exact != m_entryIndex.end()) {
    index = static_cast<zip_int64_t>(exact->second);
  } else {
    // Compares without regard to case and stops at the first match.
    for (size_t i = 0; index < 0 && i < m_entryNames.size(); ++i)
      if (strcasecmp(m_entryNames[i].c_str(), path.c_str()) == 0) index = static_cast<zip_int64_t>(i);
  }
  if (index < 0) return false;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // An entry of size 0 or of unknown size counts as unreadable.
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      !(stat.valid & ZIP_STAT_SIZE) || stat.size == 0)
    return false;
  // The stated size is checked here and against the limit below before that much memory is
  // allocated.
  if (stat.size >= kMaxEntryBytes ||
      !dz::ZipMemberSizeIsPlausible(stat, m_packageBytes ? m_packageBytes->size : 0)) {
    DZ_LOGE("package entry %s states %llu bytes, refused", path.c_str(),
            static_cast<unsigned long long>(stat.size));
    return false;
  }
  // Read once, so that the comparison and the message use the same value.
  const uint64_t limit = m_memberLimit;
  if (stat.size > limit) {
    DZ_LOGE("package entry %s inflates to %llu bytes, over the package budget of %llu bytes",
            path.c_str(), static_cast<unsigned long long>(stat.size),
            static_cast<unsigned long long>(limit));
    return false;
  }
  auto bytes = std::make_shared<GXMemoryBuffer>(stat.size);
  if (!bytes->data) return false;
  zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (!member) return false;
  uint64_t got = 0;
  while (got < stat.size && !m_cancelled) {
    // A member of 2.5 MB is read in steps of 1 MB, 1 MB and 0.5 MB, with m_cancelled tested before
    // each step.
    const uint64_t want = stat.size - got < kReadChunk ? stat.size - got : kReadChunk;
    const zip_int64_t n = zip_fread(member, bytes->data + got, want);
    // An error or an early end leaves got below the stated size, which the check for a whole
    // member turns into a failure.
    if (n <= 0) break;
    got += static_cast<uint64_t>(n);
  }
  if (m_cancelled) {
    zip_fclose(member);
    return false;
  }
  // A CRC error or bytes beyond the stated size show only on one more read.
  unsigned char extra = 0;
  const bool whole = got == stat.size && zip_fread(member, &extra, 1) == 0;
  zip_fclose(member);
  if (!whole) {
    DZ_LOGE("package entry %s does not hold its stated %llu bytes", path.c_str(),
            static_cast<unsigned long long>(stat.size));
    return false;
  }
  out = std::move(bytes);
  return true;
}

bool ZipParse::ReadFolderFile(const std::string& path, BufferPtr& out) {
  const std::string full = m_folderPrefix + path;
  // Paths come from descriptions: only what the walk listed is read, so a
  // name like "../x" never reaches outside the package.
  if (!m_listedFiles.count(path)) {
    DZ_LOGE("fail to read file %s because %s\n", full.c_str(), "it is not a file of the package");
    return false;
  }
  if (m_cancelled) return false;
  return ReadWholeFile(full, out, m_memberLimit) == 0;
}

// Gathers the listed files under a folder and returns true even when there are none. Without
// prefixOnly the folder may appear anywhere in the path.
bool ZipParse::ListFiles(const std::string& folder, std::vector<std::string>& out,
                         bool prefixOnly) const {
  std::string base = folder;
  // An empty folder takes every file.
  if (!base.empty() && !IsImageFile(base, false)) {
    const size_t separator = base.find_last_of("/\\");
    // The added slash keeps "cat/a" from matching "cat/ab.png". An image path is left as it is,
    // since it names a file and not a folder.
    if (separator == std::string::npos || separator + 1 != base.size()) base += "/";
  }
  out.clear();
  for (const std::string& path : m_fileList) {
    if (path.size() < base.size()) continue;
    if (prefixOnly ? path.compare(0, base.size(), base) == 0 : Contains(path, base.c_str()))
      out.push_back(path);
  }
  return true;
}

// Returns the first listed path that contains the name anywhere, so "a.png" also finds
// "cat/ba.png" if that is listed earlier.
bool ZipParse::FindFile(const std::string& name, std::string& out) const {
  for (const std::string& path : m_fileList) {
    const size_t at = path.find(name);
    if (at != std::string::npos && at < path.size()) {
      out = path;
      return true;
    }
  }
  return false;
}

bool ZipParse::GetFileAt(int index, std::string& out) const {
  // The negative test comes first, as the cast would turn such an index into a huge one.
  if (index < 0 || static_cast<size_t>(index) >= m_fileList.size()) return false;
  out = m_fileList[static_cast<size_t>(index)];
  return true;
}

// Queues the first images of each numbered run and starts a thread to decode them. The queue is
// complete before the thread starts, and from then on the thread alone takes from it, so it needs
// no lock.
void ZipParse::StartParseBufferThread() {
  StopDecodeThread();
  m_stop = false;
  m_semaphore.reset(new Semaphore());
  m_decodeQueue.clear();
  std::string run_key;
  int run_queued = 0;
  for (const std::string& path : m_fileList) {
    if (!IsImageFile(path, false)) continue;
    const size_t underscore = path.rfind('_');
    if (underscore == std::string::npos) continue;
    const std::string key = path.substr(0, underscore);
    // A run is a stretch of images with the same text before the last underscore: of "x_0.png" to
    // "x_5.png" the first three are queued. A key that returns after another one starts a new run.
    if (m_decodeQueue.empty() || key != run_key) {
      run_key = key;
      run_queued = 0;
    } else if (run_queued >= 3) {
      continue;
    }
    m_decodeQueue.push_back(path);
    ++run_queued;
    m_semaphore->Post();
  }
  m_decodeThread = std::thread(ParseBufferThreadFunc, this);
}

// Takes one path per post. With the queue used up it stays waiting until StopDecodeThread wakes
// it.
void ZipParse::ParseBufferThreadFunc(ZipParse* parser) {
  if (!parser) {
    DZ_LOGE("ZipParse instance passed to ParseBufferThreadFunc is invalid");
    return;
  }
  for (;;) {
    parser->m_semaphore->Wait();
    // Tested before the queue, so a stop abandons the paths still waiting there.
    if (parser->m_stop || parser->m_cancelled) return;
    if (parser->m_decodeQueue.empty()) continue;
    const std::string path = parser->m_decodeQueue.front();
    parser->m_decodeQueue.pop_front();
    BufferPtr bytes;
    // A ".pvr" file is read but not decoded here.
    if (!parser->ReadFile(path, bytes) || !bytes || Contains(path, ".pvr")) continue;
    if (parser->m_cancelled) return;
    ar::GXImagePtr image;
    if (!ar::DecodePackageImage(bytes, image, 4, 0, parser->m_memberLimit)) {
      DZ_LOGE("fail to decode sticker img: %s", path.c_str());
      continue;
    }
    // Written without a lock, which is why FetchParsedImages joins the thread before touching the
    // map.
    if (image && image->data) parser->m_decodedImages[path] = image;
  }
}

// Does not wait for the whole queue: images not decoded when the stop arrives are missing from the
// result. The maps are swapped, so whatever out held moves into the parser.
void ZipParse::FetchParsedImages(ImageMap& out) {
  StopDecodeThread();
  m_decodedImages.swap(out);
}

// Does nothing when no thread is running, so it may be called repeatedly. m_stop is set before the
// post; otherwise the woken thread could miss it and wait again, and the join would not return.
void ZipParse::StopDecodeThread() {
  if (!m_decodeThread.joinable()) return;
  m_stop = true;
  m_semaphore->Post();
  m_decodeThread.join();
}

}  // namespace dovoradad
