// The deformation module (type 4): bends the image inside a circle anchored
// on each face, radially by a table or as a fading translation, and moves
// the face's points the same way. One playback state per face; drawn by the
// shared DeformationRenderer.
#pragma once

#include <string>

#include "face_effects/deformation_warp.h"
#include "face_effects/target_state_map.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kDeformationModuleType = 4;

class GXInsideDeformationModule : public GXFaceTargetModule {
 public:
  GXInsideDeformationModule(ZipManager* zipManager, GXPackageManager* packageManager);

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int moduleType() override { return kDeformationModuleType; }

  const DeformationShape& shape() const { return shape_; }
  const std::vector<float>& offsetTable() const { return offsetTable_; }
  float secondDeformSize() const { return secondSize_; }
  // Set by every parse; the renderer rebuilds the table texture and clears it.
  bool takeTableChanged() {
    const bool changed = tableChanged_;
    tableChanged_ = false;
    return changed;
  }

 private:
  DeformationShape shape_;
  std::vector<float> offsetTable_;
  float secondSize_ = 0.0f;  // read and kept, not used
  bool tableChanged_ = true;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
