#include "TemplateCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <iterator>
#include <new>

#include "AffineTransform2D.h"
#include "CImageRef.h"
#include "ImageAPI/ImageAPI.h"
#include "WarpPespective.h"
#include "dz/assert.h"
#include "dz/saturate.h"
#include "face_model_common.h"
#include "imgproc/cv_common_exception.h"
#include "imgproc/cv_common_image_utilities.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {

namespace {

using nlohmann::json;
using protector::ShadowBlob;

constexpr double kPi = 3.14159265358979323846;
// Anchor grids beyond this many cells are not a tracking network.
constexpr int64_t kMaxAnchorCells = int64_t{1} << 24;

// trunc(v + 0.5) with the addition in double, saturating.
int RoundHalfUp(float v) { return dz::saturate_f64_to_i32(std::trunc(static_cast<double>(v) + 0.5)); }

int MakeOdd(int v) { return (v % 2 == 0 && v < INT32_MAX) ? v + 1 : v; }

[[noreturn]] void Refuse(const char* check) {
  dz::assert_print("sdk_face/src/face/vizov/TemplateCore", __LINE__, check);
  DZ_LOGE("TemplateCore: %s", check);
  throw CV_Common_Exception("", -8);
}

bool Present(const json& doc, const char* key) {
  return doc.is_object() && doc.contains(key) && !doc[key].is_null();
}
float Number(const json& v) { return v.is_number() ? v.get<float>() : 0.f; }
int Integer(const json& v) {
  return v.is_number() ? dz::saturate_f64_to_i32(v.get<double>()) : 0;
}

bool ReadParamFile(const char*, std::istream& in, void* user) {
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return static_cast<TemplateCore*>(user)->ParseParam(text);
}

// p = e^f / (e^b + e^f); the shifted form only when the plain one overflows.
float Softmax2(float b, float f) {
  const float p = std::exp(f) / (std::exp(b) + std::exp(f));
  if (std::isfinite(p)) return p;
  const float m = std::max(b, f);
  return std::exp(f - m) / (std::exp(b - m) + std::exp(f - m));
}

// Index of the first largest value and its softmax probability, shifted by
// the largest value only when the plain form is not finite.
void ClassOf(const float* v, int64_t n, int64_t* best, float* p) {
  int64_t k = 0;
  for (int64_t i = 1; i < n; ++i)
    if (v[i] > v[k]) k = i;
  float sum = 0.f;
  for (int64_t i = 0; i < n; ++i) sum += std::exp(v[i]);
  float q = std::exp(v[k]) / sum;
  if (!std::isfinite(q)) {
    sum = 0.f;
    for (int64_t i = 0; i < n; ++i) sum += std::exp(v[i] - v[k]);
    q = 1.f / sum;
  }
  *best = k;
  *p = q;
}

ShadowBlob FloatBlob(int64_t n, int side) {
  return ShadowBlob(static_cast<int>(n), 1, side, side, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY,
                    sdk_cv::LAYOUT_NCHW);
}

float* Floats(const ShadowBlob& b) { return static_cast<float*>(b.data()); }

bool IsFloat(const ShadowBlob& b) {
  return b.elem_type_ == sdk_cv::ELEM_F32 && b.data() != nullptr && b.count_ >= 0;
}

template <typename T>
void WarpTo(const cv_image_t* frame, void* dst, int c, const float* inverse, bool nearest) {
  const imgbase::CImageRef<T> src(frame->data, frame->width, frame->height,
                                  static_cast<int>(cv_image_row_step(frame)));
  imgbase::CImageRef<T> to(dst, c, c);
  if (nearest)
    imgbase::warpPerspectiveNearest<T>(src, to, inverse, imgbase::WARP_BORDER_CONSTANT, nullptr);
  else
    imgbase::warpPerspectiveBilinear<T, T>(src, to, inverse, imgbase::WARP_BORDER_CONSTANT,
                                           nullptr);
}

}  // namespace

bool TemplateCore::ParseParam(const std::string& text) {
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  if (doc.contains("interpolate") && doc["interpolate"].is_string()) {
    const std::string v = doc["interpolate"].get<std::string>();
    if (v == "bilinear") {
      interpolate = 0;
    } else if (v == "nearest") {
      interpolate = 1;
    } else {
      dz::assert_print("sdk_face/src/face/vizov/TemplateCore", __LINE__,
                       "json[\"interpolate\"].string_value()==\"bilinear\"||json[\"interpolate\"]."
                       "string_value()==\"nearest\"");
      return false;
    }
  }
  if (!Present(doc, "iou_smooth_threshold")) return false;
  iou_smooth_threshold = Number(doc["iou_smooth_threshold"]);
  if (doc.contains("use_bilateral_smooth") && doc["use_bilateral_smooth"].is_boolean())
    use_bilateral_smooth = doc["use_bilateral_smooth"].get<bool>();
  if (doc.contains("has_rotate") && doc["has_rotate"].is_boolean())
    has_rotate = doc["has_rotate"].get<bool>();
  if (has_rotate) {
    if (!Present(doc, "rotate_cls_threshold")) return false;
    rotate_cls_threshold = Number(doc["rotate_cls_threshold"]);
  }
  if (!Present(doc, "two_thread_maxsamplerate")) return false;
  two_thread_maxsamplerate = Integer(doc["two_thread_maxsamplerate"]);
  if (!Present(doc, "total_stride")) return false;
  total_stride = Integer(doc["total_stride"]);
  if (!Present(doc, "context_amount")) return false;
  context_amount = Number(doc["context_amount"]);
  if (!Present(doc, "ratios")) return false;
  ratios.clear();
  if (doc["ratios"].is_array())
    for (const json& r : doc["ratios"]) ratios.push_back(Number(r));
  if (!Present(doc, "score_size")) return false;
  score_size = Integer(doc["score_size"]);
  const char* numbers[] = {"penalty_k", "window_influence", "lr"};
  float* targets[] = {&penalty_k, &window_influence, &lr};
  for (int i = 0; i < 3; ++i) {
    if (!Present(doc, numbers[i])) return false;
    *targets[i] = Number(doc[numbers[i]]);
  }
  const char* lists[] = {"init_from", "init_to", "track_from", "track_to"};
  std::vector<std::string>* names[] = {&init_from, &init_to, &track_from, &track_to};
  for (int i = 0; i < 4; ++i) {
    if (!Present(doc, lists[i])) return false;
    const json& v = doc[lists[i]];
    if (v.is_string()) {
      names[i]->push_back(v.get<std::string>());
    } else if (v.is_array()) {
      for (const json& e : v) names[i]->push_back(e.is_string() ? e.get<std::string>() : "");
    } else {
      return false;
    }
  }
  if (!Present(doc, "shared_tensor")) return false;
  shared_tensor = doc["shared_tensor"].is_string() ? doc["shared_tensor"].get<std::string>() : "";
  if (!Present(doc, "batch_mode")) return false;
  batch_mode = doc["batch_mode"].is_boolean() && doc["batch_mode"].get<bool>();
  return true;
}

TemplateCore::TemplateCore(ModelPackage* package) {
  if (package == nullptr || !package->ReadCustomModelFiles("param", ReadParamFile, this)) {
    DZ_LOGE("TemplateCore: the settings \"param\" cannot be read");
    throw CV_Common_Exception("", -8);
  }
  model = TakeNetwork(package, "track");
  if (!model) {
    DZ_LOGE("TemplateCore: no network \"track\"");
    throw CV_Common_Exception("", -8);
  }
  if (init_from.empty() || init_to.empty() || track_from.empty() || track_to.empty())
    Refuse("layer name lists are not empty");
  const std::array<int, 4> in0 = model->GetInputShape(0);
  if (in0[2] != in0[3] || in0[2] < 1) Refuse("input0_dim[2] == input0_dim[3]");
  exemplar_size = in0[2];
  const std::array<int, 4> in1 = model->GetInputShape(1);
  if (in1[2] != in1[3] || in1[2] < 1) Refuse("input1_dim[2] == input1_dim[3]");
  instance_size = in1[2];
  model->AddCopyBlobName(shared_tensor);
  shared_tensor_shape = model->GetBlobByName(shared_tensor, false).shape_;
  const int64_t chw = int64_t{shared_tensor_shape[1]} * shared_tensor_shape[2] *
                      shared_tensor_shape[3];
  if (shared_tensor_shape[1] < 1 || shared_tensor_shape[2] < 1 || shared_tensor_shape[3] < 1 ||
      chw > INT32_MAX)
    Refuse("shared tensor holds 1 to 2^31 - 1 values per target");
  if (total_stride <= 0 || (instance_size - exemplar_size) % total_stride != 0)
    Refuse("(instance_size - exemplar_size) % total_stride == 0");
  if (score_size < 2) Refuse("score_size >= 2");
  if (ratios.empty()) Refuse("ratios not empty");
  for (float r : ratios)
    if (!(r > 0.f) || !std::isfinite(r)) Refuse("ratios > 0");
  if (int64_t{score_size} * score_size * static_cast<int64_t>(ratios.size()) > kMaxAnchorCells)
    Refuse("ratios.size() * score_size^2 <= 2^24");
  const float q = static_cast<float>(exemplar_size) / (2.f * context_amount + 1.f);
  anchor_scale = RoundHalfUp(q) / total_stride;
  if (anchor_scale <= 0 || !std::isfinite(q)) Refuse("anchor_scale > 0");
  GenerateAnchors();
  GenerateWindow();
}

void TemplateCore::GenerateAnchors() {
  const int S = score_size;
  const int64_t cells = int64_t{S} * S;
  anchors.clear();
  anchors.reserve(static_cast<size_t>(cells) * ratios.size());
  for (float r : ratios) {
    const float root = std::sqrt(static_cast<float>(total_stride) * total_stride / r);
    const int64_t ws = RoundHalfUp(root);
    const int64_t hs = dz::saturate_f32_to_i32(r * static_cast<float>(ws));
    const float w = static_cast<float>(ws * anchor_scale), h = static_cast<float>(hs * anchor_scale);
    for (int64_t j = 0; j < cells; ++j) {
      const int64_t row = j / S, col = j % S;
      const float x = static_cast<float>((-(S / 2) + col) * int64_t{total_stride});
      const float y = static_cast<float>((-(S / 2) + row) * int64_t{total_stride});
      anchors.push_back({x, y, w, h});
    }
  }
}

void TemplateCore::GenerateWindow() {
  const int S = score_size;
  std::vector<float> hann(static_cast<size_t>(S));
  for (int j = 0; j < S; ++j)
    hann[static_cast<size_t>(j)] =
        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * j / static_cast<double>(S - 1)));
  window.clear();
  window.reserve(anchors.size());
  for (size_t r = 0; r < ratios.size(); ++r)
    for (int64_t j = 0; j < int64_t{S} * S; ++j)
      window.push_back(hann[static_cast<size_t>(j / S)] * hann[static_cast<size_t>(j % S)]);
}

size_t TemplateCore::TemplateLength() const {
  return static_cast<size_t>(shared_tensor_shape[1]) * static_cast<size_t>(shared_tensor_shape[2]) *
         static_cast<size_t>(shared_tensor_shape[3]);
}

int TemplateCore::ExemplarSide(const cv_rect_t& box, float context_amount) {
  const float w = static_cast<float>(box.right) - static_cast<float>(box.left);
  const float h = static_cast<float>(box.bottom) - static_cast<float>(box.top);
  const float pad = context_amount * (w + h);
  const float area = (w + pad) * (h + pad);
  return MakeOdd(std::max(RoundHalfUp(std::sqrt(area)), 0));
}

int TemplateCore::InstanceSide(int s_z, float* scale_z) const {
  const float scale = static_cast<float>(exemplar_size) / static_cast<float>(s_z);
  const float half = static_cast<float>(instance_size - exemplar_size) * 0.5f / scale;
  *scale_z = scale;
  return MakeOdd(std::max(RoundHalfUp(static_cast<float>(s_z) + half * 2.f), 0));
}

int TemplateCore::CropPatch(const cv_image_t* frame, int s, int c, float* out, float cx, float cy,
                            float angle) const {
  if (frame == nullptr || frame->data == nullptr || frame->width < 1 || frame->height < 1 ||
      s < 1 || c < 1) {
    DZ_LOGE("TemplateCore: crop of an empty frame or side");
    return -1;
  }
  const int format = frame->pixel_format;
  if (format != CV_PIX_FMT_GRAY8 && format != CV_PIX_FMT_BGRA8888 && format != CV_PIX_FMT_BGR888 &&
      format != CV_PIX_FMT_RGBA8888 && format != CV_PIX_FMT_RGB888) {
    dz::assert_print("sdk_face/src/face/vizov/TemplateCore", __LINE__,
                     "!\"unsupported pixel format\"");
    return -1;
  }
  // Forward: the frame into the crop, the centre onto (m, m).
  const float k = static_cast<float>(c) / static_cast<float>(s);
  const int m = c / 2;
  const float centre[2] = {cx, cy};
  float forward[9], unused[9], inverse[9];
  imgbase::getRotationMatrixPair(centre, forward, unused, angle * kPi / 180.0, k);
  forward[2] += static_cast<float>(m) - cx;
  forward[5] += static_cast<float>(m) - cy;
  imgbase::invertMatrix3x3(forward, inverse);
  const bool nearest = interpolate == 1;
  const size_t pixels = static_cast<size_t>(c) * static_cast<size_t>(c);
  try {
    if (format == CV_PIX_FMT_GRAY8) {
      std::vector<unsigned char> grey(pixels);
      WarpTo<unsigned char>(frame, grey.data(), c, inverse, nearest);
      std::copy(grey.begin(), grey.end(), out);
      return 0;
    }
    const sdk_cv::PixelFormat pf = cv_pixel_format_to_imat(format);
    sdk_cv::IMat patch(sdk_cv::DEV_CPU, 1, c, c, pf);
    void* data = patch.Data(0);
    switch (format) {
      case CV_PIX_FMT_BGR888:
      case CV_PIX_FMT_RGB888:
        WarpTo<imgbase::Pixel_BGR_888>(frame, data, c, inverse, nearest);
        break;
      default:
        WarpTo<imgbase::Pixel_BGRA_8888>(frame, data, c, inverse, nearest);
        break;
    }
    const sdk_cv::IMat grey = sdk_cv::CvtColor(patch, sdk_cv::PIX_FMT_GRAY8);
    const int64_t step = grey.Steps()[1];
    for (int y = 0; y < c; ++y) {
      const auto* row = static_cast<const unsigned char*>(grey.Data(0)) + y * step;
      std::copy(row, row + c, out + static_cast<size_t>(y) * static_cast<size_t>(c));
    }
    return 0;
  } catch (const std::bad_alloc&) {
    DZ_LOGE("TemplateCore: no memory for a %d x %d crop", c, c);
    return -3;
  } catch (const std::exception& e) {
    DZ_LOGE("TemplateCore: crop failed: %s", e.what());
    return -1;
  }
}

int TemplateCore::RunTemplateBranch(const cv_image_t* frame, const std::vector<cv_rect_t>& boxes,
                                    const std::vector<float>& angles, size_t first, size_t count,
                                    std::vector<ShadowBlob>* outputs) {
  const ShadowBlob exemplar = FloatBlob(static_cast<int64_t>(count), exemplar_size);
  ShadowBlob instance = FloatBlob(static_cast<int64_t>(count), instance_size);
  std::fill(Floats(instance), Floats(instance) + instance.count_, 0.f);
  const size_t each = static_cast<size_t>(exemplar_size) * static_cast<size_t>(exemplar_size);
  for (size_t i = 0; i < count; ++i) {
    const cv_rect_t& b = boxes[first + i];
    const float w = static_cast<float>(b.right) - static_cast<float>(b.left);
    const float h = static_cast<float>(b.bottom) - static_cast<float>(b.top);
    const int code = CropPatch(frame, ExemplarSide(b, context_amount), exemplar_size,
                               Floats(exemplar) + i * each, static_cast<float>(b.left) + 0.5f * w,
                               static_cast<float>(b.top) + 0.5f * h, angles[first + i]);
    if (code != 0) return code;
  }
  *outputs = model->Run({exemplar, instance}, init_from, init_to, false);
  return 0;
}

int TemplateCore::RefineAngle(const cv_image_t* frame, const std::vector<cv_rect_t>& boxes,
                              std::vector<float>& angles) {
  if (angles.size() < boxes.size()) return -1;
  std::vector<float> refined = angles;
  const size_t n = boxes.size();
  const size_t per_run = batch_mode ? n : 1;
  for (size_t first = 0; first < n; first += per_run) {
    std::vector<ShadowBlob> outputs;
    const int code = RunTemplateBranch(frame, boxes, angles, first, per_run, &outputs);
    if (code != 0) return code;
    if (outputs.empty()) return -4;
    const int64_t bins = outputs[0].count_ / static_cast<int64_t>(per_run);
    if (bins < 1) continue;  // no rotation classes: no correction
    if (!IsFloat(outputs[0])) return -4;
    for (size_t i = 0; i < per_run; ++i) {
      int64_t best = 0;
      float p = 0.f;
      ClassOf(Floats(outputs[0]) + static_cast<int64_t>(i) * bins, bins, &best, &p);
      if (!(p > rotate_cls_threshold)) continue;
      float& a = refined[first + i];
      a += static_cast<float>(best) * 360.f / static_cast<float>(bins) - 180.f;
      if (a > 360.f) a -= 360.f;
    }
  }
  angles.swap(refined);
  return 0;
}

int TemplateCore::InitTemplate(const cv_image_t* frame, const std::vector<cv_rect_t>& boxes,
                               const std::vector<float>& angles, std::vector<track_state>& states) {
  if (angles.size() < boxes.size()) return -1;
  std::vector<track_state> out = states;
  out.resize(boxes.size());
  const size_t n = boxes.size();
  const size_t chw = TemplateLength();
  const size_t per_run = batch_mode ? n : 1;
  for (size_t first = 0; first < n; first += per_run) {
    std::vector<ShadowBlob> outputs;
    const int code = RunTemplateBranch(frame, boxes, angles, first, per_run, &outputs);
    if (code != 0) return code;
    const ShadowBlob features = model->GetBlobByName(shared_tensor, false);
    if (!IsFloat(features) || static_cast<size_t>(features.count_) < per_run * chw) {
      DZ_LOGE("TemplateCore: the shared tensor holds fewer than %zu values", per_run * chw);
      return -4;
    }
    for (size_t i = 0; i < per_run; ++i) {
      track_state& s = out[first + i];
      s.rect = boxes[first + i];
      s.angle = angles[first + i];
      const float* f = Floats(features) + i * chw;
      s.template_feature.assign(f, f + chw);
    }
  }
  states.swap(out);
  return 0;
}

proposal_pick TemplateCore::EvalProposals(const float* scores, const float* deltas, float cx,
                                          float cy, float tw, float th, float scale_z) const {
  const size_t ncol = anchors.size();
  const float q = (tw + th) / 2.f;
  const float target_size = std::sqrt((tw + q) * (th + q));
  size_t best = 0;
  float best_score = 0.f, best_penalty = 0.f, best_p = 0.f;
  float bx = 0.f, by = 0.f, bw = 0.f, bh = 0.f;
  for (size_t i = 0; i < ncol; ++i) {
    const template_anchor& a = anchors[i];
    const float p = Softmax2(scores[i], scores[ncol + i]);
    const float x = deltas[i] * a.w + a.x;
    const float y = deltas[ncol + i] * a.h + a.y;
    const float w = std::exp(deltas[2 * ncol + i]) * a.w;
    const float h = std::exp(deltas[3 * ncol + i]) * a.h;
    const float qi = (w + h) / 2.f;
    const float s = std::sqrt((w + qi) * (h + qi)) / target_size;
    const float sc = std::max(s, 1.f / s);
    const float r = (tw / th) / (w / h);
    const float rc = std::max(r, 1.f / r);
    const float penalty = std::exp(-(penalty_k * (rc * sc - 1.f)));
    const float score = penalty * p * (1.f - window_influence) + window_influence * window[i];
    if (i == 0 || score > best_score) {
      best = i;
      best_score = score;
      best_penalty = penalty;
      best_p = p;
      bx = x;
      by = y;
      bw = w;
      bh = h;
    }
  }
  (void)best;
  const float l = best_penalty * best_p * lr;
  const float x = cx + bx / scale_z, y = cy + by / scale_z;
  const float W = (bw / scale_z) * l + (tw / scale_z) * (1.f - l);
  const float H = (bh / scale_z) * l + (th / scale_z) * (1.f - l);
  proposal_pick pick;
  pick.box = {RoundHalfUp(x - W / 2.f), RoundHalfUp(y - H / 2.f), RoundHalfUp(x + W / 2.f),
              RoundHalfUp(y + H / 2.f)};
  pick.score = best_p;
  return pick;
}

int TemplateCore::TrackRange(const cv_image_t* frame, const std::vector<track_state>& states,
                             size_t first, size_t count, std::vector<placed_pick>& picks) {
  const size_t chw = TemplateLength();
  ShadowBlob exemplar = FloatBlob(static_cast<int64_t>(count), exemplar_size);
  std::fill(Floats(exemplar), Floats(exemplar) + exemplar.count_, 0.f);
  const ShadowBlob instance = FloatBlob(static_cast<int64_t>(count), instance_size);
  const size_t each = static_cast<size_t>(instance_size) * static_cast<size_t>(instance_size);
  struct Geometry {
    float cx, cy, w, h, scale_z;
  };
  std::vector<Geometry> geo(count);
  for (size_t i = 0; i < count; ++i) {
    const track_state& s = states[first + i];
    Geometry& g = geo[i];
    g.w = static_cast<float>(s.rect.right) - static_cast<float>(s.rect.left);
    g.h = static_cast<float>(s.rect.bottom) - static_cast<float>(s.rect.top);
    g.cx = static_cast<float>(s.rect.left) + 0.5f * g.w;
    g.cy = static_cast<float>(s.rect.top) + 0.5f * g.h;
    const int s_x = InstanceSide(ExemplarSide(s.rect, context_amount), &g.scale_z);
    const int code = CropPatch(frame, s_x, instance_size, Floats(instance) + i * each, g.cx, g.cy,
                               s.angle);
    if (code != 0) return code;
  }
  ShadowBlob templates(static_cast<int>(count), shared_tensor_shape[1], shared_tensor_shape[2],
                       shared_tensor_shape[3], sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY,
                       sdk_cv::LAYOUT_NCHW);
  for (size_t i = 0; i < count; ++i)
    std::copy(states[first + i].template_feature.begin(), states[first + i].template_feature.end(),
              Floats(templates) + i * chw);
  if (!model->SetBlobByName(shared_tensor, templates)) {
    DZ_LOGE("TemplateCore: the network refused the templates");
    return -4;
  }
  const std::vector<ShadowBlob> outputs =
      model->Run({exemplar, instance}, track_from, track_to, false);
  const size_t score_index = has_rotate ? 1 : 0;
  const int64_t ncol = static_cast<int64_t>(anchors.size());
  if (outputs.size() < score_index + 2 || !IsFloat(outputs[score_index]) ||
      !IsFloat(outputs[score_index + 1]) ||
      outputs[score_index].count_ / static_cast<int64_t>(count) != 2 * ncol ||
      outputs[score_index + 1].count_ / static_cast<int64_t>(count) != 4 * ncol) {
    dz::assert_print("sdk_face/src/face/vizov/TemplateCore", __LINE__,
                     "score_offset == 2 * ncol && delta_offset == 4 * ncol");
    return -4;
  }
  for (size_t i = 0; i < count; ++i) {
    const Geometry& g = geo[i];
    picks.push_back({EvalProposals(Floats(outputs[score_index]) + static_cast<int64_t>(i) * 2 * ncol,
                                   Floats(outputs[score_index + 1]) +
                                       static_cast<int64_t>(i) * 4 * ncol,
                                   g.cx, g.cy, g.w * g.scale_z, g.h * g.scale_z, g.scale_z),
                     g.cx, g.cy});
  }
  return 0;
}

track_state TemplateCore::MoveState(const track_state& old, const placed_pick& p) const {
  track_state s = old;
  s.score = p.pick.score;
  const cv_rect_t& box = p.pick.box;
  // The box's centre back into the frame, turned by -angle about the old
  // centre.
  const float bx = (static_cast<float>(box.left) + static_cast<float>(box.right)) / 2.f;
  const float by = (static_cast<float>(box.top) + static_cast<float>(box.bottom)) / 2.f;
  const float centre[2] = {p.cx, p.cy};
  float rot[9], unused[9];
  imgbase::getRotationMatrixPair(centre, rot, unused, -old.angle * kPi / 180.0, 1.0);
  const float nx = rot[0] * bx + rot[1] * by + rot[2];
  const float ny = rot[3] * bx + rot[4] * by + rot[5];
  const float hw = (static_cast<float>(box.right) - static_cast<float>(box.left)) * 0.5f;
  const float hh = (static_cast<float>(box.bottom) - static_cast<float>(box.top)) * 0.5f;
  s.rect = {RoundHalfUp(nx - hw), RoundHalfUp(ny - hh), RoundHalfUp(nx + hw), RoundHalfUp(ny + hh)};
  if (use_bilateral_smooth && s.filter) {
    const filter_box f = s.filter->Filter(
        {static_cast<float>(s.rect.left), static_cast<float>(s.rect.top),
         static_cast<float>(s.rect.right), static_cast<float>(s.rect.bottom)},
        iou_smooth_threshold);
    s.rect = {RoundHalfUp(f[0]), RoundHalfUp(f[1]), RoundHalfUp(f[2]), RoundHalfUp(f[3])};
  }
  s.upright_rect = UprightRect(s.rect, old.angle);
  return s;
}

cv_rect_t UprightRect(const cv_rect_t& rect, float angle) {
  const float c2 = static_cast<float>(std::cos(2.0 * angle * kPi / 180.0));
  const float W = static_cast<float>(rect.right) - static_cast<float>(rect.left);
  const float H = static_cast<float>(rect.bottom) - static_cast<float>(rect.top);
  const float x0 = (static_cast<float>(rect.left) + static_cast<float>(rect.right)) / 2.f;
  const float y0 = (static_cast<float>(rect.top) + static_cast<float>(rect.bottom)) / 2.f;
  const float a = ((W + H) / 2.f - c2 * (H - W) / 2.f) / 2.f;
  const float b = ((W + H) / 2.f + c2 * (H - W) / 2.f) / 2.f;
  return {RoundHalfUp(x0 - a), RoundHalfUp(y0 - b), RoundHalfUp(x0 + a), RoundHalfUp(y0 + b)};
}

int TemplateCore::Track(const cv_image_t* frame, std::vector<track_state>& states) {
  const size_t chw = TemplateLength();
  for (const track_state& s : states) {
    if (s.template_feature.size() != chw) {
      DZ_LOGE("TemplateCore: a template of %zu values where %zu are needed",
              s.template_feature.size(), chw);
      return -4;
    }
  }
  const size_t n = states.size();
  std::vector<placed_pick> picks;
  picks.reserve(n);
  const size_t per_run = batch_mode ? n : 1;
  for (size_t first = 0; first < n; first += per_run) {
    const int code = TrackRange(frame, states, first, per_run, picks);
    if (code != 0) return code;
  }
  // Every run succeeded: only now do the shared filters advance.
  std::vector<track_state> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(MoveState(states[i], picks[i]));
  states.swap(out);
  return 0;
}

}  // namespace vizov
