#include "layers/calc_affine_mat.h"

#include <Eigen/Dense>
#include <algorithm>
#include <limits>

#include "caffe/proto/caffe.pb.h"
#include "dz/eigen_svd.h"
#include "layers/own_layer_util.h"

using namespace hpc::mvrwrapper;
using namespace own_layer;

namespace {

constexpr const char* kUnit = "sdk_model/layers/calc_affine_mat";

void shapeOutput(const Tensor& in, Tensor& out) {
  out.copyShapeFrom(in);
  out.reshape(3, 2, 1, batchOf(in));
}

// Each item's n = floats / 2 points need n reference landmarks.
void requireReferences(const CalcAffineMatParameter& p, const Tensor& in, const std::string& name) {
  const size_t n = itemSizeOf(in) / 2;
  if (p.landmark_x.size() < n || p.landmark_y.size() < n)
    OWN_REFUSE(name, MVR_MISMATCHED_DIMENSIONS, "%zu points per item, but %zu and %zu reference values", n,
               p.landmark_x.size(), p.landmark_y.size());
}

}  // namespace

void CalcAffineMatParameter::readFromMessage(const caffe::LayerParameter& layer) {
  const auto& p = layer.calc_affine_mat_param();
  // Pairs only: a longer list's tail has no partner.
  const int n = std::min(p.landmark_x_size(), p.landmark_y_size());
  landmark_x.assign(p.landmark_x().begin(), p.landmark_x().begin() + n);
  landmark_y.assign(p.landmark_y().begin(), p.landmark_y().begin() + n);
}

void CalcAffineMatParameter::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("calc_affine_mat_param", p);
  appendTextFloats(p, "landmark_x", landmark_x);
  appendTextFloats(p, "landmark_y", landmark_y);
}

void CalcAffineMatParameter::inferShapes() {
  requireCounts(kUnit, *this, 1, 1, 1, 1);
  requireOutOfPlace(*this, kUnit, __LINE__);
  requireReferences(*this, *bottoms[0], name);
  shapeOutput(*bottoms[0], *tops[0]);
}

void CalcAffineMat::reshape() { shapeOutput(*bottoms[0], *tops[0]); }

void CalcAffineMat::check() {
  requireFloat(kUnit, *this);
  requireReferences(*static_cast<const CalcAffineMatParameter*>(param), *bottoms[0], nameOf(*this));
}

Executor* CalcAffineMat::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<CalcAffineMatExecutor>(existing);
  const auto* p = static_cast<const CalcAffineMatParameter*>(param);
  const Tensor& in = *bottoms[0];
  e->n = static_cast<int64_t>(in.dim(3));
  e->c = static_cast<int64_t>(in.dim(2));
  e->h = static_cast<int64_t>(in.dim(1));
  e->w = static_cast<int64_t>(in.dim(0));
  e->input = bottoms[0];
  e->output = tops[0];
  e->landmark_x = p->landmark_x;
  e->landmark_y = p->landmark_y;
  return e;
}

void fitSimilarity(const float* points, size_t n, const float* refX, const float* refY, float out[6]) {
  if (n == 0) {
    std::fill(out, out + 6, 0.0f);
    return;
  }
  const Eigen::Index rows = static_cast<Eigen::Index>(2 * n);
  Eigen::MatrixXf a(rows, 4);
  Eigen::VectorXf t(rows);
  for (size_t j = 0; j < n; ++j) {
    const float x = points[2 * j], y = points[2 * j + 1];
    const Eigen::Index r = static_cast<Eigen::Index>(j), s = static_cast<Eigen::Index>(n + j);
    a.row(r) << x, y, 1.0f, 0.0f;
    a.row(s) << y, -x, 0.0f, 1.0f;
    t(r) = refX[j];
    t(s) = refY[j];
  }
  const Eigen::JacobiSVD<Eigen::MatrixXf> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
  // Points that are not finite leave the decomposition undefined (solving
  // would read outside it): the matrix is not finite either.
  if (svd.info() != Eigen::Success || !t.allFinite()) {
    std::fill(out, out + 6, std::numeric_limits<float>::quiet_NaN());
    return;
  }
  const Eigen::VectorXf v = svd.solve(t);
  out[0] = v(0);
  out[1] = v(1);
  out[2] = v(2);
  out[3] = -v(1);
  out[4] = v(0);
  out[5] = v(3);
}

void CalcAffineMatExecutor::forward() {
  const size_t pairs = static_cast<size_t>(c * h * w) / 2;
  const float* in = floats(input);
  float* out = floats(output);
  for (int64_t i = 0; i < n; ++i)
    fitSimilarity(in + 2 * pairs * static_cast<size_t>(i), pairs, landmark_x.data(), landmark_y.data(),
                  out + 6 * i);
}
