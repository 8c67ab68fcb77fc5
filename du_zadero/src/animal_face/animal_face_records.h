// Tables and helpers of the animal-face record operations.
#pragma once

#include <cstring>

#include "du_zadero_animal_face.h"

namespace dovoradad {

// Left/right point pairs exchanged when a cat (18 model points) or dog
// (102 points) face is mirrored.
extern const int kCatPointPairs[7][2];
extern const int kDogPointPairs[44][2];

// Roll in degrees after turning the frame clockwise by `orientation` quarter
// turns, kept in [-180, 180].
float turn_roll(float roll, int orientation);

// The value a caller passed as a rotation, read without assuming it is one
// of the enumerators (C callers may pass anything).
inline int rotation_value(const gx_rotate_type* rotation) {
  int value = 0;
  static_assert(sizeof(*rotation) == sizeof(value), "enum of int size");
  std::memcpy(&value, rotation, sizeof(value));
  return value;
}

}  // namespace dovoradad
