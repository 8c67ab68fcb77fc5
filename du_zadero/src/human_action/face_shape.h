#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {

// Face shape class 1-5 from the 106 points: face length against jaw width
// and three angles of the lower contour. Points that are not numbers or
// coincide still give one of the five classes.
int classify_face_shape(const du_zadero_106_t& face);

}  // namespace dovoradad
