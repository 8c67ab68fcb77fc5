// The decoding workers of ZipManager and the operations that hand out
// decoded images.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "dz/saturate.h"
#include "effect/package/package_names.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"
#include "utils/package/file_name_helpers.h"

namespace dovoradad {

using ar::GXImagePtr;
using ar::IsImageFile;

namespace {

constexpr int kWorkerCount = 3;
// Control tasks: only the manager queues them (users' requests of these
// texts are dropped).
const char* const kClearTask = "1";
const char* const kStopTask = "";
// Height / width ratios closer than this count as equal: an image of ratio 1.50 is handed out
// uncropped for a target of 1.53.
constexpr float kRatioTolerance = 0.05f;

// Both tests are needed: ParseImage stores a null entry when it gets no pixels.
bool HasPixels(const GXImagePtr& image) { return image && image->data; }

// Taller images give larger values: 200 wide by 100 high is 0.5. The casts come before the
// division, which in integers would give 0 here. The width must not be 0.
float RatioOf(const gx_image_t& image) {
  return static_cast<float>(image.height) / static_cast<float>(image.width);
}

// A new record of width x height RGBA pixels; null when they cannot be
// allocated.
GXImagePtr NewImage(int width, int height) {
  // Widened before multiplying: 40000 x 40000 pixels take 6,400,000,000 bytes, more than a 32-bit
  // int holds. The test against SIZE_MAX matters where size_t has 32 bits.
  const uint64_t bytes = static_cast<uint64_t>(width) * 4u * static_cast<uint64_t>(height);
  void* pixels = bytes > 0 && bytes <= SIZE_MAX ? std::malloc(static_cast<size_t>(bytes)) : nullptr;
  if (!pixels) return nullptr;
  gx_image_t* image = new (std::nothrow) gx_image_t();
  if (!image) {
    std::free(pixels);
    return nullptr;
  }
  image->data = static_cast<unsigned char*>(pixels);
  image->pixel_format = GX_PIX_FMT_RGBA8888;
  image->width = width;
  image->height = height;
  // Rows are packed without padding, while a source image may have a wider stride, so FitAspect
  // steps through both images by their own strides.
  image->stride = width * 4;
  return GXImagePtr(image, ar::GXImagePtrDeleter());
}

}  // namespace

// The semaphore must exist before the first thread starts, as a worker waits on it at once.
void ZipManager::StartWorkers() {
  m_semaphore.reset(new Semaphore());
  m_workers.reserve(kWorkerCount);
  try {
    for (int i = 0; i < kWorkerCount; ++i) m_workers.emplace_back(ParseBufferThreadFunc, this);
  } catch (...) {
    // Joinable threads must not be destroyed: the started ones are stopped
    // before the failure leaves the constructor.
    StopWorkers();
    throw;
  }
}

// Cancels the packages, then queues one stop task per started thread, at the front so that pending
// requests do not delay it. The count comes from m_workers, which makes this fit a start that
// failed halfway as well.
void ZipManager::StopWorkers() {
  {
    // The workers finish only the file in hand, and that one stops at its
    // next chunk.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& package : m_packages) package.second->Cancel();
  }
  for (size_t i = 0; i < m_workers.size(); ++i) {
    PushTask(kStopTask, true);
    m_semaphore->Post();
  }
  for (std::thread& worker : m_workers)
    if (worker.joinable()) worker.join();
  m_workers.clear();
  ClearQueues();
  {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_decodedImages.clear();
  }
  // The semaphore has to outlive the joins, since a worker may be waiting on it until it gets its
  // stop task.
  m_semaphore.reset();
}

// The task is queued before the post, so that a woken worker finds it.
void ZipManager::PushTask(const std::string& task, bool front) {
  {
    std::lock_guard<std::mutex> lock(m_requestMutex);
    if (front) {
      m_requestQueue.push_front(task);
    } else {
      m_requestQueue.push_back(task);
    }
  }
  m_semaphore->Post();
}

int ZipManager::RequestImage(const std::string& path, bool front) {
  if (path == kStopTask || path == kClearTask) return 1;
  {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (IsImageFile(path, false)) {
      const auto it = m_decodedImages.find(path);
      if (it != m_decodedImages.end() && HasPixels(it->second)) return 1;
    } else {
      const auto it = m_rawFiles.find(path);
      if (it != m_rawFiles.end() && it->second) return 1;
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // Erased before the task is queued; done afterwards, it could wipe out a failure that a quick
    // worker has just recorded.
    m_failedRequests.erase(path);
  }
  PushTask(path, front);
  return 1;
}

bool ZipManager::HasFailedRequest(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  return m_failedRequests.count(path) != 0;
}

// m_inProgress is left alone: its entries belong to ServeTask calls still running, which erase
// them at their end.
void ZipManager::ClearCaches() {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  m_decodedImages.clear();
  m_uncroppedImages.clear();
  m_rawFiles.clear();
  m_failedRequests.clear();
}

void ZipManager::ParseBufferThreadFunc(ZipManager* manager) {
  if (!manager) {
    DZ_LOGE("ZipManager instance passed to ParseBufferThreadFunc is invalid");
    return;
  }
  for (;;) {
    manager->m_semaphore->Wait();
    std::string task;
    {
      std::lock_guard<std::mutex> preload(manager->m_preloadMutex);
      std::lock_guard<std::mutex> request(manager->m_requestMutex);
      // Requests go first; a preload task is taken only when no request is waiting.
      if (!manager->m_requestQueue.empty()) {
        task = std::move(manager->m_requestQueue.front());
        manager->m_requestQueue.pop_front();
      } else if (!manager->m_preloadQueue.empty()) {
        task = std::move(manager->m_preloadQueue.front());
        manager->m_preloadQueue.pop_front();
      } else {
        continue;
      }
    }
    if (task == kClearTask) {
      manager->ClearCaches();
      continue;
    }
    if (task == kStopTask) return;
    manager->ServeTask(task);
  }
}

// Claims the path under m_cacheMutex, reads and decodes without that lock so that lookups can go
// on, then takes it again to store the result and drop the claim.
void ZipManager::ServeTask(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const auto it = m_decodedImages.find(path);
    // A path claimed by another worker is skipped, so two workers do not decode it at once. An
    // entry without pixels does not count as done, and a request for it tries again.
    if ((it != m_decodedImages.end() && HasPixels(it->second)) || m_inProgress.count(path)) return;
    m_inProgress.insert(path);
  }
  // The shared pointer keeps the parser alive to the end of this call, even if its package is
  // released meanwhile.
  const std::shared_ptr<ZipParse> parser = FindPackage(PackageOfPath(path));
  BufferPtr bytes;
  GXImagePtr image;
  const bool read = parser && parser->ReadFile(path, bytes) && bytes;
  const bool is_image = IsImageFile(path, false);
  // A package released meanwhile is neither decoded nor cached.
  const bool wanted = read && !parser->IsCancelled();
  if (wanted && is_image && !ar::DecodePackageImage(bytes, image, 4, 0, parser->GetMemberLimit()))
    DZ_LOGE("fail to decode sticker img: %s", path.c_str());
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  m_inProgress.erase(path);
  // Tested again under the lock, as the package may have been cancelled during decoding. A true
  // wanted implies a parser, so a null one is never dereferenced.
  if (!wanted || parser->IsCancelled()) {
    m_failedRequests.insert(path);
    return;
  }
  m_failedRequests.erase(path);
  // An image that was read but gave no pixels is kept as raw bytes and is not recorded as a failed
  // request.
  if (HasPixels(image)) {
    m_decodedImages[path] = image;
  } else {
    m_rawFiles[path] = bytes;
  }
}

bool ZipManager::WaitForImage(const std::string& path, GXImagePtr& out, uint32_t timeoutMs,
                              float ratio) {
  out.reset();
  // Ten rounds per millisecond, with sleeps of at least 0.1 ms between them: a timeout of 5 makes
  // up to 50 checks and 49 sleeps. A timeout of 0 still checks once.
  uint64_t rounds = static_cast<uint64_t>(timeoutMs) * 10u;
  if (rounds == 0) rounds = 1;
  for (uint64_t round = 0; round < rounds; ++round) {
    {
      std::lock_guard<std::mutex> lock(m_cacheMutex);
      const auto it = m_decodedImages.find(path);
      if (it != m_decodedImages.end()) {
        // An entry without pixels is a failed decode, reported at once instead of using up the
        // timeout.
        if (!HasPixels(it->second)) return false;
        FitAspect(path, it->second, &ratio);
        out = it->second;
        return true;
      }
    }
    if (round + 1 < rounds) std::this_thread::sleep_for(std::chrono::nanoseconds(100000));
  }
  return false;
}

// Decodes on the calling thread, unless the path is already cached or in a worker's hands; then it
// waits about a second for that result instead of doing the work twice.
bool ZipManager::ParseImage(const std::string& path, GXImagePtr& out, float ratio) {
  out.reset();
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    known = m_decodedImages.count(path) || m_inProgress.count(path);
  }
  if (known) return WaitForImage(path, out, 1000, ratio);
  const std::string package = PackageOfPath(path);
  BufferPtr bytes;
  uint64_t limit = UINT64_MAX;
  {
    // m_mutex covers the lookup and the read, but is released before the slower decoding and
    // before m_cacheMutex is taken.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_packages.find(package);
    if (it == m_packages.end()) {
      DZ_LOGE("parse image failed: %s, because there isnot package %s\n", path.c_str(),
              package.c_str());
    } else {
      it->second->ReadFile(path, bytes);
      limit = it->second->GetMemberLimit();
    }
  }
  GXImagePtr image;
  if (bytes && !ar::DecodePackageImage(bytes, image, 4, 0, limit))
    DZ_LOGE("fail to decode sticker img: %s", path.c_str());
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  // An entry that a worker stored meanwhile wins, and the image decoded here is dropped. A failure
  // is stored too, as a null entry, so later calls return false without reading the package again
  // while it stays.
  GXImagePtr& entry = m_decodedImages.emplace(path, image).first->second;
  if (!HasPixels(entry)) return false;
  FitAspect(path, entry, &ratio);
  out = entry;
  return true;
}

// Replaces the entry by a crop of the wanted ratio; the caller holds m_cacheMutex and passes an
// entry with pixels. Crops start from the uncropped image kept in m_uncroppedImages, so going from
// one ratio to another does not cut an already cut image further.
void ZipManager::FitAspect(const std::string& path, GXImagePtr& entry, const float* ratio) {
  const float r = *ratio;
  if (r < 0.0f) return;
  if (std::fabs(RatioOf(*entry) - r) < kRatioTolerance) return;
  GXImagePtr source;
  const auto kept = m_uncroppedImages.find(path);
  auto restore = [&]() {
    entry = source;
    m_uncroppedImages.erase(path);
  };
  if (kept != m_uncroppedImages.end()) {
    source = kept->second;
    if (std::fabs(RatioOf(*source) - r) < kRatioTolerance) return restore();
  } else {
    source = entry;
    m_uncroppedImages[path] = source;
  }
  const int w0 = source->width;
  const int h0 = source->height;
  const float d = r - RatioOf(*source);
  GXImagePtr fitted;
  if (d > kRatioTolerance) {
    // Taller target: the width is cut, centred.
    const int width = dz::saturate_f32_to_i32(static_cast<float>(h0) / r);
    if (width > 0 && width <= w0) fitted = NewImage(width, h0);
    if (fitted) {
      // A 100 x 100 source fitted to a ratio of 2 becomes 50 wide, so copying starts 25 pixels, or
      // 100 bytes, into the row.
      const uint64_t offset = static_cast<uint64_t>((w0 - width) / 2) * 4u;
      for (int y = 0; y < h0; ++y)
        std::memcpy(fitted->data + static_cast<uint64_t>(y) * fitted->stride,
                    source->data + static_cast<uint64_t>(y) * source->stride + offset,
                    static_cast<size_t>(width) * 4u);
    }
  } else if (d < -kRatioTolerance) {
    // Wider target: the height is cut, the top rows stay.
    const int height = dz::saturate_f32_to_i32(static_cast<float>(w0) * r);
    // The same source fitted to 0.5 keeps its top 50 rows; a ratio of 0 gives a height of 0 and
    // therefore no crop.
    if (height > 0 && height <= h0) fitted = NewImage(w0, height);
    if (fitted) {
      for (int y = 0; y < height; ++y)
        std::memcpy(fitted->data + static_cast<uint64_t>(y) * fitted->stride,
                    source->data + static_cast<uint64_t>(y) * source->stride,
                    static_cast<size_t>(w0) * 4u);
    }
  }
  // Exactly at the tolerance, an empty crop or no memory: the source stays.
  if (!fitted) return restore();
  entry = fitted;
}

void ZipManager::ReleaseImage(const std::string& path, bool force) {
  if (!force && m_decodeMode == 2) return;
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  if (IsImageFile(path, false)) {
    // The uncropped image goes along with the fitted one; left behind, FitAspect would take it for
    // the source of a later decode of this path.
    m_decodedImages.erase(path);
    m_uncroppedImages.erase(path);
  } else {
    m_rawFiles.erase(path);
  }
}

}  // namespace dovoradad
