// The cat and dog face record (public header) and the allocator of owned
// record arrays.
#pragma once

#include "du_zadero_animal_face.h"

namespace dovoradad {

// Sizes an owned array of count records: when count differs from the
// current one every record's key points and the array are released; when
// there is no array count zero-filled records are allocated. 1, or 0 when
// the allocation failed (the array is then null and the count 0).
int resize_animal_face_array(int count, gx_animal_face_t** array, int* array_count);

}  // namespace dovoradad
