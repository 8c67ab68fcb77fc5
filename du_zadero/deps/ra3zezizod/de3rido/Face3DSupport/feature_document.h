// Feature documents: how a separately loaded object (glasses, hair, a tail,
// clothes) is worn by an avatar. Read with lenient rules: a missing member
// or one of another type reads as 0, an empty text, an empty object or an
// empty array.
#pragma once

#include <cstddef>

#include "face3d_support.h"

enum class FeatureType : int {
  kUnknown = 0,
  kGlass = 1,
  kTail = 2,
  kHair = 3,
  kCloth = 4,
  kPants = 5,
  kSocks = 6,
  kShoes = 7,
  kSuits = 8,
  kTest = 9,
};

FeatureType FeatureTypeFromText(const char* text);
inline bool IsBodyWear(FeatureType t) { return t >= FeatureType::kCloth && t <= FeatureType::kSuits; }

struct FeatureDocument {
  FeatureType type = FeatureType::kUnknown;
  FeatureDescription description;
};

// Euler angles in radians to a quaternion (x, y, z, w): qx·qy·qz, each
// angle passed through degrees held in a float.
gxrender::Vec4 EulerRadiansToQuaternion(float x, float y, float z);

// 0 with the document; -1 when the text is not JSON (logged as "feature json
// error"); -8 when "modelList" is empty. The description's flags and bone
// name follow the type: hair and body wear are attached, hair with bindings
// has bound bones, body wear hangs on "Bip001 Pelvis" and shares the
// avatar's skeleton unless the document says otherwise.
int ReadFeatureDocument(const char* text, size_t size, FeatureDocument* out);
