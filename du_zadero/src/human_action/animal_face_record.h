// The cat and dog face record and its owned-array allocator, as the
// animal-face layer defines them; here until that layer is part of the
// library, which then provides both.
#pragma once

#include "du_zadero_human_action.h"

#ifndef GX_ANIMAL_FACE_T_DEFINED
#define GX_ANIMAL_FACE_T_DEFINED
typedef struct gx_animal_face_t {
  int id;
  gx_rect_t rect;
  float score;
  gx_pointf_t* p_key_points; /* owned, allocated with array new */
  int key_points_count;
  float side_values[2];
  float yaw;
  float pitch;
  float roll;
  int animal_type; /* 0 cat, 10 dog */
} gx_animal_face_t;
#endif

namespace dovoradad {

// Sizes an owned array of count records: when count differs from the
// current one every record's key points and the array are released; when
// there is no array count zero-filled records are allocated. 1, or 0 when
// the allocation failed (the array is then null and the count 0).
int resize_animal_face_array(int count, gx_animal_face_t** array, int* array_count);

}  // namespace dovoradad
