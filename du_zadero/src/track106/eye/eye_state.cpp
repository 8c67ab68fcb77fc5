/*
 * Turns a grey face image and 106 landmarks into one number that grows when the eye's open score
 * has just fallen. eye_state_run() reduces the landmarks to 21 points and makes sure the image is
 * grey, then EyeStateEstimator::update() has ImageAttrEye cut and score the patch and WinAttrSpeed
 * measure how far the face moved. Scores and motions collect in two sliding windows kept across
 * calls, so frames must arrive in order and the windows are cleared when the face changes, unless
 * the handle was created to keep them. Creation checks the network's input size and output layers,
 * on which the later steps rely.
 */
#include "track106/eye/eye_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "AttributeBase.h"
#include "caffe_model.h"
#include "model_package.h"
#include "utils/image/utils_image.h"

namespace dovoradad {
namespace live {

namespace {

constexpr int kMargin = 16;
constexpr const char* kEyeEntry = "eye_openhack_20151027";
// Indices into the 21-point arrays, not the 106-point ones; the template and the face points must
// both use this order.
constexpr int kAnchorInner = 8, kAnchorPupil = 17, kAnchorOuter = 9;

// Softmax probability of class 1, needing at least two values. Subtracting the largest value first
// keeps exp() from overflowing: {1, 3} gives exp(0) / (exp(-2) + exp(0)) = 0.88.
float SoftmaxSecond(const std::vector<float>& v) {
  const float top = *std::max_element(v.begin(), v.end());
  float sum = 0;
  for (float x : v) sum += std::exp(x - top);
  return std::exp(v[1] - top) / sum;
}

PointF Mid(const du_zadero_106_t& f, int a, int b) {
  return PointF{(f.points_array[a].x + f.points_array[b].x) / 2,
                (f.points_array[a].y + f.points_array[b].y) / 2};
}

PointF At(const du_zadero_106_t& f, int a) {
  return PointF{f.points_array[a].x, f.points_array[a].y};
}

}  // namespace

// Closed-form fit: both point sets are centred on their means, a and b are the summed dot and
// cross products over the spread of p, and t then maps mean to mean. For p (0,0), (2,0) and q
// (0,0), (0,4) it gives a = 0, b = -2, t = 0, which sends (2,0) to (0,4). On false, m may be
// untouched or partly written.
bool ImageTransformer::estimateSimilarity(const PointF* p, const PointF* q, int n, float m[6]) {
  if (n < 1) return false;
  double pmx = 0, pmy = 0, qmx = 0, qmy = 0;
  for (int i = 0; i < n; ++i) {
    pmx += p[i].x, pmy += p[i].y, qmx += q[i].x, qmy += q[i].y;
  }
  pmx /= n, pmy /= n, qmx /= n, qmy /= n;
  double s = 0, sa = 0, sb = 0;
  for (int i = 0; i < n; ++i) {
    const double px = p[i].x - pmx, py = p[i].y - pmy, qx = q[i].x - qmx, qy = q[i].y - qmy;
    s += px * px + py * py;
    sa += px * qx + py * qy;
    sb += py * qx - px * qy;
  }
  // A zero spread, as with a single pair, would divide by zero; the negated comparison rejects NaN
  // too.
  if (!(s > 0) || !std::isfinite(s) || !std::isfinite(sa) || !std::isfinite(sb)) return false;
  const double a = sa / s, b = sb / s;
  // Coincident target points: the map has no scale.
  if (!(a * a + b * b > 0)) return false;
  const double tx = qmx - a * pmx - b * pmy, ty = qmy + b * pmx - a * pmy;
  const double v[6] = {a, b, tx, -b, a, ty};
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(v[i])) return false;
    m[i] = static_cast<float>(v[i]);
  }
  return true;
}

// Walks the output and looks each pixel up in the source, so m must map output to source
// coordinates. Pixels falling outside keep what out held before, which is why the caller has to
// fill it first.
int ImageTransformer::warpAffine(const unsigned char* src, int rows, int cols, int stride,
                                 unsigned char* out, int out_rows, int out_cols, int channels,
                                 const float m[6], bool bilinear) {
  int inside = 1;
  for (int r = 0; r < out_rows; ++r) {
    for (int c = 0; c < out_cols; ++c) {
      const double x = static_cast<double>(m[0]) * c + static_cast<double>(m[1]) * r + m[2];
      const double y = static_cast<double>(m[3]) * c + static_cast<double>(m[4]) * r + m[5];
      unsigned char* o = out + (static_cast<size_t>(r) * out_cols + c) * channels;
      if (!bilinear) {
        const double xr = std::floor(x + 0.5), yr = std::floor(y + 0.5);
        if (!(xr >= 0 && xr < cols && yr >= 0 && yr < rows)) {
          inside = 0;
          continue;
        }
        const unsigned char* s =
            src + static_cast<size_t>(yr) * stride + static_cast<size_t>(xr) * channels;
        std::copy(s, s + channels, o);
        continue;
      }
      const double fx0 = std::floor(x), fy0 = std::floor(y);
      // Blending reads the right and lower neighbours, so the last column and row cannot be a base
      // pixel: with 10 columns, x = 8.9 blends columns 8 and 9, while x = 9.0 counts as outside.
      if (!(fx0 >= 0 && fx0 < cols - 1 && fy0 >= 0 && fy0 < rows - 1)) {
        inside = 0;
        continue;
      }
      const double fx = x - fx0, fy = y - fy0;
      const unsigned char* s =
          src + static_cast<size_t>(fy0) * stride + static_cast<size_t>(fx0) * channels;
      for (int k = 0; k < channels; ++k) {
        const double v = (1 - fx) * (1 - fy) * s[k] + fx * (1 - fy) * s[channels + k] +
                         (1 - fx) * fy * s[stride + k] + fx * fy * s[stride + channels + k];
        o[k] = static_cast<unsigned char>(std::min(255.0, std::max(0.0, v)));
      }
    }
  }
  return inside;
}

const std::array<PointF, 21>& face_template_21() {
  static const std::array<PointF, 21> points = [] {
    std::array<PointF, 21> t = {{{13.7033f, 16.671f},  {30.4758f, 12.5936f}, {49.4828f, 17.0663f},
                                 {77.3963f, 16.2806f}, {96.0747f, 11.1543f}, {113.412f, 14.3097f},
                                 {22.765f, 29.7737f},  {47.6365f, 30.3461f}, {80.6844f, 29.6988f},
                                 {105.275f, 28.1353f}, {48.1454f, 65.2725f}, {64.8271f, 73.7766f},
                                 {81.1373f, 64.8805f}, {64.7944f, 84.6744f}, {65.2175f, 92.9841f},
                                 {65.4613f, 104.054f}, {34.9618f, 28.0176f}, {92.3712f, 26.8753f},
                                 {63.75f, 63.75f},     {36.5422f, 92.8654f}, {87.956f, 91.9989f}}};
    // Runs once, inside the static's initialiser, so the margin is not added again on later calls.
    for (PointF& p : t) p.x += kMargin, p.y += kMargin;
    return t;
  }();
  return points;
}

// Entry i must describe the same spot as entry i of face_template_21(), because extract() pairs
// them by index. The eye anchors 8, 17 and 9 come from landmarks 58, 105 and 61.
std::array<PointF, 21> face_points_21(const du_zadero_106_t& f) {
  return {At(f, 33), Mid(f, 35, 65), Mid(f, 37, 67),  Mid(f, 38, 68), Mid(f, 40, 70), At(f, 42),
          At(f, 52), At(f, 55),      At(f, 58),       At(f, 61),      At(f, 82),      At(f, 49),
          At(f, 83), At(f, 87),      Mid(f, 98, 102), At(f, 93),      At(f, 104),     At(f, 105),
          At(f, 46), At(f, 84),      At(f, 90)};
}

// Fixes the patch rectangle in template coordinates around the three anchors. With the margin they
// lie at x = 96.68, 108.37 and 121.28 and the pupil at y = 42.88, so x_ = 85, y_ = 28, width 132 -
// 85 + 1 = 48 and height 59 - 28 + 1 = 32. Changing the template or these offsets changes the size
// that eye_state_create() demands of the network.
PartExtractorEyeRight::PartExtractorEyeRight() {
  const auto& t = face_template_21();
  x_ = static_cast<int>(t[kAnchorInner].x - 11);
  y_ = static_cast<int>(t[kAnchorPupil].y - 14);
  width_ = static_cast<int>(t[kAnchorOuter].x + 11) - x_ + 1;
  height_ = static_cast<int>(t[kAnchorPupil].y + 17) - y_ + 1;
}

int PartExtractorEyeRight::extract(const unsigned char* image, int height, int width, int stride,
                                   const std::array<PointF, 21>& points,
                                   std::vector<unsigned char>& patch) const {
  const auto& t = face_template_21();
  const int anchors[3] = {kAnchorInner, kAnchorPupil, kAnchorOuter};
  PointF dst[3], src[3];
  for (int i = 0; i < 3; ++i) {
    // Shifted so the patch's corner is the origin; the fit then yields patch pixel to image
    // directly.
    dst[i] = PointF{t[anchors[i]].x - x_, t[anchors[i]].y - y_};
    src[i] = points[anchors[i]];
  }
  // Clears what the last frame left, so pixels outside the image read as 0.
  patch.assign(static_cast<size_t>(width_) * height_, 0);
  float m[6];
  // Patch points go in as p and image points as q, the direction warpAffine() needs. Swapping them
  // would give the inverse map.
  if (!ImageTransformer::estimateSimilarity(dst, src, 3, m)) return 0;
  const int inside = ImageTransformer::warpAffine(image, height, width, stride, patch.data(),
                                                  height_, width_, 1, m, false);
  for (int r = 0; r < height_; ++r) {
    // Mirrors each row left to right, in place.
    std::reverse(patch.begin() + static_cast<ptrdiff_t>(r) * width_,
                 patch.begin() + static_cast<ptrdiff_t>(r + 1) * width_);
  }
  return inside;
}

CaffeCnnHandler::CaffeCnnHandler(ModelPackage* package, const char* entry) {
  protector::Model* model = package->GetModel(entry);
  // The cast gives null both for a missing entry and for a model of another type; the delete
  // covers the second case and does nothing for the first.
  auto* network = dynamic_cast<protector::CaffeModel*>(model);
  if (network == nullptr) {
    delete model;
    std::fprintf(stderr, "cnn model not found\n");
    throw std::runtime_error("cnn model not found");
  }
  model_.reset(network);
}

CaffeCnnHandler::~CaffeCnnHandler() = default;

std::array<int, 4> CaffeCnnHandler::inputShape() const { return model_->GetInputShape(0); }

bool CaffeCnnHandler::setInput(const std::vector<unsigned char>& bytes) {
  // Bytes become floats of 0 to 255 without scaling. Their number has to match the network's input
  // shape, which is not checked here.
  input_.assign(bytes.begin(), bytes.end());
  const protector::ShadowBlob blob(input_.data(), inputShape(), sdk_cv::ELEM_F32,
                                   protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                                   sdk_cv::LAYOUT_NCHW);
  return vizov::RunSingleInput(model_.get(), blob, nullptr, nullptr, false).count_ > 0;
}

// Reads the result of the latest setInput() and copies it out. Every failure leaves out empty, so
// callers test its size.
void CaffeCnnHandler::getOutput(const char* name, std::vector<float>& out) {
  out.clear();
  try {
    const protector::ShadowBlob blob = model_->GetBlobByName(name, false);
    if (blob.count_ <= 0 || blob.data() == nullptr || blob.elem_type_ != sdk_cv::ELEM_F32) return;
    const float* v = static_cast<const float*>(blob.data());
    out.assign(v, v + blob.count_);
  } catch (const std::exception&) {
    out.clear();  // the network has no blob of that name
  }
}

ImageAttrEye::ImageAttrEye(ModelPackage* package)
    : cnn_(std::make_shared<CaffeCnnHandler>(package, kEyeEntry)) {}

// A result of 1 tells that the patch was inside the image, not that it was scored: if the network
// fails, scores stays empty and the caller must check that as well.
int ImageAttrEye::run(const cv_image_t& grey, const std::array<PointF, 21>& points,
                      std::vector<float>& scores) {
  scores.clear();
  if (grey.pixel_format != CV_PIX_FMT_GRAY8 || grey.data == nullptr) return 0;
  const int stride = grey.stride > 0 ? grey.stride : grey.width;
  const int r = extractor_.extract(grey.data, grey.height, grey.width, stride, points, patch_);
  // A patch partly outside the image is not scored: nothing would use it.
  if (r == 0 || !cnn_->setInput(patch_)) return r;
  std::vector<float> first, second;
  cnn_->getOutput("loss_layer_1", first);
  cnn_->getOutput("loss_layer_1_hack", second);
  // SoftmaxSecond() reads index 1, and one missing layer discards both scores.
  if (first.size() < 2 || second.size() < 2) return r;
  scores = {SoftmaxSecond(first), SoftmaxSecond(second)};
  return r;
}

// Motion is relative to the distance between the pupils, so it does not depend on how large the
// face appears.
int WinAttrSpeed::run(const std::vector<PointF>& points, float* motion) {
  if (points.size() != 21) return 0;
  if (previous_.empty()) {
    previous_ = points;
    *motion = 0;
    return 0;
  }
  std::array<float, 21> d;
  for (int i = 0; i < 21; ++i) {
    const float dx = points[i].x - previous_[i].x, dy = points[i].y - previous_[i].y;
    d[i] = std::sqrt((dx * dx + 1e-8f) + (dy * dy + 1e-8f));
  }
  // After sorting, d[16] is the 17th smallest of 21 moves, so up to four outlying points cannot
  // raise the result. A move of 3 pixels with pupils 60 apart gives 3 / 60 * 2 = 0.1.
  std::sort(d.begin(), d.end());
  const float pupils = std::hypot(points[16].x - points[17].x, points[16].y - points[17].y);
  // Stored before the pupil check, so a frame rejected there still serves as the next frame's
  // reference.
  previous_ = points;
  // Pupils at one place give no scale for the motion.
  if (!(pupils > 0) || !std::isfinite(pupils)) return 0;
  *motion = d[16] / pupils * 2;
  return std::isfinite(*motion) ? 1 : 0;
}

EyeStateEstimator::EyeStateEstimator(ModelPackage* package)
    : attr_(std::make_shared<ImageAttrEye>(package)), speed_(std::make_shared<WinAttrSpeed>()) {}

bool EyeStateEstimator::update(const cv_image_t& grey, const std::vector<PointF>& points) {
  // Set first, so each early return leaves the default instead of the previous frame's value.
  value_ = defaultValue_;
  std::array<PointF, 21> p21{};
  const bool full = points.size() == 21;
  if (full) std::copy(points.begin(), points.end(), p21.begin());
  std::vector<float> scores;
  // A wrong point count leaves p21 all zero; coincident points give no transform, so the call ends
  // here. Neither window changes, and the next motion is measured across the skipped frame.
  if (attr_->run(grey, p21, scores) == 0 || scores.empty()) return false;
  scores_.push_back(scores[0]);
  if (static_cast<int>(scores_.size()) > scoreWindow_) scores_.pop_front();
  float motion = 0;
  // The first frame after a reset ends here with its score already stored, having no earlier
  // points to compare with.
  if (speed_->run(points, &motion) == 0) return false;
  speeds_.push_back(motion);
  if (static_cast<int>(speeds_.size()) > speedWindow_) speeds_.pop_front();
  const auto hi = std::max_element(scores_.begin(), scores_.end());
  const auto lo = std::min_element(scores_.begin(), scores_.end());
  const float top_speed = *std::max_element(speeds_.begin(), speeds_.end());
  // The maximum must come before the minimum, meaning the score fell: 0.9, 0.8, 0.2 gives 0.7,
  // while 0.2, 0.9, 0.5 gives the default. One fast frame holds the value back until it leaves the
  // speed window.
  if (hi < lo && top_speed < 0.15f) value_ = *hi - *lo;
  return true;
}

void EyeStateEstimator::reset() {
  value_ = defaultValue_;
  scores_.clear();
  speeds_.clear();
  speed_->reset();
}

}  // namespace live
}  // namespace dovoradad

using dovoradad::live::EyeStateEstimator;
using dovoradad::live::EyeStateHandle;

int eye_state_create(ModelPackage* package, EyeStateHandle** out, unsigned int config) {
  if (package == nullptr || out == nullptr) return -1;
  try {
    auto estimator = std::make_unique<EyeStateEstimator>(package);
    // The network must take the 48 x 32 patch and give two scores a class.
    dovoradad::live::CaffeCnnHandler& probe = estimator->attr().cnn();
    const std::array<int, 4> shape = probe.inputShape();
    const int64_t elements = int64_t{shape[0]} * shape[1] * shape[2] * shape[3];
    std::vector<float> first, second;
    // The size test must come first, since setInput() lays these 1536 values out in the network's
    // own shape. The blank run makes the output layers readable for the check below.
    if (elements == 48 * 32 && probe.setInput(std::vector<unsigned char>(48 * 32, 0))) {
      probe.getOutput("loss_layer_1", first);
      probe.getOutput("loss_layer_1_hack", second);
    }
    if (elements != 48 * 32 || first.size() < 2 || second.size() < 2) {
      std::fprintf(stderr, "eye state network: input of %lld values, outputs of %zu and %zu\n",
                   static_cast<long long>(elements), first.size(), second.size());
      return -8;
    }
    auto* handle = new EyeStateHandle;
    handle->estimator = std::move(estimator);
    // Bit 24 of config keeps the windows when the face ID changes.
    handle->keepOnIdChange = (config >> 24) & 1u;
    *out = handle;
    // The bad_alloc handler has to precede the std::exception one, its base class, or running out
    // of memory would return -8 instead of -3.
    return 0;
  } catch (const std::bad_alloc&) {
    return -3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "eye state: %s\n", e.what());
    return -8;
  } catch (...) {
    return -8;
  }
}

int eye_state_run(EyeStateHandle* handle, const cv_image_t* image, const du_zadero_106_t* face,
                  float* value) {
  if (handle == nullptr) return -2;
  if (image == nullptr || face == nullptr || value == nullptr) return -1;
  const std::array<dovoradad::live::PointF, 21> p21 = dovoradad::live::face_points_21(*face);
  const std::vector<dovoradad::live::PointF> points(p21.begin(), p21.end());
  cv_image_t* converted = nullptr;
  const cv_image_t* grey = image;
  if (image->pixel_format != CV_PIX_FMT_GRAY8) {
    int rc = cv_image_allocate(image->width, image->height, CV_PIX_FMT_GRAY8, &converted);
    // Leaving before the ID check means a failed conversion changes neither the remembered face
    // nor the windows.
    if (rc != 0) return rc;
    rc = dovoradad::utils_color_convert(image, converted);
    if (rc != 0) {
      cv_image_release(converted);
      return rc;
    }
    grey = converted;
  }
  // Scores of two faces in one window would look like an opening or closing eye.
  if (!handle->keepOnIdChange && face->ID != handle->lastFaceId) {
    handle->lastFaceId = face->ID;
    handle->estimator->reset();
  }
  int rc = 0;
  try {
    // The result is not needed: an unscored frame leaves the default value and the call still
    // returns 0.
    handle->estimator->update(*grey, points);
    handle->estimator->value(value);
    // Drops small score jitter: a fall from 0.90 to 0.885 is 0.015 and reports 0.
    if (*value < 0.02f) *value = 0;
  } catch (...) {
    *value = 0;
    rc = -4;
  }
  cv_image_release(converted);
  return rc;
}

void eye_state_reset(EyeStateHandle* handle) {
  // Clears the history but keeps the network and the remembered face ID.
  if (handle != nullptr) handle->estimator->reset();
}

void eye_state_destroy(EyeStateHandle* handle) { delete handle; }
