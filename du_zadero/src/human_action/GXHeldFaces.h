// The faces a face tracker gave for the last frame it processed, kept apart
// from the records the caller was handed. A frame the tracker skips (process
// interval above 1) gives the last faces again; the caller may have changed
// those records in place since (mirror, rotate and resize work on the result
// they are given), so the skipped frame gives a fresh copy of the kept ones.
#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {

class GXHeldFaces {
 public:
  GXHeldFaces() = default;
  ~GXHeldFaces();
  GXHeldFaces(const GXHeldFaces&) = delete;
  GXHeldFaces& operator=(const GXHeldFaces&) = delete;

  // After a frame `owner` processed: deep copies of its faces as detected.
  void keep(const void* owner, const du_zadero_face_t* faces, int count);
  // For a frame `owner` skipped: a fresh copy of what it kept, valid until
  // the next call; null when it kept nothing (count untouched then).
  du_zadero_face_t* give(const void* owner, int* count);
  void clear();

 private:
  const void* owner_ = nullptr;
  du_zadero_face_t* kept_ = nullptr;
  int keptCount_ = 0;
  du_zadero_face_t* given_ = nullptr;
  int givenCount_ = 0;
};

}  // namespace dovoradad
