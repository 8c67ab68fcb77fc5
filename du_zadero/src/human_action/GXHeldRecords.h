// The records (faces, hands) a tracker gave for the last frame it processed,
// kept apart from the records the caller was handed. A frame the tracker
// skips (process interval above 1) gives the last records again; the caller
// may have changed those in place since (mirror, rotate and resize work on
// the result they are given), and the handle turns and scales a tracker's
// records in place when it hands them out, so the skipped frame gives a fresh
// copy of the kept ones.
#pragma once

#include "du_zadero_human_action.h"
#include "human_action/result_copy.h"

namespace dovoradad {

// Copy(src, n, &dst, &dst_count) deep-copies n records into dst (sized like
// the source, null and 0 for none); Free(&records, &count) releases them.
template <typename Record, void (*Copy)(const Record*, int, Record**, int*), void (*Free)(Record**, int*)>
class GXHeldRecords {
 public:
  GXHeldRecords() = default;
  ~GXHeldRecords() { clear(); }
  GXHeldRecords(const GXHeldRecords&) = delete;
  GXHeldRecords& operator=(const GXHeldRecords&) = delete;

  // After a frame `owner` processed: deep copies of its records as given.
  void keep(const void* owner, const Record* records, int count) {
    owner_ = owner;
    Copy(records, count, &kept_, &keptCount_);
  }
  // For a frame `owner` skipped: a fresh copy of what it kept, valid until
  // the next call; null when it kept nothing (count untouched then).
  Record* give(const void* owner, int* count) {
    if (owner != owner_ || kept_ == nullptr || keptCount_ <= 0) return nullptr;
    Copy(kept_, keptCount_, &given_, &givenCount_);
    if (given_ == nullptr || givenCount_ != keptCount_) return nullptr;
    *count = givenCount_;
    return given_;
  }
  void clear() {
    Free(&kept_, &keptCount_);
    Free(&given_, &givenCount_);
    owner_ = nullptr;
  }

 private:
  const void* owner_ = nullptr;
  Record* kept_ = nullptr;
  int keptCount_ = 0;
  Record* given_ = nullptr;
  int givenCount_ = 0;
};

// On a skipped frame's copy: frees what the kinds the frame does not ask
// for hold (extra face points, eyeball centres and contours, tongue, face
// mesh, avatar help information; hand skeletons, flat and 3D; a hand's
// gesture, which becomes the bare hand as on a processed frame). A 240-point
// package gives the extra points with its face points, asked or not: its
// caller adds their bit to the config.
void drop_unasked_face_kinds(du_zadero_face_t* faces, int count, uint64_t config);
void drop_unasked_hand_kinds(gx_hand_record_t* hands, int count, uint64_t config);

using GXHeldFaces = GXHeldRecords<du_zadero_face_t, copy_face_records, free_face_array>;
using GXHeldHands = GXHeldRecords<gx_hand_record_t, copy_hand_array, free_hand_array>;

}  // namespace dovoradad
