/*
 * Fits one frame of tracker input to an avatar: convert, correct single weights, shape them with
 * the version's own curves, smooth, and store the result in the resource. MakeFaceFit picks the
 * strategy, whose corrections list and Shape supply the parts that differ, while Fit keeps the
 * order of the steps. Smoothing history and the finished expression are kept in the AvatarResource
 * by instance id.
 */
#include "face3d/face_fit.h"

#include <cmath>
#include <utility>

namespace face3d {
namespace {

constexpr float kSmoothFactor = 0.3f;

// Eye-opening curve of the first strategy, constant term first.
const std::vector<float> kEyeCurve = {0.005710956f, 0.9310995f, -1.323718f, 7.076535f, 6.206294f};

// Replaces x by the sum of coefficient k times x to the power k, feeding each result into the next
// iteration. An empty list with one iteration gives 0.
void ApplyFixExp(const FixExp& f, float& x) {
  for (int it = 0; it < f.iterations; ++it) {
    float y = 0.0f;
    for (size_t k = 0; k < f.coefficients.size(); ++k)
      y += f.coefficients[k] * std::pow(x, static_cast<float>(k));  // powf
    x = y;
  }
}

// Divides x by 1 plus the support weights. An index listed twice counts twice: {33, 33} with v[33]
// at 0.5 halves x.
void ApplyFixSupp(const FixSupp& f, const ExpressionVector& v, float& x) {
  float s = 0.0f;
  bool any = false;
  for (int j : f.support_indices) {
    if (j < 0 || j >= kExpressionSize) continue;
    s += v[j];
    any = true;
  }
  if (any) x = x / (1.0f + s);
}

float PowD(float x, double e) { return static_cast<float>(std::pow(static_cast<double>(x), e)); }

ExpressionCorrection Row(int index, float scale,
                         std::shared_ptr<PostFunction> post = nullptr) {
  ExpressionCorrection c;
  c.index = index;
  c.scale = scale;
  if (post) c.post_functions.push_back(std::move(post));
  return c;
}

std::shared_ptr<PostFunction> Supp(std::vector<int> indices) {
  return std::make_shared<FixSupp>(std::move(indices));
}

}  // namespace

void ApplyCorrections(const std::vector<ExpressionCorrection>& corrections, ExpressionVector& v) {
  for (const ExpressionCorrection& c : corrections) {
    if (c.index < 0 || c.index >= v.size()) continue;
    float& x = v[c.index];
    // The old value goes back to neutral here and the new one is taken out at the end, so the
    // vector's total is kept: 0.5 corrected to 0.48 raises neutral by 0.02.
    v[NEUTRAL] += x;
    x = x * c.scale - c.offset;
    for (const auto& f : c.post_functions) {
      if (!f) continue;
      if (f->GetType() == 0) {
        ApplyFixExp(static_cast<const FixExp&>(*f), x);
      } else if (f->GetType() == 1) {
        ApplyFixSupp(static_cast<const FixSupp&>(*f), v, x);
      }
    }
    v[NEUTRAL] -= x;
  }
}

bool FaceFit_delegate::Fit(AvatarResource& resource, int instance_id, const float* input) {
  ExpressionVector v = ConvertInputExpression(input);
  if (version == 2) std::swap(v[MOUTH_ROUND], v[MOUTH_PUCKER]);
  ApplyCorrections(corrections, v);
  Shape(v);
  smoothExp(v, resource.GetSmoothPreSeq(instance_id), SmoothWeights(), kSmoothFactor);
  resource.SetExpression(instance_id, v);
  return true;
}

void FaceFit_delegate_v1::Init() {
  corrections.clear();
  corrections.push_back(Row(38, 1.44f, Supp({33, 33})));
  corrections.push_back(Row(39, 1.44f, Supp({33, 33})));
  // Rows run in order and read their supports as they then stand: 6 and 13 have to come before the
  // curve changes 7 and 14.
  corrections.push_back(Row(6, 1.0f, Supp({7, 7})));
  corrections.push_back(Row(13, 1.0f, Supp({14, 14})));
  corrections.push_back(Row(30, 0.3f));
  corrections.push_back(Row(31, 0.3f));
  corrections.push_back(Row(18, 1.1f, Supp({32, 33})));
  corrections.push_back(Row(40, 1.0f));
  corrections.push_back(Row(41, 1.0f));
  corrections.push_back(Row(7, 1.0f, std::make_shared<FixExp>(1, kEyeCurve)));
  corrections.push_back(Row(14, 1.0f, std::make_shared<FixExp>(1, kEyeCurve)));
  corrections.push_back(Row(1, 1.3f));
  corrections.push_back(Row(8, 1.3f));
  corrections.push_back(Row(43, 1.42f));
  corrections.push_back(Row(44, 1.42f));
  corrections.push_back(Row(35, 0.5f));
  corrections.push_back(Row(34, 1.0f, Supp({22, 23})));
  corrections.push_back(Row(21, 1.0f, Supp({22, 22, 22, 23, 23, 23, 23})));
  corrections.push_back(Row(32, 1.0f, Supp({22, 22, 23, 23})));
  // Lip-side and corner-up coefficients are damped by the jaw twice over: the
  // second pass is part of the tuned response.
  for (int pass = 0; pass < 2; ++pass) {
    // With v[18] at 0.5 each pass multiplies by 0.9 / 2 = 0.45, so both together give 0.2025.
    corrections.push_back(Row(22, 0.9f, Supp({18, 18})));
    corrections.push_back(Row(23, 0.9f, Supp({18, 18})));
    corrections.push_back(Row(24, 0.9f, Supp({18, 18, 28, 29})));
    corrections.push_back(Row(25, 0.9f, Supp({18, 18, 28, 29})));
  }
}

void FaceFit_delegate_v1::Shape(ExpressionVector& v) const {
  v[1] = PowD(v[1], 0.7);
  v[8] = PowD(v[8], 0.7);
  if (v[1] >= 0.9f) v[1] = 1.0f;
  if (v[8] >= 0.9f) v[8] = 1.0f;
  float d = v[18] - 0.1f / (v[18] + 1.0f);
  // At v[18] = 0 the difference is -0.1, and a negative base would make the power NaN.
  d = std::max(d, 0.0f);
  v[18] = std::pow(d, 0.8f) * 1.1f;  // powf
  v[19] = std::min(v[18] + 0.1f, v[19]);
  v[24] = PowD(v[24], 0.7);
  v[25] = PowD(v[25], 0.7);
  v[45] = v[45] * 0.6f;
  // Lowers partial closing without a jump at 0.8: 0.4 becomes 0.2, while 0.8 would map to itself.
  if (v[1] < 0.8f) v[1] = v[1] * v[1] * 1.25f;
  if (v[8] < 0.8f) v[8] = v[8] * v[8] * 1.25f;
}

void FaceFit_delegate_v2::Shape(ExpressionVector& v) const {
  v[1] = PowD(v[1], 0.5);
  v[8] = PowD(v[8], 0.5);
  if (v[1] >= 0.6f) v[1] = 1.0f;
  if (v[8] >= 0.575f) v[8] = 1.0f;
  if (v[32] > 0.5f && v[33] > 0.5f) v[18] = v[18] / (v[32] + 1.0f + v[33]);
  // Small values shrink to five times their square: 0.1 becomes 0.05, while 0.2 would stay 0.2.
  if (v[18] < 0.2f) {
    const float scaled = 5.0f * v[18];
    v[18] = static_cast<float>(std::pow(static_cast<double>(scaled), 2.0) / 5.0);
  }
  v[24] = PowD(v[24], 0.5);
  v[25] = PowD(v[25], 0.5);
  if (v[1] < 0.8f) v[1] = v[1] * v[1] * 1.25f;
  if (v[8] < 0.8f) v[8] = v[8] * v[8] * 1.25f;
}

std::unique_ptr<FaceFit_delegate> MakeFaceFit(int version) {
  std::unique_ptr<FaceFit_delegate> fit;
  // Any number other than 2 gets the first strategy.
  if (version == 2) {
    fit = std::make_unique<FaceFit_delegate_v2>();
  } else {
    fit = std::make_unique<FaceFit_delegate_v1>();
  }
  fit->Init();
  return fit;
}

}  // namespace face3d
