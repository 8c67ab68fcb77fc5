// What the makeup face mesh reads besides the detected face: the settings of
// the layer being drawn and the face points beautify reshaped this frame.
#pragma once

#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "head_pose/extra_face_points.h"  // ExtraFacePoints: one face's points after reshaping

namespace dovoradad {

// Makeup layer tags.
enum MakeupLayerTag {
  MAKEUP_TAG_NONE = 0,
  MAKEUP_TAG_EYE = 1,
  MAKEUP_TAG_EYE_SHADOW = 2,
  MAKEUP_TAG_EYE_LINER = 3,
  MAKEUP_TAG_EYE_LASH = 4,
  MAKEUP_TAG_EYE_PAINTING = 5,
  MAKEUP_TAG_BLUSH = 6,
  MAKEUP_TAG_NOSE = 7,
  MAKEUP_TAG_LIP = 8,
  MAKEUP_TAG_SOFTLIGHT = 9,
  MAKEUP_TAG_LIPSTICK = 10,
  MAKEUP_TAG_EYE_BROW = 11,
  MAKEUP_TAG_EYEBALL_BEAUTY = 12,
  MAKEUP_TAG_FOUNDATION = 13,
};

// The settings of one makeup layer the mesh depends on.
struct MakeupMeshLayer {
  int tag = MAKEUP_TAG_NONE;
  std::string blushType;
  std::string browShape;
  float strength = 1.0f;
};


}  // namespace dovoradad
