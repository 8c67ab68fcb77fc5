// What the sticker engine's array parameters reach of a face stretch module
// (module type 14): new points as (index, x, y). The face stretch kind
// implements it; until a module does, those parameters change nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kFaceStretchModuleType = 14;

class GXFaceStretchPoints {
 public:
  virtual ~GXFaceStretchPoints() = default;
  // Point indices and their points (x, y interleaved); marks them new.
  virtual void setNewPoints(const std::vector<int16_t>& indices,
                            const std::vector<float>& points) = 0;
  // Copies the first count new point values; false when fewer are held.
  virtual bool getNewPoints(int count, float* out) = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
