#include <algorithm>

#include "face3d/expression.h"

namespace face3d {
namespace {

// Expression position feeding each slot of a 47-shape avatar; slot 0 is the
// neutral weight and slots 36, 37 and 43 average two positions.
constexpr int kSource47[kShapes47] = {
    -1, 1,  8,  6,  13, 2,  9,  3,  10, 7,  14, 4,  11, 5,  12, 43,
    44, 45, 46, 47, 15, 16, 18, 17, 22, 23, 26, 27, 24, 25, 36, 37,
    28, 29, 33, 32, -1, -1, 42, 20, 21, 34, 35, -1, 48, 49, 50};

}  // namespace

Eigen::VectorXf ConvertExpressionTo47(const ExpressionVector& expression) {
  Eigen::VectorXf out = Eigen::VectorXf::Zero(kShapes47);
  if (expression.size() != kExpressionSize) return out;
  ExpressionVector e = expression;
  // The 47-shape round and pucker shapes start only past a dead zone.
  const float mouth_round = e[MOUTH_ROUND] - 0.25f;
  e[MOUTH_ROUND] = mouth_round > 0.0f ? mouth_round : 0.0f;
  const float pucker = e[MOUTH_PUCKER] - 0.13f;
  e[MOUTH_PUCKER] = pucker > 0.0f ? pucker : 0.0f;
  for (int slot = 1; slot < kShapes47; ++slot) {
    if (kSource47[slot] >= 0) out[slot] = e[kSource47[slot]];
  }
  out[36] = (e[40] + e[41]) * 0.5f;
  // Positions 37 and 38, not the 38 and 39 the neighbouring slots suggest:
  // existing 47-shape avatars were tuned against this pairing.
  out[37] = (e[37] + e[38]) * 0.5f;
  out[43] = (e[51] + e[52]) * 0.5f;
  out[1] = std::min(out[1], 1.0f);
  out[2] = std::min(out[2], 1.0f);
  float sum = 0.0f;
  for (int slot = 1; slot < kShapes47; ++slot) sum += out[slot];
  out[0] = 1.0f - sum;
  return out;
}

}  // namespace face3d
