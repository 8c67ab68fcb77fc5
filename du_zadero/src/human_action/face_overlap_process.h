// Drops duplicates between human faces and cat or dog faces before the
// effect engine renders: for every animal face that overlaps a human face
// one of the two is kept, and the verdict is remembered by identity.
#pragma once

#include <utility>
#include <vector>

#include "du_zadero_human_action.h"
#include "human_action/animal_face_record.h"

namespace dovoradad {

// The parts of the effect engine's render input that the filter reads and
// replaces; the engine copies the rest of its input through itself.
struct GXFaceOverlapFrame {
  const du_zadero_human_action_t* human = nullptr;
  gx_animal_face_t* animals = nullptr;
  int animal_count = 0;
};

class GXFaceOverlapProcess {
 public:
  GXFaceOverlapProcess() = default;
  virtual ~GXFaceOverlapProcess();
  GXFaceOverlapProcess(const GXFaceOverlapProcess&) = delete;
  GXFaceOverlapProcess& operator=(const GXFaceOverlapProcess&) = delete;

  // out starts as a copy of in; when faces are dropped it points at the
  // filter's own result or animal array, valid until the next call.
  void process(const GXFaceOverlapFrame& in, GXFaceOverlapFrame* out);
  void clearDecisions() {
    decisions_.clear();
    missing_.clear();
  }
  void setKeepDecisions(bool keep) { keep_decisions_ = keep; }

  // Tag of a human face in the decision list (animal kinds are 0 and 10).
  static constexpr int kHumanTag = 1000;
  // A tracker never hands a lost face's id out again: a verdict about a face
  // missing from this many frames in a row is let go, or every id of a long
  // run (people or pets passing) would stay listed and searched each frame.
  static constexpr int kMissingFramesKept = 30;

  const std::vector<std::pair<int, int>>& decisions() const { return decisions_; }

 private:
  bool Known(int id, int tag) const;
  void Remember(int id, int tag);
  // Counts a frame against every verdict whose face is not in it and lets
  // go of those missing for longer than kMissingFramesKept.
  void Age(const du_zadero_face_t* faces, int face_count, const gx_animal_face_t* animals,
           int animal_count);

  std::vector<std::pair<int, int>> decisions_;
  std::vector<int> missing_;  // per verdict: frames in a row its face was not in
  du_zadero_human_action_t* filtered_result_ = nullptr;
  du_zadero_face_t* filtered_faces_ = nullptr;
  int filtered_face_count_ = 0;
  gx_animal_face_t* filtered_animals_ = nullptr;
  int filtered_animal_count_ = 0;
  bool keep_decisions_ = true;
};

// Overlap ratio of two boxes: intersection (pixel-inclusive) over the
// smaller area, without overflow; 0 when either box has no area.
float face_overlap_ratio(const gx_rect_t& a, const gx_rect_t& f);

}  // namespace dovoradad
