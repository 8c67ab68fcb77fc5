/*
 * Keeps a fixed list of image names and loads their pixels or compressed bytes on demand. The
 * constructor settles the names, and an index elsewhere is a position in that list. requestImage
 * does the main work: it loads the entry if needed, asks for the following one through
 * requestInBackground, stamps the entry and lets evict return the least recently stamped ones
 * through giveBack. The package store has to outlive the cache, since the destructor still calls
 * it for loaded entries.
 */
#include "effect/image_cache/image_array_cache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "du_zadero_image_utils.h"
#include "effect/package/package_names.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"
#include "utils/package/file_name_helpers.h"
#include "utils/string_helpers.h"

namespace dovoradad {
namespace ar {

namespace {

constexpr int kLargestSide = 4096;

std::string LastElement(const std::string& text) {
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::vector<std::string> FindSequence(ZipManager* zip, const std::string& packageName,
                                      const std::string& folder, const std::string& path,
                                      bool compressed, bool prefixMode) {
  // Names come from the folder, or from the whole package when the folder lists none. They are
  // then matched, sorted by frame and filtered by the full path; when SortSequenceFiles returns
  // false the listing order stays.
  const std::string pathName = LastElement(path);
  std::vector<std::string> names;
  if (zip) {
    zip->GetFilesInPath(packageName + "/" + LastElement(folder), names, false);
    if (names.empty()) names = zip->GetFileList(packageName);
  }
  std::vector<std::string> candidates;
  for (const std::string& name : names) {
    if (prefixMode) {
      // With path "seq", "pkg/seq/seq_12.png" has the prefix "seq" and matches; a name without an
      // underscore has an empty prefix.
      const std::string last = LastElement(name);
      const size_t underscore = last.rfind('_');
      const std::string prefix = underscore == std::string::npos ? "" : last.substr(0, underscore);
      if (!last.empty() && prefix == pathName && IsImageFile(name, compressed)) candidates.push_back(name);
      continue;
    }
    const std::vector<std::string> parts = split_string(name, "/");
    if (parts.size() < 2 || path.empty()) continue;
    // Here the file itself or the folder right above it has to carry the wanted name.
    const std::string wanted = LastElement(path);
    if ((parts.back() == wanted || parts[parts.size() - 2] == wanted) && IsImageFile(name, false))
      candidates.push_back(name);
  }
  if (candidates.empty()) {
    DZ_LOGE("no image file under path: %s", pathName.c_str());
    return {};
  }
  std::vector<std::string> sorted;
  if (SortSequenceFiles(candidates, sorted)) candidates = sorted;
  std::vector<std::string> out;
  for (const std::string& name : candidates)
    if (name.find(path) != std::string::npos) out.push_back(name);
  return out;
}

}  // namespace

bool GXImageArrayCacheEntry::resident() const {
  if (compressed) return data && data->size > 0;
  return image && image->data;
}

GXImageArrayCache::GXImageArrayCache(ZipManager* zipManager, const std::string& packageName,
                                     const std::string& folder, const std::string& path,
                                     bool compressed, const std::vector<std::string>& fileList,
                                     bool prefixMode)
    : path_(path), packageName_(packageName), folder_(folder), zipManager_(zipManager),
      compressed_(compressed) {
  std::vector<std::string> names;
  if (!fileList.empty()) {
    for (const std::string& name : fileList)
      if (name.find(path) != std::string::npos) names.push_back(name);
  } else {
    names = FindSequence(zipManager, packageName, folder, path, compressed, prefixMode);
  }
  for (const std::string& name : names) {
    GXImageArrayCacheEntry entry;
    entry.name = name;
    entry.compressed = compressed;
    entries_.push_back(std::move(entry));
  }
  // Every entry may stay loaded until setCacheCount sets a lower limit.
  cacheCount_ = size();
}

GXImageArrayCache::~GXImageArrayCache() { releaseAll(); }

void GXImageArrayCache::setCacheCount(int count) {
  cacheCount_ = count <= 0 ? 1 : std::min(count, size());
}

void GXImageArrayCache::setScale(float scale) {
  if (!(scale > FLT_EPSILON)) {
    DZ_LOGE("scale invalid [%f], clamp to 1.0", static_cast<double>(scale));
    scale_ = 1.0f;
    return;
  }
  scale_ = scale;
}

bool GXImageArrayCache::isImageReady(int index) const {
  if (compressed_) return true;
  return index >= 0 && index < size() && entries_[index].image && entries_[index].image->data;
}

void GXImageArrayCache::requestInBackground(GXImageArrayCacheEntry& entry) {
  if (entry.resident() || entry.requested) return;
  if (!zipManager_)
    DZ_LOGE("pZipMgr is null");
  else if (zipManager_->RequestImage(entry.name, false) == 0)
    DZ_LOGE("request image failed");
  // Set whatever the outcome, so an entry is asked for once until giveBack clears the flag.
  entry.requested = true;
}

void GXImageArrayCache::giveBack(GXImageArrayCacheEntry& entry, bool force) {
  if (zipManager_) zipManager_->ReleaseImage(entry.name, force);
  entry.image.reset();
  entry.data.reset();
  entry.requested = false;
}

int GXImageArrayCache::resizeImage(gx_image_t& image, float factor) {
  // Sizes in 64 bits: a factor from a package or a huge image must not wrap
  // the buffer size or overflow the float-to-int conversion.
  const double w64 = std::floor(static_cast<double>(static_cast<float>(image.width) * factor));
  const double h64 = std::floor(static_cast<double>(static_cast<float>(image.height) * factor));
  // The negated comparisons refuse NaN as well, before the casts to int below.
  if (!std::isfinite(factor) || !(w64 <= kMaxResizeSide) || !(h64 <= kMaxResizeSide)) {
    DZ_LOGE("resize image failed: factor %f gives %.0f x %.0f", factor, w64, h64);
    return -4;
  }
  // A 3 pixel side at factor 0.1 floors to 0 and is raised to 1.
  const int w = std::max(1, static_cast<int>(w64));
  const int h = std::max(1, static_cast<int>(h64));
  unsigned char* pixels =
      static_cast<unsigned char*>(std::malloc(static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4));
  int code = -4;
  if (pixels) {
    gx_image_t resized{pixels, GX_PIX_FMT_RGBA8888, w, h, w * 4, image.time_stamp};
    code = du_zadero_image_resize(&image, &resized, 1);
  }
  if (code != 0) {
    std::free(pixels);
    DZ_LOGE("resize image failed: %d", code);
    return -4;
  }
  // The old pixels go only after the resize succeeded, so a failure leaves the image unchanged.
  // They are released with std::free and therefore must come from malloc.
  std::free(image.data);
  image.data = pixels;
  image.width = w;
  image.height = h;
  image.stride = w * 4;
  return 0;
}

bool GXImageArrayCache::requestImage(int32_t stamp, int index, GXImagePtr& out, bool synchronous,
                                     bool applyScale, float ratio) {
  if (index < 0 || index >= size()) return false;
  GXImageArrayCacheEntry& entry = entries_[index];
  if (entry.compressed) {
    if (!entry.resident() && zipManager_) zipManager_->ExtractFile(entry.name, entry.data, false);
  } else {
    // A loaded image whose height / width is 0.05 or more away from the wanted ratio is dropped
    // and decoded again: 100 x 200 is 2.0 and does not fit 1.5. A ratio below 0.05, such as the -1
    // passed by the frame sequence, turns this off.
    if (ratio >= 0.05f && entry.resident() && entry.image->width > 0 &&
        std::fabs(static_cast<float>(entry.image->height) / entry.image->width - ratio) >= 0.05f)
      entry.image.reset();
    if (!entry.resident() && zipManager_) {
      GXImagePtr decoded;
      const bool got = synchronous ? zipManager_->ParseImage(entry.name, decoded, ratio)
                                   : zipManager_->WaitForImage(entry.name, decoded, 0, ratio);
      if (got && decoded && decoded->data) {
        if (!applyScale) {
          const int side = std::max(decoded->width, decoded->height);
          if (side > kLargestSide) {
            // An 8192 x 4096 image gets f = 0.5 and becomes 4096 x 2048, and scale_ is multiplied
            // by 2.
            const float f = static_cast<float>(kLargestSide) / static_cast<float>(side);
            if (resizeImage(*decoded, f) == 0) scale_ *= 1.0f / f;
          }
        } else if (std::fabs(scale_ - 1.0f) >= 0.00001f) {
          resizeImage(*decoded, scale_);
        }
        entry.image = decoded;
      }
    }
  }
  bool result = false;
  if (entry.resident()) {
    out = entry.image;
    // The modulo wraps, so the last frame prefetches the first one for a looping sequence.
    if (size() > 0) requestInBackground(entries_[(index + 1) % size()]);
    result = true;
  } else {
    requestInBackground(entry);
  }
  entry.stamp = stamp;
  evict(index);
  return result;
}

void GXImageArrayCache::evict(int keep) {
  int resident = 0;
  for (const GXImageArrayCacheEntry& e : entries_) resident += e.resident();
  if (resident <= cacheCount_) return;
  std::vector<int> order(entries_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return entries_[a].stamp < entries_[b].stamp; });
  // The size() - cacheCount_ lowest stamps are given back, loaded or not, except keep. With 10
  // entries, a count of 4 and indexes 1 to 5 loaded at stamps 1 to 5, six go: 0 and 6 to 9, still
  // at stamp 0, and then 1, leaving four loaded. The stable sort keeps equal stamps in index
  // order.
  const int drop = size() - cacheCount_;
  for (int k = 0; k < drop; ++k)
    if (order[k] != keep) giveBack(entries_[order[k]], forceRelease_);
}

bool GXImageArrayCache::getCompressedData(int index, std::shared_ptr<GXMemoryBuffer>& out) const {
  if (index < 0 || index >= size()) return false;
  // May be null: returning true only says that the index is in range.
  out = entries_[index].data;
  return true;
}

void GXImageArrayCache::releaseImage(int index) {
  if (index < 0 || index >= size() || !entries_[index].resident()) return;
  giveBack(entries_[index], true);
}

// The names stay listed, so a later requestImage can load an entry again.
void GXImageArrayCache::releaseAll() {
  for (GXImageArrayCacheEntry& e : entries_)
    if (e.resident()) giveBack(e, forceRelease_);
}

}  // namespace ar
}  // namespace dovoradad
