/*
 * Settles overlaps between animal and human face boxes of one frame by dropping one face of each
 * pair judged. process copies the input frame, ages the stored verdicts, then pairs each animal
 * with a human face; a remembered verdict decides first, and only without one are the scores
 * compared and the winner stored. The output keeps pointing at the caller's arrays unless
 * something was dropped, and then at arrays owned by this object. Verdicts and owned arrays carry
 * over between calls, so successive frames should go through the same object in order.
 */
#include "human_action/face_overlap_process.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "human_action/animal_face_helpers.h"
#include "human_action/result_arrays.h"
#include "human_action/result_copy.h"

namespace dovoradad {

// The intersection counts both edge pixels while the areas do not, so the ratio can pass 1: two
// equal boxes from 0 to 10 give 11 * 11 / 100 = 1.21.
float face_overlap_ratio(const gx_rect_t& a, const gx_rect_t& f) {
  // Sides in 64 bits; their products can pass 2^63, so areas are doubles
  // (exact far beyond any real box).
  const int64_t iw = std::max<int64_t>(
      0, int64_t{std::min(a.right, f.right)} - std::max(a.left, f.left) + 1);
  const int64_t ih = std::max<int64_t>(
      0, int64_t{std::min(a.bottom, f.bottom)} - std::max(a.top, f.top) + 1);
  auto area = [](const gx_rect_t& r) {
    return static_cast<double>(int64_t{r.bottom} - r.top) *
           static_cast<double>(int64_t{r.right} - r.left);
  };
  const double smaller = std::min(area(a), area(f));
  // Stops a zero area, or a negative one from a single reversed side, before it becomes the
  // divisor.
  if (!(smaller > 0.0)) return 0.0f;
  return static_cast<float>(static_cast<double>(iw) * static_cast<double>(ih) / smaller);
}

GXFaceOverlapProcess::~GXFaceOverlapProcess() {
  clearDecisions();
  free_face_array(&filtered_faces_, &filtered_face_count_);
  // The filtered result shares every other array with the frame it came
  // from: only the record is ours.
  delete filtered_result_;
  // The points are reached through the animal records, so they must go before the array itself.
  free_animal_face_points(filtered_animals_, filtered_animal_count_);
  FreeArray(filtered_animals_);
}

bool GXFaceOverlapProcess::Known(int id, int tag) const {
  return std::find(decisions_.begin(), decisions_.end(), std::make_pair(id, tag)) !=
         decisions_.end();
}

// A pair already listed keeps its place, and a new one goes to the end; process relies on that
// order to find the earliest verdict.
void GXFaceOverlapProcess::Remember(int id, int tag) {
  if (Known(id, tag)) return;
  // Age reads the two lists side by side: when memory runs out at the
  // second append, the first is taken back, so that both keep one length.
  missing_.push_back(0);
  try {
    decisions_.emplace_back(id, tag);
  } catch (...) {
    missing_.pop_back();
    throw;
  }
}

// Compacts both lists in place. A verdict absent for 30 frames in a row is still kept, and the
// 31st removes it; one sighting sets the count back to 0.
void GXFaceOverlapProcess::Age(const du_zadero_face_t* faces, int face_count,
                               const gx_animal_face_t* animals, int animal_count) {
  size_t kept = 0;
  for (size_t k = 0; k < decisions_.size(); ++k) {
    // A reference is enough here: kept never exceeds k, so the write below hits this entry or an
    // earlier one, never one still to be read.
    const std::pair<int, int>& d = decisions_[k];
    bool present = false;
    for (int j = 0; !present && j < face_count; ++j)
      present = d == std::make_pair(faces[j].face106.ID, static_cast<int>(kHumanTag));
    for (int i = 0; !present && i < animal_count; ++i)
      present = d == std::make_pair(animals[i].id, animals[i].animal_type);
    const int missing = present ? 0 : missing_[k] + 1;
    if (missing > kMissingFramesKept) continue;
    // The list keeps its order: the earliest verdict wins.
    decisions_[kept] = d;
    missing_[kept++] = missing;
  }
  decisions_.resize(kept);
  missing_.resize(kept);
}

void GXFaceOverlapProcess::process(const GXFaceOverlapFrame& in, GXFaceOverlapFrame* out) {
  if (out == nullptr) return;
  *out = in;
  // With keeping off, verdicts last for one call only, yet still bind later pairs of that frame.
  if (!keep_decisions_) clearDecisions();
  // A null array with a positive count holds nothing.
  const int animals = UsableCount(in.animals, in.animal_count);
  const du_zadero_human_action_t* human = in.human;
  const int faces = human != nullptr ? UsableCount(human->p_face, human->face_count) : 0;
  // Runs before the early returns and before any new verdict, so frames with one kind of face also
  // count and a fresh verdict starts at 0.
  Age(faces > 0 ? human->p_face : nullptr, faces, in.animals, animals);
  if (animals == 0) {
    if (faces == 0) {
      clearDecisions();
      return;
    }
    // A face seen without rivals is stored as a winner, so an animal box that later appears over
    // it is dropped whatever its score.
    for (int j = 0; j < faces; ++j) Remember(human->p_face[j].face106.ID, kHumanTag);
    return;
  }
  if (faces == 0) {
    for (int i = 0; i < animals; ++i) Remember(in.animals[i].id, in.animals[i].animal_type);
    return;
  }
  // Indices into the input arrays; a set keeps a face hit by two animals from being listed twice.
  std::set<int> drop_faces, drop_animals;
  for (int i = 0; i < animals; ++i) {
    const gx_animal_face_t& animal = in.animals[i];
    // Takes the first human face above the threshold, not the one with the largest overlap; a
    // ratio of exactly 0.5 is no match.
    int j = 0;
    while (j < faces && !(face_overlap_ratio(animal.rect, human->p_face[j].face106.rect) > 0.5f)) ++j;
    if (j == faces) continue;
    const du_zadero_106_t& face = human->p_face[j].face106;
    // The earliest remembered verdict about either of the two wins.
    auto verdict = std::find_if(decisions_.begin(), decisions_.end(), [&](const auto& d) {
      return d == std::make_pair(animal.id, animal.animal_type) ||
             d == std::make_pair(face.ID, static_cast<int>(kHumanTag));
    });
    if (verdict != decisions_.end()) {
      if (verdict->second == kHumanTag) {
        drop_animals.insert(i);
      } else {
        drop_faces.insert(j);
      }
      continue;
    }
    // Animal scores below 1 are scaled before the comparison: 0.85 counts as 8.5. On a tie the
    // animal stays.
    const float animal_score = animal.score < 1.0f ? animal.score * 10.0f : animal.score;
    if (face.score <= animal_score) {
      drop_faces.insert(j);
      Remember(animal.id, animal.animal_type);
    } else {
      drop_animals.insert(i);
      Remember(face.ID, kHumanTag);
    }
  }
  if (!drop_faces.empty()) {
    // Allocated once and reused by later frames, which is why an earlier output is valid only
    // until the next call.
    if (filtered_result_ == nullptr) filtered_result_ = new du_zadero_human_action_t();
    copy_faces_except(human->p_face, faces, &filtered_faces_, &filtered_face_count_, drop_faces);
    *filtered_result_ = *human;
    filtered_result_->p_face = filtered_faces_;
    filtered_result_->face_count = filtered_faces_ != nullptr ? filtered_face_count_ : 0;
    out->human = filtered_result_;
  }
  if (!drop_animals.empty()) {
    copy_animal_faces_except(in.animals, animals, &filtered_animals_, &filtered_animal_count_,
                             drop_animals);
    out->animals = filtered_animals_;
    out->animal_count = filtered_animals_ != nullptr ? filtered_animal_count_ : 0;
  }
}

}  // namespace dovoradad
