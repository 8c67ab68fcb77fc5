// Walks over the elements of a result that carry geometry.
#pragma once

#include <initializer_list>

#include "du_zadero_human_action.h"

namespace dovoradad {

template <typename T, typename Op>
void ForEach(T* items, int count, Op op) {
  for (int i = 0; items != nullptr && i < count; ++i) op(&items[i]);
}

// Applies op to each present segment entry: the six single entries, then
// every entry of the five arrays.
template <typename Op>
void ForEachSegmentEntry(gx_segment_set_t* set, Op op) {
  if (set == nullptr) return;
  for (gx_segment_entry_t* single :
       {set->p_figure, set->p_hair, set->p_multi, set->p_sky, set->p_skin, set->p_depth}) {
    if (single != nullptr) op(single);
  }
  ForEach(set->p_mouth_parse, set->mouth_parse_count, op);
  ForEach(set->p_head_segment, set->head_segment_count, op);
  ForEach(set->p_face_occlusion, set->face_occlusion_count, op);
  ForEach(set->p_trouser_leg, set->trouser_leg_count, op);
  ForEach(set->p_cloth, set->cloth_count, op);
}

}  // namespace dovoradad
