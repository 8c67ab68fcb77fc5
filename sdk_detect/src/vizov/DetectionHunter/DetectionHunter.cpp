#include "DetectionHunter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "fillBlob.h"
#include "imgproc/cv_common_exception.h"
#include "model_package.h"
#include "rcnnDetect.h"
#include "utils/log.h"

namespace vizov {
namespace detection {

namespace {

using ImagePtr = std::unique_ptr<cv_image_t, void (*)(cv_image_t*)>;

// A new image of the size and format, or the allocation's code.
int Allocate(int w, int h, int format, ImagePtr* out) {
  cv_image_t* image = nullptr;
  const int code = cv_image_allocate(w, h, format, &image);
  if (code != 0) return code;
  out->reset(image);
  return 0;
}

protector::CaffeModel* TakeNetwork(ModelPackage* package, const std::string& name) {
  protector::Model* model = package->GetModel(name);
  auto* net = dynamic_cast<protector::CaffeModel*>(model);
  if (net == nullptr) delete model;
  return net;
}

// Every stage feeds its network one input blob: a network without an input
// (an empty description loads as one) would only fail at the first Detect,
// so the detector refuses it when it is made.
bool Feedable(const std::unique_ptr<protector::CaffeModel>& net, const std::string& name) {
  if (net->GetInputCount() >= 1) return true;
  DZ_LOGE("detector network %s has no input", name.c_str());
  return false;
}

bool Is420(int format) {
  return format == CV_PIX_FMT_YUV420P || format == CV_PIX_FMT_NV12 || format == CV_PIX_FMT_NV21;
}

// Copies a packed image into the top-left corner of a canvas of its format,
// cut to the canvas (NV21: the luma rows, then the chroma rows below the
// canvas luma).
void CopyIntoTopLeft(const cv_image_t* src, cv_image_t* canvas) {
  const int64_t src_step = cv_image_row_step(src), dst_step = cv_image_row_step(canvas);
  const int bpp = src->pixel_format == CV_PIX_FMT_BGR888 ? 3 : 1;
  const int rows = std::min(src->height, canvas->height);
  const size_t row_bytes = static_cast<size_t>(std::min(src->width, canvas->width)) * bpp;
  for (int y = 0; y < rows; ++y)
    std::memcpy(canvas->data + y * dst_step, src->data + y * src_step, row_bytes);
  if (src->pixel_format == CV_PIX_FMT_NV21) {
    const uint8_t* chroma = src->data + src->height * src_step;
    uint8_t* dst_chroma = canvas->data + canvas->height * dst_step;
    for (int y = 0; y < rows / 2; ++y)
      std::memcpy(dst_chroma + y * dst_step, chroma + y * src_step, row_bytes);
  }
}

int ToInt(float v) { return dz::saturate_f32_to_i32(v); }

// Strip k of n of a w x h scaled frame, cut across its longer side. Each
// reaches an eighth of that side into its neighbours, so an object up to a
// quarter of the side across lies whole in one strip; larger ones are for a
// coarser scale.
cv_rect_t StripOf(int w, int h, int n, int k) {
  const int64_t side = std::max(w, h), reach = side / 8;
  const int lo = static_cast<int>(std::max<int64_t>(0, side * k / n - reach));
  const int hi = static_cast<int>(std::min<int64_t>(side, side * (k + 1) / n + reach));
  return w >= h ? cv_rect_t{lo, 0, hi, h} : cv_rect_t{0, lo, w, hi};
}

// The strip of `image` into `out`, or the code of the copy.
int CutStrip(const cv_image_t* image, const cv_rect_t& strip, ImagePtr* out) {
  int code = Allocate(strip.right - strip.left, strip.bottom - strip.top, image->pixel_format, out);
  if (code == 0) code = cv_common_crop(image, &strip, out->get());
  return code;
}

struct ScalePlan {
  float r = 1.f;
  int target_w = 0, target_h = 0;
  int canvas_w = 0, canvas_h = 0;  // 0: no canvas
  bool resize = true;
  bool stretch_canvas = false;  // the resize fills the whole canvas
};

ScalePlan PlanScale(const std::string& type, int W, int H, int s0, int s1) {
  ScalePlan plan;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  const float fs0 = static_cast<float>(s0), fs1 = static_cast<float>(s1);
  const float shorter = static_cast<float>(std::min(W, H)), longer = static_cast<float>(std::max(W, H));
  plan.target_w = W;
  plan.target_h = H;
  if (type == "default") {
    plan.r = std::min(std::max(fs0 / shorter, 1.0f), fs1 / longer);
    plan.target_w = ToInt(fw * plan.r);
    plan.target_h = ToInt(fh * plan.r);
  } else if (type == "fix_width") {
    plan.r = fs1 / fw;
    plan.target_w = s1;
    plan.target_h = ToInt(fh * plan.r);
  } else if (type == "fix_range" || type == "fill_bnd") {
    plan.r = std::min(fs0 / shorter, fs1 / longer);
    plan.target_w = ToInt(fw * plan.r);
    plan.target_h = ToInt(fh * plan.r);
    if (type == "fill_bnd") {
      plan.canvas_w = s1;
      plan.canvas_h = s0;
    }
  } else if (type == "none") {
    plan.resize = false;
  } else if (type == "fix_width_height") {
    plan.target_w = s1;
    plan.target_h = s0;
  } else if (type == "fix_scale" || type == "fix_size") {
    plan.r = fs0 / shorter;
    if (longer * plan.r > fs1) plan.r = fs1 / longer;
    plan.target_w = s1;
    plan.target_h = s0;
    plan.canvas_w = s1;
    plan.canvas_h = s0;
    plan.stretch_canvas = true;
  }
  return plan;
}

}  // namespace

template <typename T>
DetectorHunter<T>::DetectorHunter() = default;

template <typename T>
DetectorHunter<T>::~DetectorHunter() = default;

template <typename T>
bool DetectorHunter<T>::Init(ModelPackage* package) {
  if (initialized_ || package == nullptr) return false;
  DetectorHunterParam param;
  if (!package->ReadCustomModelFiles("parameters", parse_hunter_parameters, &param)) return false;
  const std::string problem = CheckHunterParam(param);
  if (!problem.empty()) {
    DZ_LOGE("detector configuration refused: %s", problem.c_str());
    return false;
  }
  float threshold = param.rpn_thres[2];
  std::unique_ptr<protector::CaffeModel> rpn(TakeNetwork(package, param.rpn_mod));
  if (!rpn || !Feedable(rpn, param.rpn_mod)) return false;
  std::unique_ptr<protector::CaffeModel> det;
  if (!param.single_stage) {
    det.reset(TakeNetwork(package, param.det_mod));
    if (!det || !Feedable(det, param.det_mod)) return false;
    threshold = param.det_thres[2];
  }
  std::unique_ptr<RefineStage> refine;
  std::unique_ptr<protector::CaffeModel> refine_net(TakeNetwork(package, "face_deploy_x48_bbox"));
  if (refine_net) {
    if (!Feedable(refine_net, "face_deploy_x48_bbox")) return false;
    refine = std::make_unique<RefineStage>();
    refine->net = std::move(refine_net);
    if (!package->ReadCustomModelFiles("stage2_parameters", parse_stage2_parameters, refine.get()) ||
        !package->ReadCustomModelFiles("stage2_mean_std", read_stage2_mean_std, refine.get()))
      return false;
    const std::string stage_problem = CheckRefineStage(*refine);
    if (!stage_problem.empty()) {
      DZ_LOGE("refinement configuration refused: %s", stage_problem.c_str());
      return false;
    }
    threshold = refine->min_score;
  }
  std::unique_ptr<protector::CaffeModel> filter;
  if (param.has_filter) {
    filter.reset(TakeNetwork(package, "filter"));
    if (!filter || !Feedable(filter, "filter")) return false;
    threshold = param.filter_thres[2];
  }
  param_ = std::move(param);
  rpn_net_ = std::move(rpn);
  det_net_ = std::move(det);
  refine_stage_ = std::move(refine);
  filter_net_ = std::move(filter);
  this->threshold = threshold;
  initialized_ = true;
  return true;
}

template <typename T>
void DetectorHunter<T>::ReleaseNets() {
  if (rpn_net_) rpn_net_->Release();
  if (det_net_) det_net_->Release();
  if (filter_net_) filter_net_->Release();
}

template <typename T>
int DetectorHunter<T>::Detect(const cv_image_t* image, T** out, int* count) {
  if (!initialized_) return -4;
  if (image == nullptr || image->data == nullptr || out == nullptr || count == nullptr) return -1;
  std::vector<DetectionBox> boxes;
  int code;
  try {
    code = DetectBoxes(image, &boxes);
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("detection failed: %s", e.what());
    code = e.code() < 0 ? e.code() : -4;
  } catch (const std::bad_alloc&) {
    DZ_LOGE("detection failed: out of memory");
    code = -3;
  } catch (const std::exception& e) {
    DZ_LOGE("detection failed: %s", e.what());
    code = -4;
  }
  if (code != 0) return code;
  T* results = boxes.empty() ? nullptr : new T[boxes.size()];
  for (size_t i = 0; i < boxes.size(); ++i) results[i] = ToDetectionResult(boxes[i]);
  *out = results;
  *count = static_cast<int>(boxes.size());
  return 0;
}

template <typename T>
int DetectorHunter<T>::DetectBoxes(const cv_image_t* image, std::vector<DetectionBox>* boxes) {
  DetectorHunterParam& p = param_;
  frame_width_ = image->width;
  frame_height_ = image->height;
  p.equalize_state = 0;
  const bool global_eq = p.equalize_hist && p.equalize_hist_global;
  // Without a resize, per-scale equalisation works on the model image itself:
  // a copy, never the caller's frame.
  const bool none_eq = p.resize_type == "none" && p.equalize_hist && !p.equalize_hist_global;
  ImagePtr copy(nullptr, cv_image_release);
  const cv_image_t* model = image;
  // A grey frame for a colour network: every channel of the converted frame
  // is the grey frame, so each scale resizes the grey frame and converts the
  // small result (the same pixels, without converting and holding the whole
  // frame). Equalisation, nearest resizing and the stages that crop the
  // converted frame (refinement, filter) keep the frame conversion.
  const bool grey_first = image->pixel_format == CV_PIX_FMT_GRAY8 &&
                          (p.input_format == CV_PIX_FMT_BGR888 ||
                           p.input_format == CV_PIX_FMT_RGB888) &&
                          !global_eq && !p.clahe && !none_eq && !p.equalize_hist &&
                          !p.is_resize_nearest && !refine_stage_ && !p.has_filter;
  if ((image->pixel_format != p.input_format && !grey_first) || global_eq || p.clahe || none_eq) {
    int code = Allocate(image->width, image->height, p.input_format, &copy);
    if (code == 0) code = cv_common_color_convert(image, copy.get());
    if (code != 0) return code;
    model = copy.get();
  }
  if (global_eq) {
    const int code = EqualizeIfDark(p, copy.get());
    if (code != 0) return code;
  }
  if (p.clahe) {
    const int code = ClaheIfDark(p, copy.get());
    if (code != 0) return code;
  }
  // With a stop score, a scale whose boxes all fall below it leaves them to
  // the pool and the next scale runs as well: a network shown an object too
  // large for it can still give a weak box on a part of it, which must not
  // keep the smaller scale, where it sees the object, from running.
  // With "mirror" the mirror view's boxes are pooled apart and only add the
  // objects the plain view missed: where both find one, the plain view's box
  // stays as it was (the two boxes of one face differ by a pixel or two, and
  // the face aligners were tuned on the plain one).
  std::vector<DetectionBox> pooled, mirror_pooled;
  const bool pooling = p.scale_stop_score > 0.f;
  if (restart_.exchange(false)) {
    next_strip_.clear();
    spread_calls_ = 0;
  }
  next_strip_.resize(p.scales.size(), 0);
  // Spread over calls, the scales take the mirror view every other round of
  // strips (a round: as many calls as the most strips a scale has), so that
  // the first round sees the plain view only, as without the mirror.
  int round = 1;
  for (const std::vector<int>& scale : p.scales) round = std::max(round, scale.size() > 3 ? scale[3] : 1);
  const bool spread_mirror = spread_scales_ && p.mirror && (spread_calls_ / static_cast<uint64_t>(round)) % 2 == 1;
  if (spread_scales_) ++spread_calls_;
  for (size_t i = 0; i < p.scales.size(); ++i) {
    const std::vector<int>& scale = p.scales[i];
    const int strips = scale.size() > 3 ? scale[3] : 1;
    int strip = -1;
    if (spread_scales_ && strips > 1) {
      strip = next_strip_[i] % strips;
      next_strip_[i] = (strip + 1) % strips;
    }
    int code = DetectScale(model, copy.get(), scale, strip, spread_mirror, boxes);
    if (code != 0) return code;
    std::vector<DetectionBox> mirrored;
    if (p.mirror && !spread_scales_) {
      code = DetectScale(model, copy.get(), scale, strip, true, &mirrored);
      if (code != 0) return code;
    }
    if (spread_mirror) boxes->swap(mirrored);
    if (!pooling) {
      if (!boxes->empty()) break;
      continue;
    }
    pooled.insert(pooled.end(), boxes->begin(), boxes->end());
    mirror_pooled.insert(mirror_pooled.end(), mirrored.begin(), mirrored.end());
    auto stops = [&](const DetectionBox& b) { return b.score >= p.scale_stop_score; };
    if (std::any_of(boxes->begin(), boxes->end(), stops) ||
        std::any_of(mirrored.begin(), mirrored.end(), stops))
      break;
  }
  if (pooling) {
    auto suppressed = [&](std::vector<DetectionBox>& all) {
      sortByScore(all);
      std::vector<int> kept;
      suppressBoxes(all.data(), static_cast<int>(all.size()), &kept, 0, p.rpn_nms);
      std::vector<DetectionBox> out;
      for (int k : kept) out.push_back(all[static_cast<size_t>(k)]);
      return out;
    };
    std::vector<DetectionBox> found = suppressed(pooled);
    for (const DetectionBox& m : suppressed(mirror_pooled)) {
      const bool seen = std::any_of(found.begin(), found.end(), [&](const DetectionBox& b) {
        return b.label == m.label && OverlapIoU(b, m) > p.rpn_nms;
      });
      if (!seen) found.push_back(m);
    }
    sortByScore(found);
    if (found.size() > static_cast<size_t>(std::max(p.rpn_aft_topk, 0)))
      found.resize(static_cast<size_t>(std::max(p.rpn_aft_topk, 0)));
    boxes->swap(found);
  }
  return 0;
}

template <typename T>
int DetectorHunter<T>::DetectScale(const cv_image_t* model, cv_image_t* own_model,
                                   const std::vector<int>& scale, int strip, bool mirrored,
                                   std::vector<DetectionBox>* boxes) {
  DetectorHunterParam& p = param_;
  const int W = model->width, H = model->height;
  ScalePlan plan = PlanScale(p.resize_type, W, H, scale[0], scale[1]);
  auto fix_side = [&](int side) {
    if (side == 0) side = 1;
    return Is420(p.input_format) ? side & ~1 : side;
  };
  plan.target_w = fix_side(plan.target_w);
  plan.target_h = fix_side(plan.target_h);
  const bool per_scale_eq = p.equalize_hist && !p.equalize_hist_global;
  const int margin = scale.size() > 2 ? scale[2] : 0;

  // A grey frame for a grey or colour network whose whole input is the
  // resized frame: the grey frame is resized and written straight into the
  // padded blob's plane or three planes (the values of its colour copy, made
  // and padded).
  const bool grey_planes =
      p.input_format == CV_PIX_FMT_BGR888 || p.input_format == CV_PIX_FMT_GRAY8;
  if (plan.resize && (plan.canvas_w == 0 || plan.stretch_canvas) &&
      model->pixel_format == CV_PIX_FMT_GRAY8 && grey_planes && !per_scale_eq &&
      !p.is_resize_nearest && p.input_tensor_type != 1 && !refine_stage_ && !p.has_filter &&
      margin == 0) {
    ImagePtr grey(nullptr, cv_image_release);
    int code = Allocate(plan.target_w, plan.target_h, CV_PIX_FMT_GRAY8, &grey);
    if (code == 0) code = cv_common_resize(model, grey.get(), CV_IMAGE_RESIZE_BILINEAR);
    if (code == 0 && mirrored) code = cv_common_flip(grey.get());
    if (code != 0) return code;
    cv_rect_t part{};
    if (strip >= 0) {
      part = StripOf(plan.target_w, plan.target_h, scale[3], strip);
      ImagePtr cut(nullptr, cv_image_release);
      code = CutStrip(grey.get(), part, &cut);
      if (code != 0) return code;
      grey = std::move(cut);
    }
    const int64_t d = p.size_divisor > 0 ? p.size_divisor : 1;
    const int rows = static_cast<int>((grey->height + d - 1) / d * d);
    const int cols = static_cast<int>((grey->width + d - 1) / d * d);
    const int planes = HunterBlobChannels(p.input_format);
    protector::ShadowBlob blob(1, planes, rows, cols, p.is_int8 ? sdk_cv::ELEM_U8 : sdk_cv::ELEM_F32,
                               protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
    const bool filled =
        p.is_int8 ? fillGreyPadded(p, grey.get(), planes, rows, cols,
                                   static_cast<uint8_t*>(blob.data())) != nullptr
                  : fillGreyPadded(p, grey.get(), planes, rows, cols,
                                   static_cast<float*>(blob.data())) != nullptr;
    if (!filled) return -4;
    return DecodeScale(model, blob, plan.r, plan.target_w, plan.target_h, boxes, 0, part, mirrored);
  }

  ImagePtr scaled_image(nullptr, cv_image_release);
  const cv_image_t* scaled = model;
  cv_image_t* writable = own_model;
  int code = 0;
  ImagePtr converted(nullptr, cv_image_release);
  if (!plan.resize && model->pixel_format != p.input_format) {
    // A grey frame kept for resizing, at its own size here.
    code = Allocate(W, H, p.input_format, &converted);
    if (code == 0) code = cv_common_color_convert(model, converted.get());
    if (code != 0) return code;
    scaled = model = writable = converted.get();
  }
  if (plan.resize) {
    auto resize = [&](const cv_image_t* src, cv_image_t* dst) {
      if (src->pixel_format != dst->pixel_format) {
        // The grey frame: resized as it is, then converted.
        ImagePtr grey(nullptr, cv_image_release);
        int status = Allocate(dst->width, dst->height, src->pixel_format, &grey);
        if (status == 0) status = cv_common_resize(src, grey.get(), CV_IMAGE_RESIZE_BILINEAR);
        return status == 0 ? cv_common_color_convert(grey.get(), dst) : status;
      }
      return p.is_resize_nearest ? ResizeNearest(src, dst)
                                 : cv_common_resize(src, dst, CV_IMAGE_RESIZE_BILINEAR);
    };
    if (plan.canvas_w != 0 && !plan.stretch_canvas) {
      // The scaled frame goes to the canvas's top-left corner, cut to the
      // canvas when a portrait frame would reach below it.
      ImagePtr target(nullptr, cv_image_release);
      code = Allocate(plan.canvas_w, plan.canvas_h, p.input_format, &scaled_image);
      if (code == 0) code = Allocate(plan.target_w, plan.target_h, p.input_format, &target);
      if (code == 0) code = resize(model, target.get());
      if (code != 0) return code;
      CopyIntoTopLeft(target.get(), scaled_image.get());
    } else {
      code = Allocate(plan.target_w, plan.target_h, p.input_format, &scaled_image);
      if (code == 0) code = resize(model, scaled_image.get());
      if (code != 0) return code;
    }
    scaled = writable = scaled_image.get();
  }
  if (per_scale_eq && writable != nullptr) {
    code = EqualizeIfDark(p, writable);
    if (code != 0) return code;
  }
  ImagePtr mirror_image(nullptr, cv_image_release);
  if (mirrored) {
    // The scaled frame is the detector's own unless no resize or conversion
    // made one: the caller's frame, or the model copy later scales read.
    if (scaled == model || scaled == own_model) {
      code = Allocate(scaled->width, scaled->height, scaled->pixel_format, &mirror_image);
      const cv_rect_t whole{0, 0, scaled->width, scaled->height};
      if (code == 0) code = cv_common_crop(scaled, &whole, mirror_image.get());
      if (code != 0) return code;
      scaled = writable = mirror_image.get();
    }
    code = cv_common_flip(writable);
    if (code != 0) return code;
  }

  const int sw = scaled->width, sh = scaled->height;
  cv_rect_t part{};
  ImagePtr cut(nullptr, cv_image_release);
  const cv_image_t* input = scaled;
  if (strip >= 0) {
    part = StripOf(sw, sh, scale[3], strip);
    code = CutStrip(scaled, part, &cut);
    if (code != 0) return code;
    input = cut.get();
  }
  const int channels = HunterBlobChannels(p.input_format);
  protector::ShadowBlob blob(1, channels, input->height, input->width,
                             p.is_int8 ? sdk_cv::ELEM_U8 : sdk_cv::ELEM_F32,
                             protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  const bool filled = p.is_int8
                          ? fillBlob(p, input, static_cast<uint8_t*>(blob.data())) != nullptr
                          : fillBlob(p, input, static_cast<float*>(blob.data())) != nullptr;
  if (!filled) return -4;
  if (margin > 0) blob = PadAround(blob, margin);
  if (p.size_divisor > 0) blob = PadToDivisor(blob, p.size_divisor);
  // On a "fill_bnd" canvas the scaled frame lies in the top-left corner at its
  // target size (cut where it reaches past the canvas): its boxes map back
  // to the frame through that size, not as if the canvas were the whole frame.
  const bool placed = plan.resize && plan.canvas_w != 0 && !plan.stretch_canvas;
  return DecodeScale(model, blob, plan.r, placed ? plan.target_w : sw, placed ? plan.target_h : sh, boxes,
                     margin, part, mirrored);
}

template <typename T>
int DetectorHunter<T>::DecodeScale(const cv_image_t* model, const protector::ShadowBlob& blob,
                                   float r, int sw, int sh, std::vector<DetectionBox>* boxes,
                                   int margin, cv_rect_t part, bool mirrored) {
  DetectorHunterParam& p = param_;
  const int W = model->width, H = model->height;
  int code = 0;
  const std::vector<protector::ShadowBlob> outputs = rpn_net_->Run({blob}, nullptr, nullptr, false);

  const DecodeSizes sizes{W, H, sw, sh, margin, part.left, part.top, mirrored};
  if (!p.pod_name.empty()) {
    if (p.pod_name == "faster_rcnn" && det_net_) {
      const std::vector<DetectionBox> proposals = decodeFasterRcnnProposals(p, outputs, sw, sh);
      *boxes = decodeFasterRcnnDetections(p, *rpn_net_, *det_net_, proposals, r, W, H);
    } else {
      boxes->clear();
    }
    return 0;
  }
  if (p.group_count == 1) {
    *boxes = DecodeSingleGroup(p, outputs, sizes);
  } else if (p.all_in_one) {
    *boxes = DecodeAllInOne(p, *rpn_net_, sizes);
  } else {
    *boxes = DecodeMultiGroup(p, *rpn_net_, sizes);
  }
  if (!p.single_stage && det_net_ && !boxes->empty())
    *boxes = DetectionStage(p, *rpn_net_, *det_net_, *boxes, r, frame_width_, frame_height_);
  if (refine_stage_) {
    std::vector<DetectionBox> refined;
    code = RefineStageRun(*refine_stage_, *boxes, model, frame_width_, frame_height_, &refined);
    if (code != 0) return code;
    boxes->swap(refined);
  }
  if (p.has_filter) {
    FilterContext ctx{&p, filter_net_.get()};
    *boxes = filterDetections(ctx, *boxes, model);
  }
  return 0;
}

template class DetectorHunter<cv_detection_result_t>;

}  // namespace detection
}  // namespace vizov
