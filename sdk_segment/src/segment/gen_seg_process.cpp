// One frame through the engine: crops around the regions, network input,
// network run, per-crop clean-up, the next tracked region and the output maps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "segment/fill_input.h"
#include "segment/gen_seg.h"

namespace {

using protector::ShadowBlob;

// Turns one video frame into score maps, with GenSeg::Process driving the numbered steps in order.
// ComputeCropBoxes picks aligned regions from the tracked rectangle or the caller's boxes, then
// Convert and FillInput turn the crops into one network batch. The network's scores are cut back
// to each crop's real extent, cleaned up and resampled into the frame's map. Members such as m_roi
// and the recorded input size carry state between calls, so frames of one stream must arrive in
// order. Images are held by ImagePtr, while the plain pointer vectors only borrow them.
struct ImageDeleter {
  void operator()(cv_image_t* image) const { cv_image_release(image); }
};
using ImagePtr = std::unique_ptr<cv_image_t, ImageDeleter>;

// Both size checks use >=, so a buffer must stay below 2 GiB. The products they test are computed
// in 64 bits, as an int would overflow before the comparison.
constexpr int64_t kMaxBytes = int64_t{1} << 31;

// The failure result of Process: null data and a shape of all zeros. Callers have to test for it,
// since no error code is returned.
ShadowBlob EmptyBlob() {
  return ShadowBlob(nullptr, {0, 0, 0, 0}, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY,
                    sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
}

ImagePtr Allocate(int w, int h, int format) {
  cv_image_t* out = nullptr;
  if (cv_image_allocate(w, h, format, &out) != 0) return nullptr;
  return ImagePtr(out);
}

// Ties go away from zero, so 2.5 gives 3 and -2.5 gives -3; the saturating conversion handles
// values an int cannot hold.
int RoundAway(double v) { return dz::saturate_f64_to_i32(std::round(v)); }

// kNone means FillInput can read the frame's own format. kNv21 doesn't produce colours in BGR: it
// stores Y, U, V triplets in an image labelled BGR888, so later steps handle them as three plain
// channels.
enum class ColourPath { kNone, kGray, kBgr, kNv21 };

bool IsYuv(int f) {
  return f == CV_PIX_FMT_YUV420P || f == CV_PIX_FMT_NV12 || f == CV_PIX_FMT_NV21;
}

// Converts a whole image along the colour path; null on failure.
ImagePtr Convert(const cv_image_t* src, ColourPath path) {
  if (path == ColourPath::kNv21) {
    // NV21 holds one chroma pair for each 2x2 block of pixels, so odd sizes are refused. The late
    // conversion in Process rounds its sizes up to even for this reason.
    if (src->width % 2 != 0 || src->height % 2 != 0) return nullptr;
    ImagePtr out = Allocate(src->width, src->height, CV_PIX_FMT_BGR888);
    if (out == nullptr) return nullptr;
    // A stride of zero or less stands for tightly packed rows.
    const int stride = src->stride > 0 ? src->stride : src->width;
    if (stride < src->width) return nullptr;
    nv21_to_yuv_nearest(src->data, src->width, src->height, stride, out->data, out->width,
                        out->height);
    return out;
  }
  ImagePtr out = Allocate(src->width, src->height,
                          path == ColourPath::kGray ? CV_PIX_FMT_GRAY8 : CV_PIX_FMT_BGR888);
  if (out == nullptr || cv_common_color_convert(src, out.get()) != 0) return nullptr;
  return out;
}

// Source byte offsets of blue, green and red and the bytes per pixel.
bool ChannelLayout(int format, int* bpp, int idx[3]) {
  // idx is indexed by output channel and gives a source byte: for RGB888 it is {2, 1, 0}, so
  // output channel 0 (blue) reads byte 2. An unlisted format returns false, which makes Process
  // give up on the frame.
  switch (format) {
    case CV_PIX_FMT_BGR888: *bpp = 3; idx[0] = 0; idx[1] = 1; idx[2] = 2; return true;
    case CV_PIX_FMT_RGB888: *bpp = 3; idx[0] = 2; idx[1] = 1; idx[2] = 0; return true;
    case CV_PIX_FMT_BGRA8888: *bpp = 4; idx[0] = 0; idx[1] = 1; idx[2] = 2; return true;
    case CV_PIX_FMT_RGBA8888: *bpp = 4; idx[0] = 2; idx[1] = 1; idx[2] = 0; return true;
    default: return false;
  }
}

// Writes one scaled crop into its slot of the network input at (ox, oy).
// Raw inputs keep their byte values; others are (v - mean) * scale. The pad
// fill is the low byte of pad_value, never normalised. A scaled crop larger
// than the input (negative offset) gives its centre part.
template <typename T>
bool FillInput(const GenSegNetParam& p, const cv_image_t* img, int in_w, int in_h, int ox, int oy,
               T* dst, bool raw) {
  const int64_t plane = static_cast<int64_t>(in_w) * in_h;
  // A negative offset becomes a skip in the source. With a 120 pixel wide crop and a 100 pixel
  // wide input, ox is -10, so sx is 10, ox becomes 0 and w is min(110, 100) = 100.
  const int sx = std::max(0, -ox), sy = std::max(0, -oy);
  ox = std::max(ox, 0);
  oy = std::max(oy, 0);
  const int w = std::min(img->width - sx, in_w - ox), h = std::min(img->height - sy, in_h - oy);
  const int64_t step = cv_image_row_step(img);
  const T pad = static_cast<T>(p.pad_value & 0xFF);
  const int cin = p.gray ? 1 : 3;
  // Padding goes in before the rows are copied over it. When the crop covers the input on both
  // axes the rows overwrite each element, so the fill is skipped.
  if (img->width < in_w || img->height < in_h) std::fill(dst, dst + plane * cin, pad);
  if (p.gray) {
    if (img->pixel_format != CV_PIX_FMT_GRAY8) return false;
    for (int y = 0; y < h; ++y) {
      const unsigned char* s = img->data + step * (y + sy) + sx;
      T* d = dst + static_cast<int64_t>(oy + y) * in_w + ox;
      for (int x = 0; x < w; ++x)
        d[x] = raw ? static_cast<T>(s[x])
                   : static_cast<T>((static_cast<float>(s[x]) - p.mean[0]) * p.data_scale[0]);
    }
    return true;
  }
  int bpp = 0, idx[3];
  if (!ChannelLayout(img->pixel_format, &bpp, idx)) return false;
  // Interleaved input puts a pixel's three values side by side; otherwise they lie one plane
  // apart. The row start below therefore advances by three elements per pixel or by one.
  const bool interleaved = p.input_tensor_type == 1;
  for (int y = 0; y < h; ++y) {
    const unsigned char* s = img->data + step * (y + sy) + static_cast<int64_t>(sx) * bpp;
    const int64_t row = static_cast<int64_t>(oy + y) * in_w + ox;
    T* d = interleaved ? dst + row * 3 : dst + row;
    if constexpr (std::is_same_v<T, uint8_t>) {
      fill_input_row_u8(s, w, bpp, idx, interleaved, d, plane, true);
    } else if (raw) {
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          d[interleaved ? 3 * x + c : plane * c + x] = static_cast<T>(s[static_cast<int64_t>(x) * bpp + idx[c]]);
    } else {
      fill_input_row_f32(s, w, bpp, idx, interleaved, d, plane, p.mean, p.data_scale, true);
    }
  }
  return true;
}

}  // namespace

void nv21_to_yuv_nearest(const unsigned char* src, int Ws, int Hs, int stride, unsigned char* dst,
                         int Wd, int Hd) {
  const float fy = static_cast<float>(Hs) / Hd, fx = static_cast<float>(Ws) / Wd;
  // The chroma plane starts right after Hs luma rows and shares their stride, so src must hold
  // stride * Hs * 3 / 2 bytes.
  const unsigned char* uv = src + static_cast<int64_t>(stride) * Hs;
  for (int y = 0; y < Hd; ++y) {
    // The cap keeps float rounding in y * fy from reaching one row past the source.
    const int ys = std::min(static_cast<int>(y * fy), Hs - 1);
    for (int x = 0; x < Wd; ++x) {
      const int xs = std::min(static_cast<int>(x * fx), Ws - 1);
      // Chroma has half the rows and comes in byte pairs, V first. For ys = 7 and xs = 5 this is
      // chroma row 3, byte 4, and the two bytes are swapped below to give Y, U, V order.
      const unsigned char* c = uv + static_cast<int64_t>(stride) * (ys / 2) + (xs & ~1);
      unsigned char* d = dst + (static_cast<int64_t>(y) * Wd + x) * 3;
      d[0] = src[static_cast<int64_t>(stride) * ys + xs];
      d[1] = c[1];
      d[2] = c[0];
    }
  }
}

// Both ends are inclusive and round outwards, so a partly covered pixel belongs to the window.
// With W = 101 and x from 0.255 to 0.505, the columns are 25 to 51. A NaN edge counts as 0, and W
// and H must be at least 1 for the clamps to be valid.
SegPixBox seg_window(const float* rect, int W, int H) {
  if (rect == nullptr) return {0, 0, W - 1, H - 1};
  auto lo = [](float v, int n) {
    const float x = std::floor((n - 1) * (std::isnan(v) ? 0.0f : v));
    return std::clamp(dz::saturate_f32_to_i32(x), 0, n - 1);
  };
  auto hi = [](float v, int n) {
    const float x = std::ceil((n - 1) * (std::isnan(v) ? 0.0f : v));
    return std::clamp(dz::saturate_f32_to_i32(x), 0, n - 1);
  };
  return {lo(rect[0], W), lo(rect[1], H), hi(rect[2], W), hi(rect[3], H)};
}

// Yields one inclusive pixel box per region, plus the same box normalised after alignment, so that
// both describe the same pixels. The return value says whether some region is small, which Process
// uses to choose the network. There is always at least one region, because m_roi stands in when
// there are no boxes.
bool GenSeg::ComputeCropBoxes(const cv_segmenting_bbox_t* bbox, int W, int H, int shrink,
                              float mergebbox_thr, std::vector<SegPixBox>* boxes,
                              std::vector<SegBox>* norm_boxes) const {
  std::vector<SegBox> regions;
  const bool have = bbox != nullptr && bbox->count > 0 && bbox->boxes != nullptr;
  if (m_flags & SEG_FLAG_SINGLE_REGION) {
    // The union starts from the tracked rectangle, so it can only grow beyond it.
    SegBox u = m_roi;
    if (have)
      for (uint32_t i = 0; i < bbox->count; ++i) {
        const float* b = bbox->boxes + 4 * i;
        u = {std::min(u[0], b[0]), std::min(u[1], b[1]), std::max(u[2], b[2]), std::max(u[3], b[3])};
      }
    const float roi_area = (m_roi[2] - m_roi[0]) * (m_roi[3] - m_roi[1]);
    const float u_area = (u[2] - u[0]) * (u[3] - u[1]);
    // The tracked rectangle is kept while it makes up more than the threshold share of the union.
    // With areas 0.3 and 0.4 the share is 0.75: a threshold of 0.7 keeps m_roi, one of 0.8 takes
    // the union.
    regions.push_back(mergebbox_thr < roi_area / u_area ? m_roi : u);
  } else if (have) {
    for (uint32_t i = 0; i < bbox->count; ++i) {
      const float* b = bbox->boxes + 4 * i;
      regions.push_back({b[0], b[1], b[2], b[3]});
    }
  } else {
    regions.push_back(m_roi);
  }
  if (shrink < 1) shrink = 1;
  boxes->clear();
  norm_boxes->clear();
  bool small = false;
  for (const SegBox& n : regions) {
    auto px = [](float v, int e) {
      return std::clamp(dz::saturate_f32_to_i32((e - 1) * (std::isnan(v) ? 0.0f : v)), 0, e - 1);
    };
    int x0 = px(n[0], W), y0 = px(n[1], H), x1 = px(n[2], W), y1 = px(n[3], H);
    // Starts land on one less than a multiple of the shrink, or on 0. With a shrink of 16, a start
    // of 40 gives 16 * (42 / 16) - 1 = 31, and a start of 5 gives -1, raised to 0.
    x0 = std::max(shrink * ((x0 + 2) / shrink) - 1, 0);
    y0 = std::max(shrink * ((y0 + 2) / shrink) - 1, 0);
    // A region that reaches the frame's last column or row keeps it: aligned
    // down (a side one past a multiple of the shrink plus one), that column
    // fell outside every window and took the outside score, a band along
    // the frame's edge in every mask.
    auto end = [shrink](int v, int e) {
      // With a shrink of 16, an end of 50 gives 16 * (64 / 16) = 64, capped at the last pixel.
      return v == e - 1 ? v : std::min(shrink * ((v + shrink - 2) / shrink), e - 1);
    };
    x1 = end(x1, W);
    y1 = end(y1, H);
    // An inverted region collapses to one pixel, since Process divides by the box's width and
    // height.
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    boxes->push_back({x0, y0, x1, y1});
    norm_boxes->push_back({static_cast<float>(x0) / (W - 1), static_cast<float>(y0) / (H - 1),
                           static_cast<float>(x1) / (W - 1), static_cast<float>(y1) / (H - 1)});
    // The area is taken from the region as given, before alignment. One region under 0.7 of the
    // frame is enough: half the width at full height gives 0.5.
    if (static_cast<double>(n[2] - n[0]) * static_cast<double>(n[3] - n[1]) < 0.7) small = true;
  }
  return small;
}

// Steps depend on each other's results, so their order matters. A failure returns EmptyBlob, but
// by then members such as the map size, the colour statistics and bbox may already have changed.
// The score is written only at step 21, so an earlier return leaves the caller's value as it was.
protector::ShadowBlob GenSeg::Process(const cv_image_t* input, cv_segmenting_roi_list_t* rois,
                                      float* score, cv_segmenting_bbox_t* bbox) {
  if (input == nullptr || input->data == nullptr || m_cnn == nullptr || m_net_params_list.empty())
    return EmptyBlob();
  const int W = input->width, H = input->height;
  // Normalised boxes need at least two pixels per axis.
  if (W < 2 || H < 2) return EmptyBlob();

  // 1. Start.
  if ((m_flags & SEG_FLAG_IMAGE_MODE) || W != m_input_width || H != m_input_height) Reset();
  // The statistics and map size are cleared first, so a frame that fails early doesn't leave the
  // previous frame's values behind.
  m_color_mean[0] = m_color_mean[1] = m_color_mean[2] = -1.0f;
  std::fill(m_color_hist.begin(), m_color_hist.end(), -1.0f);
  m_map_width = m_map_height = 0;
  m_input_width = W;
  m_input_height = H;
  if (bbox != nullptr) {
    // Boxes left in bbox from an earlier call must not count as regions: with a count of 0 and no
    // rois, ComputeCropBoxes falls back to m_roi.
    bbox->count = 0;
    bbox->keypoints = nullptr;
  }

  // 2. Regions.
  const bool has_regions = rois != nullptr && (rois->count > 0 || rois->p_count > 0);
  if (has_regions) {
    // Regions need bbox to carry them, and they come either as boxes or as points, not both at
    // once.
    if (bbox == nullptr || (rois->count > 0 && rois->p_count > 0)) return EmptyBlob();
    TrackRois(rois, bbox);
  }

  // 3., 4. Crop boxes and configuration.
  std::vector<SegPixBox> boxes;
  std::vector<SegBox> nboxes;
  // The parameters used here are the ones already current before this call selects an entry,
  // because that selection depends on the result.
  const bool small = ComputeCropBoxes(bbox, W, H, m_net_params.shrink, m_seg_params.mergebbox_thr,
                                      &boxes, &nboxes);
  protector::CaffeModel* net = m_cnn.get();
  size_t entry = 0;
  // The crop network may run with entry 0 if the list has no second entry. Both parameter lists
  // are indexed by the same entry, so they must stay parallel.
  if (small && m_crop_model != nullptr) {
    net = m_crop_model.get();
    if (m_net_params_list.size() >= 2) entry = 1;
  }
  m_net_params = m_net_params_list[entry];
  m_seg_params = m_seg_params_list[entry];
  const GenSegNetParam& np = m_net_params;
  const int shrink = np.shrink;
  // Rounds up to a multiple of the shrink plus one. For a shrink of 16, 97 stays 97 and 98 becomes
  // (112 / 16) * 16 + 1 = 113.
  auto A = [shrink](int x) { return ((x + shrink - 2) / shrink) * shrink + 1; };

  // 5. Map size.
  const int L = m_seg_params.post_length;
  // A length of 1 fits the map to the network size, a larger one bounds the longer side, and
  // others keep the frame size. For a 1024x512 frame, a 512x512 network and a shrink of 16, length
  // 1 gives 513x257, while length 256 gives 256x128.
  if (L == 1) {
    const float s = std::min(static_cast<float>(np.width) / W, static_cast<float>(np.height) / H);
    m_map_width = A(dz::saturate_f32_to_i32(W * s));
    m_map_height = A(dz::saturate_f32_to_i32(H * s));
  } else if (L > 1) {
    const float s = std::min(static_cast<float>(L) / H, static_cast<float>(L) / W);
    m_map_width = dz::saturate_f32_to_i32(W * s);
    m_map_height = dz::saturate_f32_to_i32(H * s);
  } else {
    m_map_width = W;
    m_map_height = H;
  }
  // A very elongated frame can scale its short side to 0: length 10 with a 1000x20 frame gives a
  // height of 0.2.
  if (m_map_width < 1 || m_map_height < 1) return EmptyBlob();

  // 6. Colour path.
  const int fmt = input->pixel_format;
  ColourPath path = ColourPath::kBgr;
  if (np.gray) {
    path = fmt == CV_PIX_FMT_GRAY8 ? ColourPath::kNone : ColourPath::kGray;
  } else if (fmt == CV_PIX_FMT_BGRA8888 || fmt == CV_PIX_FMT_BGR888 ||
             fmt == CV_PIX_FMT_RGBA8888 || fmt == CV_PIX_FMT_RGB888) {
    path = ColourPath::kNone;
  } else if (fmt == CV_PIX_FMT_NV21 && (m_flags & SEG_FLAG_NV21_INPUT)) {
    path = ColourPath::kNv21;
  }

  // 7. Network input size.
  int in_w = np.width, in_h = np.height;
  bool late = false, late_yuv = false;
  if (m_flags & SEG_FLAG_LATE_COLOR_CONVERT) {
    int acc = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      SegPixBox& b = boxes[i];
      const int cw = b[2] - b[0] + 1, ch = b[3] - b[1] + 1;
      const float s = std::min(static_cast<float>(in_w) / cw, static_cast<float>(in_h) / ch);
      // Sums the pixels the scaled crops will hold. Converting late pays off only when there are
      // fewer of them than in most of the frame: two 500x500 crops of a 1000x1000 frame make
      // 500000, under the 800000 limit.
      acc = dz::saturate_f32_to_i32(acc + s * s * cw * ch);
      // Makes the span even by growing at the end, then at the start, and shrinks only if it
      // already fills the axis. Columns 10 to 20 become 10 to 21.
      auto even = [](int& lo, int& hi, int n) {
        if ((hi - lo + 1) % 2 == 0) return;
        if (hi < n - 1) ++hi;
        else if (lo > 0) --lo;
        else --hi;
      };
      even(b[0], b[2], W);
      even(b[1], b[3], H);
      // The normalised box has to follow the adjusted one, or the scores would be resampled into a
      // slightly different place than they were cropped from.
      nboxes[i] = {static_cast<float>(b[0]) / (W - 1), static_cast<float>(b[1]) / (H - 1),
                   static_cast<float>(b[2]) / (W - 1), static_cast<float>(b[3]) / (H - 1)};
    }
    late = acc < static_cast<int>(0.8 * W * H) && path != ColourPath::kNone;
    late_yuv = late && IsYuv(fmt);
  }
  if (m_seg_params.max_hwratio < 1.0f) {
    int hmax = 0, wmax = 0;
    for (const SegPixBox& b : boxes) {
      hmax = std::max(hmax, b[3] - b[1] + 1);
      wmax = std::max(wmax, b[2] - b[0] + 1);
    }
    const float ratio = static_cast<float>(std::min(hmax, wmax)) / std::max(hmax, wmax);
    if (ratio > m_seg_params.max_hwratio) {
      // Near-square crops fill more of a square input, so its area is cut by max_hwratio / ratio.
      // For a height of 513, a limit of 0.5, a ratio of 1 and a shrink of 16, the side is about
      // 362, aligned down to 353.
      const int side = dz::saturate_f32_to_i32(in_h * std::sqrt(m_seg_params.max_hwratio / ratio));
      in_w = in_h = shrink * ((side - 1) / shrink) + 1;
    }
  }

  // 8. Key-point guidance.
  const bool guidance = (m_flags & SEG_FLAG_KEYPOINT_GUIDANCE) != 0;
  std::vector<std::vector<float>> kp_lists;
  if (guidance) {
    if (rois == nullptr || bbox == nullptr) return EmptyBlob();
    if (rois->p_count > 0) MapKeypoints(rois, bbox, nboxes, &kp_lists);
  }

  // 9. Frame conversion.
  ImagePtr converted;
  const cv_image_t* frame = input;
  if (!late && path != ColourPath::kNone) {
    converted = Convert(input, path);
    if (converted == nullptr) return EmptyBlob();
    frame = converted.get();
  }

  // 10. Crops.
  const int N = static_cast<int>(boxes.size());
  std::vector<ImagePtr> crop_store(N);
  std::vector<const cv_image_t*> crops(N, frame);
  // A single box over the whole frame needs no copy, so crops[0] goes on borrowing the frame.
  const bool whole = N == 1 && boxes[0] == SegPixBox{0, 0, W - 1, H - 1};
  if (!whole) {
    for (int r = 0; r < N; ++r) {
      const SegPixBox& b = boxes[r];
      crop_store[r] = Allocate(b[2] - b[0] + 1, b[3] - b[1] + 1, frame->pixel_format);
      // The rectangle's ends are exclusive, whereas the boxes' are inclusive.
      const cv_rect_t rect = {b[0], b[1], b[2] + 1, b[3] + 1};
      if (crop_store[r] == nullptr || cv_common_crop(frame, &rect, crop_store[r].get()) != 0)
        return EmptyBlob();
      crops[r] = crop_store[r].get();
    }
  }

  // 11.-13. Target sizes, scaling, late conversion.
  std::vector<int> tw(N), th(N);
  for (int r = 0; r < N; ++r) {
    const int cw = boxes[r][2] - boxes[r][0] + 1, ch = boxes[r][3] - boxes[r][1] + 1;
    // Padding keeps the crop's proportions and leaves a margin to fill; without it the crop is
    // stretched to the input size.
    if (np.padding) {
      const float s = std::min(static_cast<float>(in_w) / cw, static_cast<float>(in_h) / ch);
      tw[r] = A(dz::saturate_f32_to_i32(cw * s));
      th[r] = A(dz::saturate_f32_to_i32(ch * s));
    } else {
      tw[r] = in_w;
      th[r] = in_h;
    }
    if (tw[r] < 1 || th[r] < 1) return EmptyBlob();
  }
  std::vector<ImagePtr> scaled_store(N);
  std::vector<const cv_image_t*> scaled(crops);
  if (!(N == 1 && crops[0]->width == tw[0] && crops[0]->height == th[0])) {
    for (int r = 0; r < N; ++r) {
      // Aligned sizes are often odd, such as 353, so YUV crops are scaled to 354 here and brought
      // back to 353 after conversion.
      const int w = late_yuv ? tw[r] + tw[r] % 2 : tw[r];
      const int h = late_yuv ? th[r] + th[r] % 2 : th[r];
      scaled_store[r] = Allocate(w, h, crops[r]->pixel_format);
      if (scaled_store[r] == nullptr || cv_common_resize(crops[r], scaled_store[r].get(), 0) != 0)
        return EmptyBlob();
      scaled[r] = scaled_store[r].get();
    }
  }
  if (late) {
    for (int r = 0; r < N; ++r) {
      ImagePtr c = Convert(scaled[r], path);
      if (c == nullptr) return EmptyBlob();
      if (late_yuv && (c->width != tw[r] || c->height != th[r])) {
        ImagePtr fit = Allocate(tw[r], th[r], c->pixel_format);
        if (fit == nullptr || cv_common_resize(c.get(), fit.get(), 0) != 0) return EmptyBlob();
        c = std::move(fit);
      }
      // The move frees the unconverted image, so the borrowed pointer must be renewed straight
      // after.
      scaled_store[r] = std::move(c);
      scaled[r] = scaled_store[r].get();
    }
  }

  // 14. Input size and offsets.
  if (np.padding && !np.fixedsize) {
    // Without a fixed size the tensor is only as large as the largest scaled crop on each axis,
    // and smaller crops are padded up to that.
    in_w = in_h = 0;
    for (int r = 0; r < N; ++r) {
      in_w = std::max(in_w, scaled[r]->width);
      in_h = std::max(in_h, scaled[r]->height);
    }
  }
  std::vector<int> ox(N), oy(N);
  for (int r = 0; r < N; ++r) {
    ox[r] = (in_w - scaled[r]->width) / 2;
    oy[r] = (in_h - scaled[r]->height) / 2;
  }

  // 15. Input tensor.
  const int cin = np.gray ? 1 : 3;
  const int64_t plane = static_cast<int64_t>(in_w) * in_h;
  const int64_t elems = plane * cin * N;
  if (elems * 4 >= kMaxBytes) return EmptyBlob();
  // Both buffers live outside the branches so that the memory handed to the input blob outlasts
  // the network run.
  std::vector<uint8_t> bytes;
  std::vector<float> floats;
  std::vector<ShadowBlob> inputs;
  if (np.is_int8) {
    bytes.resize(elems);
    for (int r = 0; r < N; ++r)
      if (!FillInput(np, scaled[r], in_w, in_h, ox[r], oy[r], bytes.data() + plane * cin * r, true))
        return EmptyBlob();
    inputs.emplace_back(bytes.data(), std::array<int, 4>{N, cin, in_h, in_w}, sdk_cv::ELEM_U8,
                        ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  } else {
    floats.resize(elems);
    for (int r = 0; r < N; ++r)
      if (!FillInput(np, scaled[r], in_w, in_h, ox[r], oy[r], floats.data() + plane * cin * r, false))
        return EmptyBlob();
    int channels = cin;
    if (guidance) {
      // The assignment replaces the buffer, so the blob has to take its pointer afterwards.
      floats = AppendHeatmaps(in_w, in_h, ox, oy, cin + 1, N, kp_lists, floats.data());
      channels = cin + 1;
    }
    inputs.emplace_back(floats.data(), std::array<int, 4>{N, channels, in_h, in_w},
                        sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                        sdk_cv::LAYOUT_NCHW);
  }

  // 16. Run.
  std::vector<ShadowBlob> outs;
  {
    std::vector<ShadowBlob> run = net->Run(inputs, nullptr, nullptr, true);
    for (const std::string& name : np.output_name) outs.push_back(net->GetBlobByName(name, true));
    if (np.output_name.empty()) outs = std::move(run);
  }
  if (outs.empty()) return EmptyBlob();
  ShadowBlob seg = outs[0];
  int C = seg.shape_[1];
  const int h = seg.shape_[2], w = seg.shape_[3];
  // The steps below index the scores through raw pointers, so type, shape and element count are
  // all checked here.
  if (seg.elem_type_ != sdk_cv::ELEM_F32 || seg.data() == nullptr || seg.shape_[0] != N || C < 1 ||
      h < 1 || w < 1 || static_cast<int64_t>(seg.count_) != static_cast<int64_t>(N) * C * h * w)
    return EmptyBlob();
  std::vector<std::array<float, 5>> predicted;
  if (outs.size() == 2 && outs[1].elem_type_ == sdk_cv::ELEM_F32 && outs[1].data() != nullptr &&
      static_cast<int64_t>(outs[1].count_) >= 5ll * N) {
    const float* p = static_cast<const float*>(outs[1].data());
    for (int r = 0; r < N; ++r) predicted.push_back({p[5 * r], p[5 * r + 1], p[5 * r + 2], p[5 * r + 3], p[5 * r + 4]});
  }
  const int64_t hw = static_cast<int64_t>(h) * w;

  // 17. Two channels.
  const float* net_out = static_cast<const float*>(seg.data());
  std::vector<float> diff;
  // The two channels reduce to one score, channel 1 minus channel 0: 3.0 and 1.0 give 2.0. From
  // here on C is 1, and net_out points into diff, which must live until the crops are copied out.
  if (C == 2) {
    diff.resize(hw * N);
    for (int r = 0; r < N; ++r)
      for (int64_t p = 0; p < hw; ++p)
        diff[hw * r + p] = net_out[hw * (2 * r + 1) + p] - net_out[hw * (2 * r) + p];
    net_out = diff.data();
    C = 1;
  }

  // 18. Per-crop outputs.
  std::vector<ShadowBlob> blobs;
  std::vector<int> wr(N, w), hr(N, h);
  for (int r = 0; r < N; ++r) {
    int dx = 0, dy = 0;
    if (np.padding) {
      // t is the number of input pixels per output step. With in_w = 513 and w = 129 it is 512 /
      // 128 = 4, so a crop scaled to 385 columns covers 384 / 4 + 1 = 97 of them, and dx is (129 -
      // 97) / 2 = 16.
      const int t = w > 1 ? std::max(1, RoundAway(static_cast<double>(in_w - 1) / (w - 1))) : 1;
      wr[r] = std::clamp(RoundAway(static_cast<double>(scaled[r]->width - 1) / t) + 1, 1, w);
      hr[r] = std::clamp(RoundAway(static_cast<double>(scaled[r]->height - 1) / t) + 1, 1, h);
      dx = (w - wr[r]) / 2;
      dy = (h - hr[r]) / 2;
      if (!predicted.empty()) {
        float* b = predicted[r].data();
        // Moves the predicted box from the padded tensor to the crop itself. With w = 129, dx = 16
        // and wr = 97, 0.5 becomes (64.5 - 16) / 97 = 0.5, and edges in the padding clamp to the
        // crop's border.
        b[0] = std::clamp(w * b[0] - dx, 0.0f, static_cast<float>(wr[r])) / wr[r];
        b[1] = std::clamp(h * b[1] - dy, 0.0f, static_cast<float>(hr[r])) / hr[r];
        b[2] = std::clamp(w * b[2] - dx, 0.0f, static_cast<float>(wr[r])) / wr[r];
        b[3] = std::clamp(h * b[3] - dy, 0.0f, static_cast<float>(hr[r])) / hr[r];
      }
    }
    blobs.emplace_back(std::array<int, 4>{1, C, hr[r], wr[r]}, sdk_cv::ELEM_F32,
                       ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
    float* d = static_cast<float*>(blobs.back().data());
    for (int c = 0; c < C; ++c)
      for (int y = 0; y < hr[r]; ++y)
        std::memcpy(d + (static_cast<int64_t>(c) * hr[r] + y) * wr[r],
                    net_out + hw * (static_cast<int64_t>(r) * C + c) + static_cast<int64_t>(dy + y) * w + dx,
                    sizeof(float) * wr[r]);
  }

  // 19. Clean-up.
  std::vector<ComponentList> components(N);
  const bool holes = (m_flags & SEG_FLAG_HOLE_REDUCTION) != 0;
  for (int r = 0; r < N; ++r) {
    // The component list gathered here is also passed to UpdateRoi for the first crop, so it must
    // be filled before step 22.
    if (holes) ReduceHoles(blobs[r], &components[r]);
    if (m_flags & SEG_FLAG_LARGEST_REGION) KeepLargestRegion(blobs[r]);
  }

  // 20. Colour statistics of the first crop.
  float mean[3] = {-1, -1, -1};
  std::vector<float> hist(1024, 0.0f);
  hist[0] = -1.0f;
  // Runs after the clean-up, on the cleaned scores, and takes its pixels from the image that was
  // fed to the network.
  ComputeColorStatistics(blobs[0], scaled[0]->data, scaled[0]->width, scaled[0]->height,
                         scaled[0]->stride, scaled[0]->pixel_format, mean, hist.data());
  std::copy(mean, mean + 3, m_color_mean);
  m_color_hist = hist;

  // 21. Score.
  if (score != nullptr) {
    float sum = 0.0f;
    for (int r = 0; r < N; ++r) {
      const float* v = static_cast<const float*>(blobs[r].data());
      const int64_t n = static_cast<int64_t>(wr[r]) * hr[r];
      // The second channel is passed only for networks with three or more, as a two-channel output
      // was already reduced to one.
      sum += mask_confidence_score(v, C > 1 ? v + n : nullptr, hr[r], wr[r], 2.197f, 0.008f);
    }
    *score = sum / N;
  }

  // 22. Region output and tracked region.
  if (bbox != nullptr) {
    SegBox u = nboxes[0];
    for (const SegBox& b : nboxes)
      u = {std::min(u[0], b[0]), std::min(u[1], b[1]), std::max(u[2], b[2]), std::max(u[3], b[3])};
    // The union is stored before the maps are built, because step 23 reads bbox->rect as its merge
    // window.
    std::copy(u.begin(), u.end(), bbox->rect);
    if (!(m_flags & SEG_FLAG_PER_REGION_OUTPUT)) {
      ReleaseBoxArrays(bbox);
      bbox->count = 0;
    }
    // Only the first crop steers the tracked rectangle. Without a bbox m_roi stays unchanged.
    if (!(m_flags & SEG_FLAG_IMAGE_MODE) && (rois == nullptr || (m_flags & SEG_FLAG_SINGLE_REGION)))
      m_roi = UpdateRoi(predicted.empty() ? nullptr : predicted[0].data(), blobs[0], nboxes[0],
                        &components[0], holes, m_seg_params.hole_reducing_param, 1.33f, 0.8f, 1.4f);
  }

  // 23. Output maps.
  const bool per_region = (m_flags & SEG_FLAG_PER_REGION_OUTPUT) != 0;
  const bool as_bytes = (m_flags & SEG_FLAG_BYTE_OUTPUT) != 0;
  const int K = C * (per_region ? N : 1);
  const int64_t P = static_cast<int64_t>(m_map_width) * m_map_height;
  // Merging several crops needs a scratch map next to the result, so the size is counted twice
  // there.
  if (P * K * (as_bytes ? 1 : 4) * (per_region || N == 1 ? 1 : 2) >= kMaxBytes) return EmptyBlob();
  ShadowBlob result(std::array<int, 4>{1, K, m_map_height, m_map_width},
                    as_bytes ? sdk_cv::ELEM_U8 : sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY,
                    sdk_cv::LAYOUT_NCHW);
  const bool cubic = m_seg_params.resize_type != 0;
  // Every plane outside its region's window holds the lowest score.
  const float lowest = -5.0f;
  auto resample = [&](int r, int c, void* dst_plane) {
    const float* src = static_cast<const float*>(blobs[r].data()) + static_cast<int64_t>(c) * wr[r] * hr[r];
    const float* R = nboxes[r].data();
    if (as_bytes) {
      auto* d = static_cast<uint8_t*>(dst_plane);
      (cubic ? resize_map_bicubic_u8 : resize_map_bilinear_u8)(src, wr[r], hr[r], d, m_map_width,
                                                              m_map_height, R, W, H,
                                                              scaled[r]->width, scaled[r]->height, &lowest);
    } else {
      auto* d = static_cast<float*>(dst_plane);
      (cubic ? resize_map_bicubic : resize_map_bilinear)(src, wr[r], hr[r], d, m_map_width,
                                                        m_map_height, R, W, H, scaled[r]->width,
                                                        scaled[r]->height, &lowest);
    }
  };
  const size_t elem = as_bytes ? 1 : 4;
  char* out = static_cast<char*>(result.data());
  if (N == 1 || per_region) {
    for (int r = 0; r < N; ++r)
      for (int c = 0; c < C; ++c) resample(r, c, out + P * (static_cast<int64_t>(r) * C + c) * elem);
  } else {
    if (as_bytes) std::memset(out, 0, P * K);
    else std::fill(reinterpret_cast<float*>(out), reinterpret_cast<float*>(out) + P * K, lowest);
    // One scratch buffer serves all crops: each resampling also writes the lowest score outside
    // its window, so nothing of the previous crop remains.
    std::vector<char> tmp(P * C * elem);
    // The union's window as the crops' resampling and the output composition
    // take it (floor of the start, ceiling of the end): truncating the end
    // loses the union's last row or column wherever i / (n - 1) scales back
    // to just under i.
    const SegPixBox win = seg_window(bbox != nullptr ? bbox->rect : nullptr, m_map_width, m_map_height);
    for (int r = 0; r < N; ++r) {
      for (int c = 0; c < C; ++c) resample(r, c, tmp.data() + P * c * elem);
      for (int c = 0; c < C; ++c)
        for (int y = win[1]; y <= win[3]; ++y)
          for (int x = win[0]; x <= win[2]; ++x) {
            const int64_t i = P * c + static_cast<int64_t>(y) * m_map_width + x;
            if (as_bytes) {
              uint8_t& d = reinterpret_cast<uint8_t*>(out)[i];
              // Where crops overlap, the higher score wins. Byte encoding never decreases as the
              // score rises, so the maximum works on bytes as it does on floats.
              d = std::max(d, reinterpret_cast<uint8_t*>(tmp.data())[i]);
            } else {
              float& d = reinterpret_cast<float*>(out)[i];
              d = std::max(d, reinterpret_cast<float*>(tmp.data())[i]);
            }
          }
    }
  }
  return result;
}
