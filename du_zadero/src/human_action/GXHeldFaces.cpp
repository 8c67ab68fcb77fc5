/*
 * Holds two arrays, one filled by keep and one refilled from it by give, so changes made to the
 * given faces do not reach the kept ones.
 */
#include "human_action/GXHeldFaces.h"

#include <set>

#include "human_action/result_copy.h"

namespace dovoradad {

GXHeldFaces::~GXHeldFaces() { clear(); }

void GXHeldFaces::keep(const void* owner, const du_zadero_face_t* faces, int count) {
  owner_ = owner;
  copy_faces_except(faces, count, &kept_, &keptCount_, std::set<int>());
}

du_zadero_face_t* GXHeldFaces::give(const void* owner, int* count) {
  if (owner != owner_ || kept_ == nullptr || keptCount_ <= 0) return nullptr;
  copy_faces_except(kept_, keptCount_, &given_, &givenCount_, std::set<int>());
  // An incomplete copy is treated like nothing kept, with *count left untouched.
  if (given_ == nullptr || givenCount_ != keptCount_) return nullptr;
  *count = givenCount_;
  return given_;
}

void GXHeldFaces::clear() {
  free_face_array(&kept_, &keptCount_);
  free_face_array(&given_, &givenCount_);
  owner_ = nullptr;
}

}  // namespace dovoradad
