// The face stretch module (type 14): moves chosen points of each face to
// targets given in a standard face, and the image follows through a grid
// warp. One playback state per face; the first face's instance draws every
// face through the shared FaceStretchRenderer. The control tables can be
// replaced at run time through the sticker's array parameters.
#pragma once

#include <string>
#include <vector>

#include "effect/module/face_stretch_points.h"
#include "face_effects/stretch_geometry.h"
#include "face_effects/target_state_map.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXInsideFaceStretchModule : public GXFaceTargetModule, public GXFaceStretchPoints {
 public:
  GXInsideFaceStretchModule(ZipManager* zipManager, GXPackageManager* packageManager);

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int applyPatch(const std::string& name, const Json& patch) override;
  int moduleType() override { return kFaceStretchModuleType; }

  // Array parameters: (index, x, y) triples replace both tables.
  void setNewPoints(const std::vector<int16_t>& indices, const std::vector<float>& points) override;
  // The moved points of the last drawn frame, x and y of each face's 106
  // points in result order.
  bool getNewPoints(int count, float* out) override;

  const StretchControlTable& controlTable() const { return table_; }
  bool configured() const { return configured_; }
  int solution() const { return solution_; }
  void setOutputPoints(std::vector<float> points) { output_ = std::move(points); }

 private:
  StretchControlTable table_;
  bool configured_ = false;
  int solution_ = 1;
  std::vector<float> output_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
