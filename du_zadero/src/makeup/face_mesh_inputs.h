// What the makeup face mesh reads besides the detected face: the settings of
// the layer being drawn and the face points beautify reshaped this frame.
#pragma once

#include <string>
#include <vector>

#include "du_zadero_human_action.h"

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

// One face's points after beautify reshaping, in frame pixels.
struct ExtraFacePoints {
  int faceId = -1;
  std::vector<gx_pointf_t> forehead;     // 17
  std::vector<gx_pointf_t> lipContour;   // 40
  std::vector<gx_pointf_t> outerRing;    // 55
  std::vector<gx_pointf_t> densePoints;  // 100, not read by the makeup mesh
};

}  // namespace dovoradad
