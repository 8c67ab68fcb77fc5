/*
 * Keeps feature vectors in one flat float array, features_, cut into slots of dim_ values, so that
 * a search is a single matrix-vector product. id_map_ leads from an id to its slot, slot_ids_
 * leads back (-1 for a free slot) and free_slots_ queues slots for reuse; adding and removing must
 * keep these in step. The first record of usable length fixes dim_ and the kind from then on.
 * Stored records and queries both pass Fits and then PrepareFeature, so their products are cosine
 * similarities.
 */
#include "FeatureDatabase.h"

#include <algorithm>
#include <limits>
#include <new>
#include <queue>
#include <utility>

#include "feature_blob.h"
#include "model_objects.h"
#include "model_package.h"
#include "mvr_gemm.h"
#include "utils/log.h"

namespace fb = vizov::feature;

bool LoadNormalModel(ModelPackage* package, protector::NormModel** model) {
  *model = nullptr;
  if (package == nullptr) return false;
  protector::Model* m = package->GetModel("normal");
  // A model of another class casts to null and is deleted here, so the caller never has to free
  // anything after a false. With no model at all, m is null and the delete does nothing.
  auto* norm = dynamic_cast<protector::NormModel*>(m);
  if (norm == nullptr) {
    delete m;
    return false;
  }
  *model = norm;
  return true;
}

FeatureDatabase::FeatureDatabase() { id_map_.max_load_factor(1.0f); }

FeatureDatabase::~FeatureDatabase() { delete model_; }

bool FeatureDatabase::Init(ModelPackage* package) {
  protector::NormModel* model = nullptr;
  // The new model is loaded before the old one is deleted, so a failed Init leaves the previous
  // model in use.
  if (!LoadNormalModel(package, &model)) return false;
  delete model_;
  model_ = model;
  return true;
}

bool FeatureDatabase::NormalizeScore(float* score) const {
  if (model_ == nullptr || score == nullptr) return false;
  model_->Normalize(score);
  return true;
}

bool FeatureDatabase::Fits(const cv_feature_header_t* feature) const {
  const cv_feature_header_t h = fb::Header(feature);
  // Flags are compared under kKindMask alone, so records that differ in other bits still match.
  // The length is worked out in 64 bits, where 4 * dim_ cannot wrap.
  return ((h.flags ^ kind_flags_) & fb::kKindMask) == 0 &&
         static_cast<int64_t>(h.len) == fb::kHeaderBytes + 4 * static_cast<int64_t>(dim_);
}

// Checks the stated length, takes an unpacked copy and normalises that copy, leaving the caller's
// record untouched. On success the copy belongs to the caller and is freed as an unsigned char
// array, which both callers here do through a unique_ptr.
bool FeatureDatabase::PrepareFeature(const cv_feature_header_t* feature,
                                     cv_feature_header_t** out) const {
  if (feature == nullptr || out == nullptr) return false;
  const cv_feature_header_t h = fb::Header(feature);
  if (!fb::ValidLength(h.len) || h.len < 16) return false;
  int code = 0;
  cv_feature_header_t* copy = fb::UnpackedCopy(feature, &code);
  if (copy == nullptr) return false;
  if (fb::Normalize(copy) != 0) {
    delete[] reinterpret_cast<unsigned char*>(copy);
    return false;
  }
  *out = copy;
  return true;
}

bool FeatureDatabase::AddFeatures(const cv_feature_header_t* const* features, int count,
                                  int32_t* ids) {
  if (count <= 0) return true;
  if (features == nullptr || ids == nullptr) return false;
  bool first = true;
  for (int i = 0; i < count; ++i) {
    // Set before any test, so each continue below leaves -1 behind for its record.
    ids[i] = -1;
    const cv_feature_header_t* f = features[i];
    if (f == nullptr) continue;
    try {
      if (first) {
        if (dim_ == 0) {
          const cv_feature_header_t h = fb::Header(f);
          if (!fb::ValidLength(h.len) || h.len < 16) continue;  // cannot set the shape
          // A record can set the shape here and still be turned down by PrepareFeature below; the
          // shape then stays.
          dim_ = static_cast<uint32_t>(fb::ValueCount(h));
          kind_flags_ = h.flags;
        }
        first = false;
        // With 10 slots, none free, count 4 and the first non-null record at i = 1, more is 3:
        // slots 10 to 12 are added and queued. Slots that rejected records leave over stay queued
        // for later calls.
        if (free_slots_.empty()) {
          // Room for the rest of the batch in one growth.
          const int64_t slots = static_cast<int64_t>(slot_ids_.size());
          const int64_t more = count - i;
          features_.resize(static_cast<size_t>((slots + more) * static_cast<int64_t>(dim_)), 0.f);
          slot_ids_.resize(static_cast<size_t>(slots + more), -1);
          for (int64_t s = slots; s < slots + more; ++s)
            free_slots_.push_back(static_cast<int32_t>(s));
        }
      }
      if (!Fits(f)) continue;
      cv_feature_header_t* copy = nullptr;
      if (!PrepareFeature(f, &copy)) continue;
      std::unique_ptr<unsigned char[]> owned(reinterpret_cast<unsigned char*>(copy));
      // Ids only count up and are not given out again after a removal; slots are what gets reused.
      // Stopping here keeps ++next_id_ from overflowing.
      if (next_id_ == std::numeric_limits<int32_t>::max()) return false;
      int32_t slot = 0;
      if (!free_slots_.empty()) {
        slot = free_slots_.front();
      } else {
        // Reached when the batch began with some free slots and has used them up: with 1 free slot
        // and 3 good records, the second and third each append one.
        if (slot_ids_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
          return false;
        slot = static_cast<int32_t>(slot_ids_.size());
        features_.resize(features_.size() + dim_, 0.f);
        slot_ids_.push_back(-1);
      }
      // The insertion can throw, so it comes before the slot leaves the queue: after a failure a
      // queued slot is still queued and next_id_ has not moved.
      id_map_[next_id_] = slot;
      if (!free_slots_.empty() && free_slots_.front() == slot) free_slots_.pop_front();
      slot_ids_[static_cast<size_t>(slot)] = next_id_;
      ids[i] = next_id_;
      std::copy(fb::Values(copy), fb::Values(copy) + dim_,
                features_.begin() + static_cast<int64_t>(slot) * dim_);
      ++next_id_;
    } catch (const std::bad_alloc&) {
      DZ_LOGE("FeatureDatabase::AddFeatures: out of memory at record %d", i);
      return false;
    } catch (const std::length_error&) {
      DZ_LOGE("FeatureDatabase::AddFeatures: too many slots at record %d", i);
      return false;
    }
  }
  return true;
}

bool FeatureDatabase::RemoveFeature(int32_t id) {
  auto it = id_map_.find(id);
  if (it == id_map_.end()) return false;
  const int32_t slot = it->second;
  try {
    // Queueing the slot is the one step that can run out of memory, so it goes first and a failure
    // leaves the record fully in place.
    free_slots_.push_back(slot);
  } catch (const std::bad_alloc&) {
    return false;
  }
  slot_ids_[static_cast<size_t>(slot)] = -1;
  // Search multiplies every slot without asking which are taken, so stale values left here could
  // outscore a stored feature.
  std::fill_n(features_.begin() + static_cast<int64_t>(slot) * dim_, dim_, 0.f);
  id_map_.erase(it);
  return true;
}

bool FeatureDatabase::GetFeature(int32_t id, bool pack, cv_feature_header_t** out) const {
  if (out == nullptr) return false;
  auto it = id_map_.find(id);
  if (it == id_map_.end()) return false;
  cv_feature_header_t* blob = fb::NewBlob(dim_);
  if (blob == nullptr) return false;
  // kind_flags_ holds the first record's flags whole; bits outside the mask described that record
  // and are dropped.
  blob->flags = kind_flags_ & fb::kKindMask;
  blob->reserved = 0;
  std::copy_n(features_.begin() + static_cast<int64_t>(it->second) * dim_, dim_,
              fb::Values(blob));
  if (pack) fb::Compress(blob);
  *out = blob;
  return true;
}

bool FeatureDatabase::Search(const cv_feature_header_t* query, int k, int32_t* ids, float* scores,
                             int32_t* count) const {
  if (query == nullptr || ids == nullptr || scores == nullptr || count == nullptr) return false;
  *count = 0;
  // Answered before Fits is asked, because dim_ may still be 0 and then no query would fit.
  if (features_.empty()) return true;
  if (!Fits(query)) return false;
  // Tested after Fits, so a query of the wrong kind is refused even when no match is asked for.
  if (k <= 0) return true;
  cv_feature_header_t* copy = nullptr;
  if (!PrepareFeature(query, &copy)) return false;
  std::unique_ptr<unsigned char[]> owned(reinterpret_cast<unsigned char*>(copy));
  const size_t slots = slot_ids_.size();
  std::vector<float> all;
  try {
    all.resize(slots);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // One product over every slot, free ones too (they score 0).
  mvr_sgemv_n(0, static_cast<int>(slots), static_cast<int>(dim_), features_.data(),
              fb::Values(copy), all.data(), 1.f, 0.f);
  if (k == 1) {
    // max_element returns the first of equal maxima, so a tie goes to the lowest slot here.
    const size_t best = static_cast<size_t>(std::max_element(all.begin(), all.end()) - all.begin());
    if (slot_ids_[best] >= 0) {
      ids[0] = slot_ids_[best];
      scores[0] = all[best];
      *count = 1;
    }
    return true;
  }
  // Min-heap on (score, slot): the top is the lowest score, on ties the lowest
  // slot, which therefore ends up after the higher slots in the output.
  using Entry = std::pair<float, int32_t>;
  auto weaker_first = [](const Entry& a, const Entry& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  };
  std::priority_queue<Entry, std::vector<Entry>, decltype(weaker_first)> heap(weaker_first);
  // k is at least 2 here, so top() is never read on an empty heap. With k = 2 and scores 0.3, 0.9,
  // 0.5, the last one pushes out 0.3 and the output is 0.9, 0.5.
  const size_t limit = static_cast<size_t>(k);
  for (size_t s = 0; s < slots; ++s) {
    if (slot_ids_[s] < 0) continue;
    if (heap.size() < limit) {
      heap.emplace(all[s], static_cast<int32_t>(s));
    } else if (all[s] > heap.top().first) {
      heap.pop();
      heap.emplace(all[s], static_cast<int32_t>(s));
    }
  }
  const int32_t n = static_cast<int32_t>(heap.size());
  // The heap gives up its weakest entry first, so the arrays are filled from the back. n is below
  // k when fewer features are stored.
  for (int32_t pos = n - 1; pos >= 0; --pos) {
    ids[pos] = slot_ids_[static_cast<size_t>(heap.top().second)];
    scores[pos] = heap.top().first;
    heap.pop();
  }
  *count = n;
  return true;
}
