/*
 * Turns landmark points into head angles: it fits a similarity transform (turn, uniform scale,
 * shift) from the points to a reference face, feeds the aligned points to a network and reads the
 * in-plane angle off the transform. Init must have succeeded before Estimate is of use, and
 * Estimate writes its three angles only after the network's values have passed their checks. The
 * two estimators differ in sign, output order and input scaling, so constants from one do not
 * carry over to the other.
 */
#include "HeadPose.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

#include "AttributeBase.h"
#include "face/vizov/FaceGeometry.h"
#include "cv_common_exception.h"
#include "dz/eigen_svd.h"
#include "face_model_common.h"
#include "model_package.h"
#include "utils/log.h"

namespace doveded {

namespace {

// Describes a CPU float buffer in NCHW order. The callers keep the vector behind the buffer alive
// until the run has returned.
protector::ShadowBlob FloatBlob(float* data, const std::array<int, 4>& shape) {
  return protector::ShadowBlob(data, shape, sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                               sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
}

bool ReadMeanPose(const char*, std::istream& in, void* user) {
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions switched off, malformed text comes back as a discarded value instead of
  // throwing, hence the is_discarded test.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("mean_pose") ||
      !doc["mean_pose"].is_array()) {
    DZ_LOGE("mean_pose: the document does not parse or holds no \"mean_pose\" array");
    return false;
  }
  auto* out = static_cast<std::vector<imgbase::Point2f>*>(user);
  out->clear();
  for (const auto& pair : doc["mean_pose"]) {
    // Values after the first two are ignored. A bad entry fails the whole document, since dropping
    // it would shift the later points against their landmark indices.
    if (!pair.is_array() || pair.size() < 2 || !pair[0].is_number() || !pair[1].is_number()) {
      DZ_LOGE("mean_pose: an entry is not an [x, y] pair");
      return false;
    }
    out->push_back({static_cast<float>(pair[0].get<double>()),
                    static_cast<float>(pair[1].get<double>())});
  }
  return true;
}

// Rounding can push a cosine just past 1, where acos returns NaN; the clamp turns 1.0000001 into
// an angle of 0.
float ClampedAcos(double c) { return static_cast<float>(std::acos(std::clamp(c, -1.0, 1.0))); }

// 21-point index -> 106-point index (second -1 for a single point).
constexpr int k106To21[21][2] = {{33, -1}, {35, 65}, {37, 67}, {38, 68}, {40, 70}, {42, -1},
                                 {52, -1}, {55, -1}, {58, -1}, {61, -1}, {82, -1}, {49, -1},
                                 {83, -1}, {87, -1}, {98, 102}, {93, -1}, {104, -1}, {105, -1},
                                 {46, -1}, {84, -1}, {90, -1}};

}  // namespace

PoseBase::~PoseBase() = default;

void points_106_to_21(const float* in, float* out) {
  // Every source index is above 32, so writing the first 21 points over the
  // input reads nothing already written.
  for (int k = 0; k < 21; ++k) {
    // Example: k = 0 copies point 33, floats 66 and 67, to floats 0 and 1; k = 1 writes the
    // midpoint of points 35 and 65 to floats 2 and 3.
    const int a = k106To21[k][0];
    const int b = k106To21[k][1];
    if (b < 0) {
      out[2 * k] = in[2 * a];
      out[2 * k + 1] = in[2 * a + 1];
    } else {
      out[2 * k] = (in[2 * a] + in[2 * b]) * 0.5f;
      out[2 * k + 1] = (in[2 * a + 1] + in[2 * b + 1]) * 0.5f;
    }
  }
}

Pose_106::Pose_106() = default;
Pose_106::~Pose_106() = default;

bool Pose_106::Init(ModelPackage* package) {
  net_ = vizov::TakeNetwork(package, "pose");
  if (net_ == nullptr) return false;
  // Each point takes two channels, x and y, so an input of 212 channels means 106 points.
  point_count_ = net_->GetInputShape(0)[1] / 2;
  if (point_count_ < 2) {
    DZ_LOGE("Pose_106: the network takes %d points; at least 2 are needed", point_count_);
    return false;
  }
  if (net_->GetOutputShape(0)[1] != 3) {
    DZ_LOGE("Pose_106: the network's first output does not have 3 channels");
    return false;
  }
  if (!package->ReadCustomModelFiles("mean_pose", ReadMeanPose, &mean_pose_)) return false;
  // Estimate reads mean_pose_[i] for each of the point_count_ points, so the sizes must agree.
  if (static_cast<int>(mean_pose_.size()) != point_count_) {
    DZ_LOGE("Pose_106: mean_pose holds %zu points, the network takes %d", mean_pose_.size(),
            point_count_);
    return false;
  }
  return true;
}

int Pose_106::Estimate(std::vector<imgbase::Point2f>& points, float out[3]) {
  const int n = point_count_;
  if (net_ == nullptr || static_cast<int>(points.size()) != n) return kPoseBadPointCount;
  // Least squares for p = (a, b, c, d) in u = a*x + b*y + c and v = -b*x + a*y + d, where (u, v)
  // is the mean-pose point. The first n rows hold the u equations and the last n the v equations;
  // sharing a and b is what rules out shear and uneven scaling.
  Eigen::MatrixXf A(2 * n, 4);
  Eigen::VectorXf b(2 * n);
  for (int i = 0; i < n; ++i) {
    const float x = points[static_cast<size_t>(i)].x;
    const float y = points[static_cast<size_t>(i)].y;
    A.row(i) << x, y, 1.f, 0.f;
    A.row(n + i) << y, -x, 0.f, 1.f;
    b(i) = mean_pose_[static_cast<size_t>(i)].x;
    b(n + i) = mean_pose_[static_cast<size_t>(i)].y;
  }
  // Jacobi's decomposition, which the divide-and-conquer one uses itself
  // below 16 columns: the same result from the library's shared copy.
  const Eigen::JacobiSVD<Eigen::MatrixXf> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
  // Points that are not finite leave the decomposition undefined (solving
  // would read outside it).
  if (svd.info() != Eigen::Success) {
    DZ_LOGE("Pose_106: the points are not finite");
    return -4;
  }
  const Eigen::VectorXf p = svd.solve(b);
  std::vector<float> input(static_cast<size_t>(2 * n));
  for (int i = 0; i < n; ++i) {
    const float x = points[static_cast<size_t>(i)].x;
    const float y = points[static_cast<size_t>(i)].y;
    // Applies the fitted transform, with x and y interleaved as the network's input, unlike the
    // split rows of A.
    input[static_cast<size_t>(2 * i)] = p(0) * x + p(1) * y + p(2);
    input[static_cast<size_t>(2 * i + 1)] = -p(1) * x + p(0) * y + p(3);
  }
  const protector::ShadowBlob output = vizov::RunSingleInput(
      net_.get(), FloatBlob(input.data(), {1, 2 * n, 1, 1}), nullptr, nullptr, false);
  if (output.count_ < 3 || output.elem_type_ != sdk_cv::ELEM_F32) {
    DZ_LOGE("Pose_106: the network answered fewer than three values");
    return -1;
  }
  const float* o = static_cast<const float*>(output.data());
  // (p(0), p(1)) is the scale times the cosine and sine of the turn, so dividing by its length
  // leaves the cosine. acos loses the direction, which the sign of p(1) gives back: p = (0, 2)
  // gives a cosine of 0 and s = +90 degrees in radians.
  const float norm = std::sqrt(p(0) * p(0) + p(1) * p(1));
  const float t = ClampedAcos(static_cast<double>(p(0) / norm));
  const float s = p(1) > 0.f ? t : -t;
  const float pi = 3.1415925f;
  // The network answers in radians with pitch first, so values 0 and 1 swap places on the way out.
  out[0] = (o[1] * -180.f) / pi;
  out[1] = (o[0] * -180.f) / pi;
  // The alignment's angle and the network's correction can add up past a
  // half turn: the roll is reported within [-180, 180].
  out[2] = std::remainder(((o[2] + s) * -180.f) / pi, 360.f);
  return 0;
}

Pose_21::Pose_21() = default;
Pose_21::~Pose_21() = default;

bool Pose_21::Init(ModelPackage* package) {
  net_ = vizov::TakeNetwork(package, "headpose");
  if (net_ == nullptr) return false;
  const std::array<int, 4> s = net_->GetInputShape(0);
  // Multiplied as long long, so large dimensions do not overflow int.
  const long long values = 1LL * s[0] * s[1] * s[2] * s[3];
  if (values != 42) {
    DZ_LOGE("Pose_21: the network's input holds %lld values, not 42", values);
    // Dropping the network makes a later Estimate return kPoseBadPointCount instead of running a
    // network of the wrong shape.
    net_.reset();
    return false;
  }
  return true;
}

int Pose_21::Estimate(std::vector<imgbase::Point2f>& points, float out[3]) {
  // The caller's list is changed: 106 points shrink to 21, and the alignment below then moves them
  // into the 128-wide reference frame. A second call with the same list would no longer see the
  // original tilt.
  if (points.size() == 106) {
    points_106_to_21(&points[0].x, &points[0].x);
    points.resize(21);
  }
  if (net_ == nullptr || points.size() != 21) return kPoseBadPointCount;
  std::vector<imgbase::Point2f> reference;
  vizov::mean_shape_21(reference, 128.f);
  Eigen::MatrixXd m;
  vizov::solve_similarity_lsq(points, reference, m);
  vizov::apply_affine_points(m, &points);
  const double p0 = m(0, 0);
  const double p1 = m(0, 1);
  const float d = static_cast<float>(std::sqrt(p0 * p0 + p1 * p1));
  const float t = ClampedAcos(p0 / d);
  // d is a positive length, so the test is on the sign of p1: p0 = 0 and p1 = 1 give r = -90
  // degrees, the opposite sign to s in Pose_106.
  const float r = p1 / d > 0 ? -t : t;
  std::vector<float> input(42);
  for (size_t i = 0; i < 21; ++i) {
    // 0.0078125 is 1/128, so the frame's 0 to 128 becomes -0.5 to 0.5 around its centre at 64.
    input[2 * i] = static_cast<float>((static_cast<double>(points[i].x) - 64) * 0.0078125);
    input[2 * i + 1] = static_cast<float>((static_cast<double>(points[i].y) - 64) * 0.0078125);
  }
  vizov::RunSingleInput(net_.get(), FloatBlob(input.data(), net_->GetInputShape(0)), nullptr,
                        nullptr, false);
  // An empty placeholder, declared outside the try so that the blob can be used after it. The
  // answer is read from the blob named "ip3", not from what the run returns.
  protector::ShadowBlob ip3 = FloatBlob(nullptr, {0, 0, 0, 0});
  try {
    ip3 = net_->GetBlobByName("ip3", false);
  } catch (const CV_Common_Exception& e) {
    DZ_LOGE("Pose_21: no blob \"ip3\": %s", e.what());
    return e.code();
  }
  if (ip3.count_ < 2 || ip3.data() == nullptr || ip3.elem_type_ != sdk_cv::ELEM_F32) {
    DZ_LOGE("Pose_21: the blob \"ip3\" holds fewer than two values");
    return -4;
  }
  const float* c = static_cast<const float*>(ip3.data());
  const float pi = 3.14159f;
  out[0] = (c[0] * 180.f) / pi;
  out[1] = (c[1] * 180.f) / pi;
  out[2] = (r * 180.f) / pi;
  return 0;
}

}  // namespace doveded
