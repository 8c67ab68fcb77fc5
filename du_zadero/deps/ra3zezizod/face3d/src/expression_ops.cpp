/*
 * Turns tracker coefficients into the expression vector and steadies it from frame to frame.
 * ConvertInputExpression reorders the input, NormalizeExpression limits the weights to 0..1 and
 * gives the neutral slot what is left, and smoothExp blends small changes towards a prediction
 * from the last two frames. smoothExp ends in NormalizeExpression, so corrections made between
 * conversion and smoothing may leave the range. The caller owns the history, which smoothExp keeps
 * at two frames.
 */
#include <algorithm>
#include <cmath>

#include "face3d/expression.h"
#include "face3d_log.h"

namespace face3d {
namespace {

// Index of the tracker coefficient that feeds each position; -1 for the
// neutral weight and for MOUTH_LIP_PART, which the tracker does not give.
// Tracker coefficient 31 is not used.
constexpr int kInputIndex[kExpressionSize] = {
    -1, 20, 37, 7,  13, 46, 26, 38, 0,  3,  14, 27, 51, 35, 1,  21, 40, 24,
    19, 39, 11, 43, 17, 44, 36, 47, 28, 42, 41, 5,  30, 9,  32, 50, 25, 34,
    8,  22, 2,  15, 48, 33, -1, 10, 45, 6,  49, 16, 29, 4,  18, 12, 23};

// Eye closure has a fixed smoothing threshold.
constexpr float kEyeCloseThreshold = 0.7f;
// A nearly closed eye is never drawn back towards the prediction.
constexpr float kEyeCloseHold = 0.88f;

// 0..1; NaN fails both comparisons and would pass unchanged, so it reads as 0.
inline float Limit01(float x) {
  if (!(x >= 0.0f)) return 0.0f;
  return x > 1.0f ? 1.0f : x;
}

}  // namespace

const float kSmoothWeightsV1[kExpressionSize] = {
    0.0f,    1.6667f, 5.2062f, 4.8468f, 4.8468f, 6.8192f, 3.4f,    1.667f,  1.6667f, 5.2062f,
    4.8468f, 4.8468f, 6.8192f, 3.4f,    1.667f,  0.116f,  0.094f,  0.094f,  0.78f,   1.3f,
    0.062f,  0.06f,   0.057f,  0.057f,  0.25f,   0.25f,   0.283f,  0.283f,  0.136f,  0.136f,
    0.0f,    0.0f,    0.15f,   0.186f,  0.186f,  0.255f,  0.255f,  0.255f,  0.172f,  0.172f,
    0.275f,  0.275f,  0.395f,  0.9f,    0.9f,    0.9f,    0.9f,    0.9f,    1.36654f, 1.0995f,
    1.0995f, 0.73041f, 0.73041f};

// Differs from the first table at positions 2 to 5, 9 to 12, 18, 19, 24 and 25. With a factor of
// 0.3, position 2 blends changes below 0.3 here but below about 1.56 there.
const float kSmoothWeightsV2[kExpressionSize] = {
    0.0f,    1.6667f, 1.0f,    1.0f,    1.0f,    1.0f,    3.4f,    1.667f,  1.6667f, 1.0f,
    1.0f,    1.0f,    1.0f,    3.4f,    1.667f,  0.116f,  0.094f,  0.094f,  0.3f,    0.3f,
    0.062f,  0.06f,   0.057f,  0.057f,  0.5f,    0.5f,    0.283f,  0.283f,  0.136f,  0.136f,
    0.0f,    0.0f,    0.15f,   0.186f,  0.186f,  0.255f,  0.255f,  0.255f,  0.172f,  0.172f,
    0.275f,  0.275f,  0.395f,  0.9f,    0.9f,    0.9f,    0.9f,    0.9f,    1.36654f, 1.0995f,
    1.0995f, 0.73041f, 0.73041f};

// input needs at least 52 floats, as the highest index read is 51.
ExpressionVector ConvertInputExpression(const float* input) {
  ExpressionVector v = ExpressionVector::Zero(kExpressionSize);
  for (int p = 1; p < kExpressionSize; ++p) {
    if (kInputIndex[p] >= 0) v[p] = input[kInputIndex[p]];
  }
  NormalizeExpression(v);
  return v;
}

void NormalizeExpression(ExpressionVector& v) {
  // Closing of 0.7 leaves at most 0.3 for narrowing. This runs before the clamp, so a negative
  // limit ends as 0.
  if (v[EYE_RIGHT_CLOSE] >= 0.5f)
    v[EYE_RIGHT_NARROW] = std::min(v[EYE_RIGHT_NARROW], 1.0f - v[EYE_RIGHT_CLOSE]);
  if (v[EYE_LEFT_CLOSE] >= 0.5f)
    v[EYE_LEFT_NARROW] = std::min(v[EYE_LEFT_NARROW], 1.0f - v[EYE_LEFT_CLOSE]);
  // Summed one by one, in position order.
  float sum = 0.0f;
  for (int p = 1; p < kExpressionSize; ++p) {
    v[p] = Limit01(v[p]);
    sum += v[p];
  }
  // Not clamped: weights summing to 1.4 leave -0.4 here, so the whole vector still adds up to 1.
  v[NEUTRAL] = 1.0f - sum;
}

void smoothExp(ExpressionVector& v, SmoothPreSeq& history, const float* weights, float factor) {
  if (v.size() != kExpressionSize) {
    FACE3D_LOG("=== face3d === only 53 size vector supported in smoothExp\n");
    return;
  }
  v[EYE_RIGHT_CLOSE] = std::min(v[EYE_RIGHT_CLOSE], 1.0f);
  v[EYE_LEFT_CLOSE] = std::min(v[EYE_LEFT_CLOSE], 1.0f);
  if (history.size() < 2) {
    history.push_back(v);
    NormalizeExpression(v);
    return;
  }
  const ExpressionVector& h0 = history[history.size() - 2];
  const ExpressionVector& h1 = history[history.size() - 1];
  for (int p = 1; p < kExpressionSize; ++p) {
    const bool eye = p == EYE_RIGHT_CLOSE || p == EYE_LEFT_CLOSE;
    const float predicted = eye ? h1[p] : (h0[p] + h1[p]) / 2.0f;
    const float d = std::fabs(v[p] - predicted);
    const float m = eye ? kEyeCloseThreshold : weights[p] * factor;
    // A zero or NaN width fails this test, so the division below never sees m at 0. Example for an
    // eye: predicted 0.2 and new 0.55 give d 0.35, t 0.5 and a result of 0.375.
    if (!(d < m)) continue;
    if (eye && v[p] >= kEyeCloseHold) continue;
    const float t = d / m;
    v[p] = t * v[p] + (1.0f - t) * predicted;
  }
  NormalizeExpression(v);
  while (history.size() > 1) history.pop_front();
  history.push_back(v);
}

}  // namespace face3d
