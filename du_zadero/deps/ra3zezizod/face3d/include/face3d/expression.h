// Expression vectors: 53 floats, position 0 the neutral weight, positions 1 to
// 52 the named coefficients below (a 53-shape avatar has its shapes in the
// same order). The 3D engine exchanges positions 1 to 52 as a 52-float array.
#pragma once

#include <deque>

#include <Eigen/Core>

namespace face3d {

constexpr int kExpressionSize = 53;
constexpr int kInputCoefficients = 52;
constexpr int kShapes47 = 47;

using ExpressionVector = Eigen::VectorXf;

// The last two results of one expression instance, older first.
using SmoothPreSeq = std::deque<ExpressionVector>;

enum ExpressionPosition {
  NEUTRAL = 0,
  EYE_RIGHT_CLOSE, EYE_RIGHT_DOWN, EYE_RIGHT_INWARD, EYE_RIGHT_OUTWARD, EYE_RIGHT_UP,
  EYE_RIGHT_NARROW, EYE_RIGHT_WIDE, EYE_LEFT_CLOSE, EYE_LEFT_DOWN, EYE_LEFT_INWARD,
  EYE_LEFT_OUTWARD, EYE_LEFT_UP, EYE_LEFT_NARROW, EYE_LEFT_WIDE, JAW_FORWARD, JAW_RIGHT,
  JAW_LEFT, JAW_OPEN, MOUTH_CLOSE, MOUTH_ROUND, MOUTH_PUCKER, MOUTH_BOTH_LIP_RIGHT,
  MOUTH_BOTH_LIP_LEFT, MOUTH_RIGHT_CORNER_UP, MOUTH_LEFT_CORNER_UP, MOUTH_RIGHT_CORNER_DOWN,
  MOUTH_LEFT_CORNER_DOWN, MOUTH_RIGHT_CORNER_BACKWARD, MOUTH_LEFT_CORNER_BACKWARD,
  MOUTH_RIGHT_CORNER_OUTWARD, MOUTH_LEFT_CORNER_OUTWARD, MOUTH_LOWER_LIP_INWARD,
  MOUTH_UPPER_LIP_INWARD, MOUTH_LOWER_LIP_OUTWARD, MOUTH_UPPER_LIP_OUTWARD,
  MOUTH_LOWER_LIP_RIGHT_UP, MOUTH_LOWER_LIP_LEFT_UP, MOUTH_LOWER_LIP_RIGHT_DOWN,
  MOUTH_LOWER_LIP_LEFT_DOWN, MOUTH_UPPER_LIP_RIGHT_UP, MOUTH_UPPER_LIP_LEFT_UP, MOUTH_LIP_PART,
  EYEBROW_RIGHT_OUTER_DOWN, EYEBROW_LEFT_OUTER_DOWN, EYEBROW_BOTH_INNER_UP,
  EYEBROW_RIGHT_OUTER_UP, EYEBROW_LEFT_OUTER_UP, CHEEK_BOTH_OUTWARD, CHEEK_RIGHT_UP,
  CHEEK_LEFT_UP, NOSE_RIGHT_UP, NOSE_LEFT_UP
};
static_assert(NOSE_LEFT_UP == kExpressionSize - 1, "52 named coefficients");

// The tracker's 52 coefficients mapped into a normalised expression vector.
ExpressionVector ConvertInputExpression(const float* input);

// Eye-closure limits, every coefficient into 0..1 (NaN reads as 0), and the
// neutral weight as 1 minus the sum of the others.
void NormalizeExpression(ExpressionVector& v);

// Draws small frame-to-frame changes towards the mean of the last two
// results; weights holds 53 per-position thresholds scaled by factor.
void smoothExp(ExpressionVector& v, SmoothPreSeq& history, const float* weights, float factor);

extern const float kSmoothWeightsV1[kExpressionSize];
extern const float kSmoothWeightsV2[kExpressionSize];

// Weights of a 47-shape avatar from an expression vector.
Eigen::VectorXf ConvertExpressionTo47(const ExpressionVector& e);

}  // namespace face3d
