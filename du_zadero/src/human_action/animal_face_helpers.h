// Release and filtered copy of animal-face record arrays.
#pragma once

#include <set>

#include "human_action/animal_face_record.h"

namespace dovoradad {

// Releases the key points of count records; the records stay.
void free_animal_face_points(gx_animal_face_t* records, int count);

// Copies one record into d, which keeps (or replaces) its own key-point
// array; a source without points leaves d without points.
void copy_animal_face(const gx_animal_face_t& s, gx_animal_face_t& d);

// The destination ends with the source records whose index is not in
// excluded, in source order, each with its own key points. Indices outside
// [0, n) are ignored.
void copy_animal_faces_except(const gx_animal_face_t* src, int n, gx_animal_face_t** dst,
                              int* dst_count, const std::set<int>& excluded);

}  // namespace dovoradad
