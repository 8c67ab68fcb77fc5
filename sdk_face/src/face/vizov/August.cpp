/*
 * Predicts where each cached box has moved between the frame held in the image cache and the frame
 * handed to Track. Init picks one of two modes by landmark count and loads its networks. Each
 * round needs update_image_cache and filled boxes first; Track then cuts crops with CropInto, runs
 * the networks and scales their outputs back to pixels. Track leaves the image cache alone, so the
 * caller stores the new frame afterwards. In old mode the caller also supplies the new boxes,
 * while cascade mode maintains boxes, flags and template features itself. Failures inside a run
 * end as score-0 copies of the cached boxes.
 */
#include "August.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "ImageResize.h"
#include "dz/saturate.h"
#include "face_model_common.h"
#include "imgproc/cv_common_exception.h"
#include "json_params.h"
#include "json_read.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {
namespace august {

namespace {

// These defaults stand when the parameters cannot be read. landmarks_num 0 then selects old mode,
// unlike a parsed document without that key, which gets 21 and so cascade mode.
struct Settings {
  float score_threshold = 0.1f;
  int landmarks_num = 0;
  float roi_scale = 1.25f;
};

bool ReadSettings(const char*, std::istream& in, void* user) {
  const nlohmann::json doc = protector::ParseJsonDocument(in);
  // Returning before the first assignment keeps the defaults whole when the text does not parse.
  if (doc.is_discarded()) return false;
  auto* s = static_cast<Settings*>(user);
  using hunter_json::Member;
  using hunter_json::Present;
  s->score_threshold = Present(doc, "score_threshold") ? hunter_json::Float(Member(doc, "score_threshold")) : 0.1f;
  s->landmarks_num = Present(doc, "landmarks_num") ? hunter_json::Int(Member(doc, "landmarks_num")) : 21;
  s->roi_scale = Present(doc, "cascade_roi_scale") ? hunter_json::Float(Member(doc, "cascade_roi_scale")) : 1.25f;
  return true;
}

// Clears the lowest bit, which rounds down to an even number: 175 becomes 174 and -3 becomes -4.
int64_t Even(int64_t v) { return v & ~static_cast<int64_t>(1); }
// The result is widened to 64 bits so that later products of widths, heights and pixel sizes are
// not computed in int.
int64_t Trunc(double v) { return dz::saturate_f64_to_i32(v); }

// Describes a packed image over the caller's buffer and owns nothing; the buffer must outlive the
// record. Every format other than GRAY8 is given three bytes per pixel.
cv_image_t Record(uint8_t* data, int w, int h, int format) {
  cv_image_t r{};
  r.data = data;
  r.pixel_format = format;
  r.width = w;
  r.height = h;
  r.stride = format == CV_PIX_FMT_GRAY8 ? w : 3 * w;
  r.device = CV_DEVICE_CPU;
  r.number = 1;
  return r;
}

// The rows of an output: n rows of at least `min_per` floats. Null when it
// holds fewer.
const float* Rows(const protector::ShadowBlob& b, int64_t n, int64_t min_per, int64_t* per) {
  // The row length is the product of the last three dimensions, with negative ones counted as 0.
  // It may exceed `min_per`, so callers must step by `*per`: a 2 x 8 x 1 x 1 output passes a
  // minimum of 6 and its second row starts at float 8. The returned pointer borrows from the blob,
  // so the output vector must stay alive while rows are read.
  const int64_t p = static_cast<int64_t>(std::max(b.shape_[1], 0)) * std::max(b.shape_[2], 0) *
                    std::max(b.shape_[3], 0);
  if (b.elem_type_ != sdk_cv::ELEM_F32 || b.data() == nullptr || b.shape_[0] != n || p < min_per ||
      static_cast<int64_t>(b.count_) < n * p)
    return nullptr;
  *per = p;
  return static_cast<const float*>(b.data());
}

// The run's blob called `name`, else its first output.
const protector::ShadowBlob* Named(const std::vector<protector::ShadowBlob>& outputs,
                                   const char* name) {
  for (const auto& b : outputs)
    if (b.name_ == name) return &b;
  // The pointer refers into `outputs` and is valid as long as that vector is; null means the run
  // gave nothing.
  return outputs.empty() ? nullptr : &outputs[0];
}

// An empty vector is the failure signal. Just the network library's own exception type is turned
// into it here; other exceptions travel on to the handlers in Track.
std::vector<protector::ShadowBlob> RunNet(protector::CaffeModel& net,
                                          const std::vector<protector::ShadowBlob>& inputs) {
  try {
    return net.Run(inputs, nullptr, nullptr, true);
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("August: the network run failed: %s", e.what());
    return {};
  }
}

// The NCHW layout matches the way CropInto fills a slot: one whole plane after another, box after
// box.
protector::ShadowBlob View(float* data, int n, int c, int h, int w) {
  return protector::ShadowBlob(data, n, c, h, w, sdk_cv::ELEM_F32,
                               protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                               sdk_cv::LAYOUT_NCHW);
}

// n * per floats, zero-filled; std::bad_alloc past what a size can hold.
std::vector<float> Floats(int64_t n, int64_t per) {
  // Dividing instead of multiplying tests the limit without overflowing. Crops of 3 x 48 x 48 =
  // 6912 floats, for example, allow up to 310689 boxes. The exception is caught in Track and
  // becomes score-0 predictions.
  if (n < 0 || per < 0 || (per != 0 && n > INT32_MAX / per)) throw std::bad_alloc();
  return std::vector<float>(static_cast<size_t>(n * per), 0.f);
}

}  // namespace

August::August() = default;
August::~August() = default;

bool August::BlobShape(protector::CaffeModel& net, const char* name, Shape* shape) {
  try {
    // Dimension 0 is left out because it is the batch size, which follows the number of boxes in
    // each run.
    const protector::ShadowBlob b = net.GetBlobByName(name, true);
    *shape = {b.shape_[1], b.shape_[2], b.shape_[3]};
  } catch (const CV_Common_DEV_Exception&) {
    return false;
  }
  // The limit of INT32_MAX / 4 values keeps one box's float data below 2^31 bytes.
  return shape->c >= 1 && shape->h >= 1 && shape->w >= 1 &&
         static_cast<int64_t>(shape->c) * shape->h * shape->w <= INT32_MAX / 4;
}

bool August::Init(ModelPackage* package) {
  if (inited_) {
    std::fputs("already inited\n", stderr);
    return false;
  }
  Settings s;
  if (package == nullptr || !package->ReadCustomModelFiles("parameters", ReadSettings, &s))
    std::fputs("load parametres failed ", stderr);
  const char* failure = nullptr;
  Shape shape;
  // The landmark count chooses the mode: 0 is the single network, above 0 the cascade. The scale
  // is checked just for the cascade, since old mode does not use it.
  if (s.landmarks_num < 0) {
    failure = "August: \"landmarks_num\" below 0";
  } else if (s.landmarks_num != 0 && (!(s.roi_scale > 0.f) || !std::isfinite(s.roi_scale))) {
    // The cascade spreads its points over the box times this scale: 0 puts
    // them all on its centre, below 0 mirrors them.
    failure = "August: \"cascade_roi_scale\" not above 0 and finite";
  } else if (s.landmarks_num != 0) {
    // part2 is requested after part1 has loaded. Inputs with one or three channels are accepted,
    // the two forms CropInto can write; `shape` is tested for "target" before the "output" query
    // overwrites it.
    part1_ = TakeNetwork(package, "part1");
    part2_ = part1_ ? TakeNetwork(package, "part2") : nullptr;
    if (!part1_) failure = "August: Load new_net1 failed";
    else if (!part2_) failure = "August: Load new_net2 failed";
    else if (!BlobShape(*part1_, "target", &shape) || shape.c > 3 || shape.c == 2 ||
             !BlobShape(*part1_, "output", &shape))
      failure = "August: network input or feature dims below 1";
  } else {
    old_net_ = TakeNetwork(package, network_name_);
    if (!old_net_) failure = "August : Load old_net failed ";
    else if (!BlobShape(*old_net_, "data_a", &shape) || shape.c > 3 || shape.c == 2)
      failure = "August: network input dims below 1";
  }
  // A failed Init drops whatever network did load and leaves `inited_` false, so Init can be
  // called again. The image cache goes too, as it can be filled before Init.
  if (failure != nullptr) {
    std::fprintf(stderr, "%s\n", failure);
    old_net_.reset();
    part1_.reset();
    part2_.reset();
    cache_pixels_.clear();
    image_cache_ = FrameView{};
    return false;
  }
  // The settings reach the members after every check has passed, so a failed call does not change
  // the mode.
  score_threshold_ = s.score_threshold;
  landmarks_num_ = s.landmarks_num;
  roi_scale_ = s.roi_scale;
  cascade_ = landmarks_num_ != 0;
  inited_ = true;
  return true;
}

bool August::update_image_cache(const cv_image_t* frame) {
  if (frame == nullptr || frame->data == nullptr ||
      (frame->pixel_format != CV_PIX_FMT_GRAY8 && frame->pixel_format != CV_PIX_FMT_BGR888) ||
      frame->width < 1 || frame->height < 1) {
    DZ_LOGE("August: the image cache takes GRAY8 or BGR888 frames");
    return false;
  }
  // The first cached frame fixes the pixel format until Reset; the frame size may change from call
  // to call.
  if (image_cache_.data != nullptr && image_cache_.format != frame->pixel_format) {
    DZ_LOGE("August: !img_cache || img_cache->pixel_format == img->pixel_format");
    return false;
  }
  const int bpp = frame->pixel_format == CV_PIX_FMT_GRAY8 ? 1 : 3;
  const int64_t row = static_cast<int64_t>(frame->width) * bpp;
  // A stride of 0 means packed rows. A BGR888 frame 641 pixels wide has 1923 bytes per row, and a
  // stride of 1924 leaves one padding byte that the copy below drops.
  const int64_t step = frame->stride == 0 ? row : std::llabs(static_cast<int64_t>(frame->stride));
  if (step < row || row * frame->height > INT32_MAX) {
    DZ_LOGE("August: frame rows shorter than its width or over 2^31 - 1 bytes");
    return false;
  }
  cache_pixels_.resize(static_cast<size_t>(row * frame->height));
  for (int r = 0; r < frame->height; ++r)
    std::memcpy(cache_pixels_.data() + static_cast<size_t>(row) * static_cast<size_t>(r),
                frame->data + static_cast<size_t>(step) * static_cast<size_t>(r), static_cast<size_t>(row));
  // The view points into `cache_pixels_`, so it has to be set again after each resize, which may
  // move the buffer.
  image_cache_ = {cache_pixels_.data(), frame->width, frame->height, frame->pixel_format,
                  static_cast<size_t>(row)};
  return true;
}

void August::set_box_cache(const std::vector<august_box>& boxes, bool force) {
  // In cascade mode the first boxes have to come in with `force`, since nothing else fills an
  // empty cache. Later unforced calls leave the flags and boxes that Track maintains.
  if (cascade_ && !force) return;
  boxes_.clear();
  // Flag 0 makes the next cascade run build a template for the box, even if `features_` still
  // holds an entry for that position.
  for (const august_box& b : boxes) boxes_.push_back({b, 0});
}

// Old feature entries do no harm here: boxes set later start with flag 0, and their entries are
// overwritten before they are read. Clearing the view also lifts the format restriction of
// update_image_cache.
void August::Reset() {
  cache_pixels_.clear();
  image_cache_ = FrameView{};
  boxes_.clear();
}

// Keeps one record per cached box in cache order, so the caller can still pair results with boxes
// after a failed run.
std::vector<august_box> August::ScoreZero() const {
  std::vector<august_box> out;
  for (const CachedBox& c : boxes_) {
    august_box b = c.box;
    b.score = 0.f;
    b.label = 0;
    b.reserved = -1;
    out.push_back(b);
  }
  return out;
}

void August::CropInto(const FrameView& frame, const august_box& box, const Shape& input,
                      float* slot) const {
  // The window has twice the box's size and shares its centre. For a box from 100 to 150, iw is
  // 50, half_x is 25, and the window runs from 75 to 175 with a canvas 100 pixels wide.
  const double Q = crop_multiple_;
  const float w = box.right - box.left, h = box.bottom - box.top;
  const int64_t iw = Trunc(w), ih = Trunc(h);
  const int64_t half_x = iw * (crop_multiple_ - 1) / 2, half_y = ih * (crop_multiple_ - 1) / 2;
  const double x0 = static_cast<double>(box.left) - static_cast<double>(half_x);
  const double y0 = static_cast<double>(box.top) - static_cast<double>(half_y);
  const double x1 = std::floor(x0 + Q * static_cast<double>(iw));
  const double y1 = std::floor(y0 + Q * static_cast<double>(ih));
  const int64_t cw = Trunc(std::floor(Q * w)), ch = Trunc(std::floor(Q * h));
  const int bpp = frame.bytes_per_pixel();
  // Checked by division before the canvas is allocated, so the byte count below cannot overflow.
  if (cw > 0 && ch > 0 && cw > INT32_MAX / bpp / ch)
    throw std::runtime_error("a crop window over 2^31 - 1 bytes");
  // A box without area crops nothing: a zero canvas of one pixel.
  const bool empty = cw < 1 || ch < 1;
  // The canvas starts black, and whatever part of the window lies outside the frame stays so. A
  // box without area still fills its slot, with black less the mean: -117 per value for one grey
  // plane in old mode.
  std::vector<uint8_t> canvas(empty ? static_cast<size_t>(bpp) : static_cast<size_t>(cw * ch * bpp), 0);
  // The part of the window inside the frame, bounds made even, pasted where
  // the window's origin lies in the canvas.
  const int64_t cs = Even(Trunc(std::max(x0, 0.0)));
  // The end bounds are exclusive and no larger than the last column or row index, which keeps the
  // reads inside the frame.
  const int64_t ce = Even(Trunc(std::min(x1, static_cast<double>(frame.width - 1))));
  const int64_t rs = Even(Trunc(std::max(y0, 0.0)));
  const int64_t re = Even(Trunc(std::min(y1, static_cast<double>(frame.height - 1))));
  const double cx = (static_cast<double>(box.left) + box.right) / 2;
  const double cy = (static_cast<double>(box.top) + box.bottom) / 2;
  // The shift is above 0 when the window starts left of or above the frame. For a box from 10 to
  // 60 the window starts at -15; dx is 50 - 35 = 15, made even to 14, so frame column 0 lands in
  // canvas column 14.
  const int64_t dx = Trunc(std::floor(std::max(Q * w / 2 - cx, 0.0)));
  const int64_t dy = Trunc(std::floor(std::max(Q * h / 2 - cy, 0.0)));
  // Offsets are rounded as pixels: a BGR888 byte offset rounded to even
  // would start mid-pixel and rotate the channels of every pasted pixel.
  const int64_t src_off = cs * bpp, len = (ce - cs) * bpp, dst_off = Even(dx) * bpp;
  // Even rounding can make the source span and the space left in the canvas differ, so the smaller
  // one is copied. In the example above that is min(84, 100 - 14) = 84 pixels.
  const int64_t room = cw * bpp - dst_off;
  const int64_t n = std::min(len, room);
  if (n > 0 && !empty)
    for (int64_t r = rs; r < re; ++r) {
      const int64_t dr = dy + (r - rs);
      if (dr >= ch) break;
      std::memcpy(canvas.data() + dr * cw * bpp + dst_off,
                  frame.data + static_cast<size_t>(r) * frame.step + static_cast<size_t>(src_off),
                  static_cast<size_t>(n));
    }

  const int W = input.w, H = input.h;
  std::vector<uint8_t> resized(static_cast<size_t>(W) * static_cast<size_t>(H) * static_cast<size_t>(bpp));
  const int canvas_w = empty ? 1 : static_cast<int>(cw), canvas_h = empty ? 1 : static_cast<int>(ch);
  imgbase::resizeInterleaved(canvas.data(), canvas_w, canvas_h,
                             static_cast<size_t>(canvas_w) * static_cast<size_t>(bpp), resized.data(), W, H,
                             static_cast<size_t>(W) * static_cast<size_t>(bpp), bpp, false);
  const size_t plane = static_cast<size_t>(W) * static_cast<size_t>(H);
  if (input.c == 3) {
    std::vector<uint8_t> bgr;
    const uint8_t* p = resized.data();
    // A grey frame is expanded to three channels first, so the loop below can read three bytes per
    // pixel in either case.
    if (bpp == 1) {
      bgr.resize(plane * 3);
      const cv_image_t s = Record(resized.data(), W, H, CV_PIX_FMT_GRAY8);
      cv_image_t d = Record(bgr.data(), W, H, CV_PIX_FMT_BGR888);
      if (cv_common_color_convert(&s, &d) != 0) throw std::runtime_error("colour conversion failed");
      p = bgr.data();
    }
    // Turns interleaved pixels into separate B, G and R planes. The means are indexed in that same
    // order, so a blue value of 0 is stored as -104.
    for (size_t i = 0; i < plane; ++i)
      for (size_t k = 0; k < 3; ++k)
        slot[k * plane + i] = static_cast<float>(p[3 * i + k] - channel_means_[k]);
    return;
  }
  std::vector<uint8_t> grey;
  uint8_t* g = resized.data();
  if (bpp == 3) {
    grey.resize(plane);
    const cv_image_t s = Record(resized.data(), W, H, CV_PIX_FMT_BGR888);
    cv_image_t d = Record(grey.data(), W, H, CV_PIX_FMT_GRAY8);
    if (cv_common_color_convert(&s, &d) != 0) throw std::runtime_error("colour conversion failed");
    g = grey.data();
  }
  int mean = 117;
  if (cascade_) {
    mean = 115;
    double sum = 0.0;
    // Sums the central half of the rows and columns, a quarter of the area, hence the factor 4
    // below. At 48 x 48 that is 24 x 24 = 576 pixels, and 576 * 4 = 2304 is the full pixel count.
    for (int r = H / 4; r < (3 * H) / 4; ++r)
      for (int c = W / 4; c < (3 * W) / 4; ++c) sum += g[static_cast<size_t>(r) * W + c];
    // Crops whose centre averages below 90 are equalised in place: both records share `g`, so the
    // final loop reads the new values. This applies to cascade mode with one input plane.
    if (sum * 4 / (static_cast<double>(W) * H) < 90.0) {
      const cv_image_t s = Record(g, W, H, CV_PIX_FMT_GRAY8);
      cv_image_t d = s;
      if (cv_common_histogram_equalization(&s, &d) != 0)
        throw std::runtime_error("histogram equalisation failed");
    }
  }
  for (size_t i = 0; i < plane; ++i) slot[i] = static_cast<float>(g[i] - mean);
}

std::vector<august_box> August::Track(const cv_image_t* frame,
                                      std::vector<std::vector<float>>* landmarks) {
  if (landmarks != nullptr) landmarks->clear();
  if (boxes_.empty()) return {};
  std::vector<august_box> out;
  // The same box is cropped from both frames in pixel coordinates, so they must agree in size and
  // format.
  const bool usable = inited_ && frame != nullptr && frame->data != nullptr &&
                      image_cache_.data != nullptr && frame->width == image_cache_.width &&
                      frame->height == image_cache_.height &&
                      frame->pixel_format == image_cache_.format;
  if (!usable) {
    DZ_LOGE(
        "August: !img_cache || img_cache->width == imgin->width && img_cache->height == "
        "imgin->height && img_cache->pixel_format == imgin->pixel_format");
  } else {
    const int bpp = image_cache_.bytes_per_pixel();
    const int64_t row = static_cast<int64_t>(frame->width) * bpp;
    const int64_t step = frame->stride == 0 ? row : std::llabs(static_cast<int64_t>(frame->stride));
    if (step >= row) {
      const FrameView current{frame->data, frame->width, frame->height, frame->pixel_format,
                              static_cast<size_t>(step)};
      // Exceptions from cropping, allocation and conversion end here. std::bad_alloc derives from
      // std::exception, so its handler has to come first.
      try {
        out = cascade_ ? TrackCascade(current, landmarks) : TrackOld(current);
      } catch (const std::bad_alloc&) {
        DZ_LOGE("August: no memory for the crops");
        out.clear();
      } catch (const std::exception& e) {
        DZ_LOGE("August: %s", e.what());
        out.clear();
      }
    }
  }
  // Catches each way of getting no predictions, including an unusable frame and a too small
  // stride.
  if (out.empty()) {
    out = ScoreZero();
    // assign replaces any landmark lists a broken-off cascade run had already added, so the list
    // count matches the box count again.
    if (landmarks != nullptr && cascade_)
      landmarks->assign(boxes_.size(), std::vector<float>(2 * static_cast<size_t>(landmarks_num_), 0.f));
  }
  return out;
}

namespace {

// The coarse box of a cached box from output values q0..q3, in tenths of
// the search region (the box doubled about its centre), clamped to the frame.
august_box Coarse(const august_box& b, const float* q, int fw, int fh) {
  // The search region starts at cx - w and is 2w wide. For a box from 100 to 200, q[0] = 2.5 gives
  // 150 - 100 + 200 * 0.25 = 100 and q[2] = 7.5 gives 200, which is the box unmoved.
  const float w = b.right - b.left, h = b.bottom - b.top;
  const float cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
  august_box c;
  c.left = std::max(cx - w + 2 * w * q[0] / 10, 0.f);
  c.top = std::max(cy - h + 2 * h * q[1] / 10, 0.f);
  c.right = std::min(cx - w + 2 * w * q[2] / 10, static_cast<float>(fw));
  c.bottom = std::min(cy - h + 2 * h * q[3] / 10, static_cast<float>(fh));
  c.score = q[5];
  c.label = 0;
  c.reserved = -1;
  return c;
}

}  // namespace

std::vector<august_box> August::TrackOld(const FrameView& frame) {
  Shape in;
  if (!BlobShape(*old_net_, "data_a", &in) || in.c == 2 || in.c > 3) return {};
  const int64_t n = static_cast<int64_t>(boxes_.size());
  const int64_t per = static_cast<int64_t>(in.c) * in.h * in.w;
  std::vector<float> previous = Floats(n, per), current = Floats(n, per);
  // Both crops use the same cached box, so the face's displacement shows up as a difference
  // between them. Row i of both inputs belongs to box i.
  for (size_t i = 0; i < boxes_.size(); ++i) {
    CropInto(image_cache_, boxes_[i].box, in, previous.data() + static_cast<int64_t>(i) * per);
    CropInto(frame, boxes_[i].box, in, current.data() + static_cast<int64_t>(i) * per);
  }
  const int nb = static_cast<int>(n);
  const std::vector<protector::ShadowBlob> outputs =
      RunNet(*old_net_, {View(previous.data(), nb, in.c, in.h, in.w),
                         View(current.data(), nb, in.c, in.h, in.w)});
  int64_t stride = 0;
  // Six values are required because Coarse reads up to q[5], the score.
  const float* q = outputs.empty() ? nullptr : Rows(outputs[0], n, 6, &stride);
  if (q == nullptr) {
    DZ_LOGE("August: the network output holds fewer than 6 values per box");
    return {};
  }
  std::vector<august_box> out;
  for (size_t i = 0; i < boxes_.size(); ++i)
    out.push_back(Coarse(boxes_[i].box, q + static_cast<int64_t>(i) * stride, frame.width, frame.height));
  return out;
}

std::vector<august_box> August::TrackCascade(const FrameView& frame,
                                             std::vector<std::vector<float>>* landmarks) {
  Shape in, feature;
  if (!BlobShape(*part1_, "target", &in) || in.c == 2 || in.c > 3 ||
      !BlobShape(*part1_, "output", &feature))
    return {};
  const int64_t n = static_cast<int64_t>(boxes_.size());
  const int64_t per = static_cast<int64_t>(in.c) * in.h * in.w;
  const int64_t F = static_cast<int64_t>(feature.c) * feature.h * feature.w;
  // Collects the positions of boxes that need a template. With flags 1, 0, 1, 0 it holds 1 and 3,
  // and just those two crops go through part1.
  std::vector<size_t> fresh;
  for (size_t i = 0; i < boxes_.size(); ++i)
    if (boxes_[i].tracked == 0) fresh.push_back(i);
  std::vector<float> templates = Floats(static_cast<int64_t>(fresh.size()), per);
  std::vector<float> features = Floats(n, F), crops = Floats(n, per), indices = Floats(n, 1);
  size_t next = 0;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    // `next` advances in the same order in which `fresh` was filled, so template row j belongs to
    // box fresh[j].
    if (boxes_[i].tracked == 0) {
      CropInto(image_cache_, boxes_[i].box, in, templates.data() + static_cast<int64_t>(next++) * per);
    } else {
      const auto kept = features_.find(static_cast<unsigned>(i));
      // Kept features are used if their length still equals the network's feature size; otherwise
      // the row stays zero.
      if (kept != features_.end() && static_cast<int64_t>(kept->second.size()) == F)
        std::copy(kept->second.begin(), kept->second.end(), features.begin() + static_cast<int64_t>(i) * F);
    }
    CropInto(frame, boxes_[i].box, in, crops.data() + static_cast<int64_t>(i) * per);
    indices[i] = static_cast<float>(i);
  }
  if (!fresh.empty()) {
    const int64_t m = static_cast<int64_t>(fresh.size());
    const std::vector<protector::ShadowBlob> made =
        RunNet(*part1_, {View(templates.data(), static_cast<int>(m), in.c, in.h, in.w)});
    const protector::ShadowBlob* blob = Named(made, "output");
    int64_t stride = 0;
    const float* rows = blob == nullptr ? nullptr : Rows(*blob, m, F, &stride);
    if (rows == nullptr) {
      DZ_LOGE("August: the template network gave fewer than F values per new box");
      return {};
    }
    // Spreads the dense part1 rows back to box positions, rows 0 and 1 going to boxes 1 and 3 in
    // the example above. The copy in `features_` serves later frames; its key is the box's
    // position, so boxes must not be reordered while their flags are 1.
    for (size_t j = 0; j < fresh.size(); ++j) {
      const float* row = rows + static_cast<int64_t>(j) * stride;
      std::copy(row, row + F, features.begin() + static_cast<int64_t>(fresh[j]) * F);
      features_[static_cast<unsigned>(fresh[j])].assign(row, row + F);
    }
  }
  const int nb = static_cast<int>(n);
  const std::vector<protector::ShadowBlob> result =
      RunNet(*part2_, {View(features.data(), nb, feature.c, feature.h, feature.w),
                       View(crops.data(), nb, in.c, in.h, in.w), View(indices.data(), nb, 1, 1, 1)});
  const protector::ShadowBlob* blob = Named(result, "output");
  const int64_t L = landmarks_num_;
  int64_t stride = 0;
  // A row holds the coarse box in 0 to 3, the score in 5, the refined box in 6 to 9 and the x, y
  // pairs from 10 on. With 21 landmarks that makes at least 52 values. Until this check passes no
  // box or flag has changed, so new boxes get their template again next time.
  const float* rows = blob == nullptr ? nullptr : Rows(*blob, n, 10 + 2 * L, &stride);
  if (rows == nullptr) {
    DZ_LOGE("August: the tracking network gave fewer than 10 + 2 landmarks_num values per box");
    return {};
  }
  std::vector<august_box> out;
  const float s = roi_scale_;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const float* q = rows + static_cast<int64_t>(i) * stride;
    const august_box c = Coarse(boxes_[i].box, q, frame.width, frame.height);
    // Refined values are fractions of the coarse box enlarged by the scale. For a coarse box from
    // 100 to 200 and 1.25, hx is 62.5 and the region starts at 87.5; q[6] = 0.1 gives 87.5 + 12.5
    // = 100.
    const float hx = s * (c.right - c.left) / 2, hy = s * (c.bottom - c.top) / 2;
    const float mx = (c.left + c.right) / 2, my = (c.top + c.bottom) / 2;
    std::vector<float> points(static_cast<size_t>(2 * L));
    // Landmarks are not clamped to the frame, unlike the box edges below, so points may lie
    // outside the image.
    for (int64_t k = 0; k < L; ++k) {
      points[static_cast<size_t>(2 * k)] = mx - hx + 2 * hx * q[10 + 2 * k];
      points[static_cast<size_t>(2 * k + 1)] = my - hy + 2 * hy * q[11 + 2 * k];
    }
    if (landmarks != nullptr) landmarks->push_back(std::move(points));
    august_box p;
    p.left = std::max(mx - hx + 2 * hx * q[6], 0.f);
    p.top = std::max(my - hy + 2 * hy * q[7], 0.f);
    p.right = std::min(mx - hx + 2 * hx * q[8], static_cast<float>(frame.width));
    p.bottom = std::min(my - hy + 2 * hy * q[9], static_cast<float>(frame.height));
    p.score = q[5];
    p.label = 0;
    p.reserved = -1;
    out.push_back(p);
    // The template stays while the prediction overlaps its box by at least
    // one half (pixel-inclusive intersection over union).
    august_box& b = boxes_[i].box;
    // Each factor is cut off at 0 separately; otherwise two negative extents of disjoint boxes
    // would multiply to a positive area.
    const double I = std::max(std::min<double>(b.right, p.right) - std::max<double>(b.left, p.left) + 1, 0.0) *
                     std::max(std::min<double>(b.bottom, p.bottom) - std::max<double>(b.top, p.top) + 1, 0.0);
    const double U = (static_cast<double>(b.right) - b.left + 1) * (static_cast<double>(b.bottom) - b.top + 1) +
                     (static_cast<double>(p.right) - p.left + 1) * (static_cast<double>(p.bottom) - p.top + 1) - I;
    // For a 100 x 100 box shifted sideways by 33 pixels, 6700 / 13300 is about 0.504 and the
    // template stays; at 34 pixels 6600 / 13400 is about 0.493 and it is replaced.
    if (I / U < 0.5) {
      // The next Track cuts the new template at this position from the image cache, so the cache
      // must by then hold the frame this prediction was made on.
      b = p;
      boxes_[i].tracked = 0;
    } else {
      // The cached box stays where it was although the returned prediction has moved, so the next
      // search window still fits the stored template.
      boxes_[i].tracked = 1;
    }
  }
  return out;
}

}  // namespace august
}  // namespace vizov
