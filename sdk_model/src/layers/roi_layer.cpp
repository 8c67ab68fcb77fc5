/*
 * Cuts a window of fixed size around each centre out of each channel and stores the windows along
 * the channel axis. shapeOutputs checks the settings and sizes the outputs, both for the parameter
 * and for the layer. The layer's reshape must run before createExecutor, which without fixed
 * centres takes their number from the vectors filled there. In forward, roiWindow finds start and
 * offsets, roiExtents limits the copy to the source, and roiCopyWindow writes the pixels.
 */
#include "layers/roi_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "caffe/proto/caffe.pb.h"
#include "dz/saturate.h"
#include "dz/simd.h"
#include "layers/own_layer_util.h"

using namespace hpc::mvrwrapper;
using namespace own_layer;

namespace {

constexpr const char* kUnit = "sdk_model/layers/roi";

// Number of centres per item: the fixed ones, else half of input 1's floats
// per item.
size_t centerCount(const ROIParameter& p, const Tensor* centers) {
  // Fixed centres win: an input 1 beside them is neither counted here nor read in forward.
  if (!p.center_x.empty()) return p.center_x.size();
  return itemSizeOf(*centers) / 2;
}

template <typename T>
void shapeOutputs(const ROIParameter& p, const std::vector<T*>& bottoms, const std::vector<T*>& tops,
                  const std::string& name) {
  if (p.center_x.size() != p.center_y.size())
    OWN_REFUSE(name, MVR_INVALID_ARGUMENTS, "%zu centre x values but %zu y values", p.center_x.size(),
               p.center_y.size());
  // Must come before centerCount, which dereferences input 1 when there are no fixed centres.
  if (p.center_x.empty() && bottoms.size() < 2)
    OWN_REFUSE(name, MVR_INVALID_ARGUMENTS, "no fixed centres and no centre input");
  // Zero is let through; a negative side would turn into a huge size in the size_t casts below.
  if (p.crop_w < 0 || p.crop_h < 0)
    OWN_REFUSE(name, MVR_INVALID_ARGUMENTS, "window %d x %d", p.crop_w, p.crop_h);
  const size_t k = centerCount(p, bottoms.size() > 1 ? bottoms[1] : nullptr);
  const Tensor& src = *bottoms[0];
  const size_t n = batchOf(src);
  tops[0]->copyShapeFrom(src);
  tops[0]->reshape(static_cast<size_t>(p.crop_w), static_cast<size_t>(p.crop_h),
                   checkedMul(kUnit, name, k, src.dim(2)), n);
  if (tops.size() > 1) {
    tops[1]->copyShapeFrom(src);
    tops[1]->reshape(1, 1, checkedMul(kUnit, name, k, 2), n);
  }
}

}  // namespace

void ROIParameter::readFromMessage(const caffe::LayerParameter& layer) {
  const auto& p = layer.roi_param();
  // Pairs only: a longer list's tail has no partner.
  const int n = std::min(p.center_x_size(), p.center_y_size());
  center_x.assign(p.center_x().begin(), p.center_x().begin() + n);
  center_y.assign(p.center_y().begin(), p.center_y().begin() + n);
  crop_h = saturateU32ToI32(p.crop_h());
  crop_w = saturateU32ToI32(p.crop_w());
  type = static_cast<int32_t>(p.type());
}

void ROIParameter::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("roi_param", p);
  crop_h = 0;
  crop_w = 0;
  p.getInt("crop_h", crop_h);
  p.getInt("crop_w", crop_w);
  std::string text;
  // No type means bilinear; a text that is neither name leaves type as it was.
  if (!p.getString("type", text) || text == "INTERP_BILINEAR") type = 0;
  else if (text == "INTERP_NEAREST") type = 1;
  // Unlike in readFromMessage, the lists are not cut to equal length here; shapeOutputs refuses
  // unequal ones.
  appendTextFloats(p, "center_x", center_x);
  appendTextFloats(p, "center_y", center_y);
}

void ROIParameter::inferShapes() {
  requireCounts(kUnit, *this, 1, 2, 1, 2);
  // Shared memory would let one window overwrite source pixels that later windows still read.
  requireOutOfPlace(*this, kUnit, __LINE__);
  shapeOutputs(*this, bottoms, tops, name);
}

void ROI::reshape() {
  const auto& p = *static_cast<const ROIParameter*>(param);
  shapeOutputs(p, bottoms, tops, nameOf(*this));
  if (!p.center_x.empty()) {
    center_x = p.center_x;
    center_y = p.center_y;
  } else {
    // Placeholders: just their number matters, since forward reads the real values from input 1
    // for each item.
    center_x.assign(centerCount(p, bottoms[1]), 0.0f);
    center_y.assign(center_x.size(), 0.0f);
  }
}

void ROI::check() {
  requireFloat(kUnit, *this);
  const auto& p = *static_cast<const ROIParameter*>(param);
  // forward indexes input 1 by item, so it needs centres for each item of input 0; surplus items
  // are not read.
  if (p.center_x.empty() && batchOf(*bottoms[1]) < batchOf(*bottoms[0]))
    OWN_REFUSE(nameOf(*this), MVR_MISMATCHED_DIMENSIONS, "centres for %zu items, input of %zu",
               batchOf(*bottoms[1]), batchOf(*bottoms[0]));
}

Executor* ROI::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<ROIExecutor>(existing);
  const auto* p = static_cast<const ROIParameter*>(param);
  e->input = bottoms[0];
  e->output = tops[0];
  e->crop_w = p->crop_w;
  e->crop_h = p->crop_h;
  e->type = p->type;
  e->fixedCenters = !p->center_x.empty();
  e->center_x = e->fixedCenters ? p->center_x : center_x;
  e->center_y = e->fixedCenters ? p->center_y : center_y;
  e->centers = e->fixedCenters ? nullptr : bottoms[1];
  e->hasResiduals = tops.size() > 1;
  e->residuals = e->hasResiduals ? tops[1] : nullptr;
  // One slot per centre, reused from item to item, so forward need not allocate.
  e->windows.resize(e->center_x.size());
  return e;
}

ROIWindow roiWindow(float cx, float cy, int32_t cropW, int32_t cropH, int32_t type) {
  ROIWindow win;
  // With cx = 10 and cropW = 5 the window starts at 7.5. In double, half of an int32 width is
  // exact.
  const float x0 = static_cast<float>(static_cast<double>(cx) - cropW * 0.5);
  const float y0 = static_cast<float>(static_cast<double>(cy) - cropH * 0.5);
  if (type == 1) {
    // Halves away from zero; a NaN or infinite centre saturates.
    win.sx = dz::saturate_f32_to_i32(std::round(x0));
    win.sy = dz::saturate_f32_to_i32(std::round(y0));
    // Rounded start minus true start: 7.5 goes to 8 and leaves 0.5. Taken before the shift below,
    // so it refers to the unclipped start.
    win.rx = static_cast<float>(win.sx) - x0;
    win.ry = static_cast<float>(win.sy) - y0;
  } else {
    // floor, not truncation, keeps the fraction from going negative: a start of -1.25 gives -2 and
    // 0.75, so the right neighbour weighs 0.75.
    win.sx = dz::saturate_f32_to_i32(std::floor(x0));
    win.sy = dz::saturate_f32_to_i32(std::floor(y0));
    const float fx = x0 - static_cast<float>(win.sx), fy = y0 - static_cast<float>(win.sy);
    win.w00 = (1.0f - fx) * (1.0f - fy);
    win.w01 = fx * (1.0f - fy);
    win.w10 = (1.0f - fx) * fy;
    win.w11 = fx * fy;
  }
  // A start of -2 becomes source 0 and window offset 2, leaving two columns to the caller's zeros.
  // As int64, even the smallest int32 can be negated.
  if (win.sx < 0) {
    win.dx = -win.sx;
    win.sx = 0;
  }
  if (win.sy < 0) {
    win.dy = -win.sy;
    win.sy = 0;
  }
  return win;
}

void roiExtents(ROIWindow& win, int64_t W, int64_t H, int32_t cropW, int32_t cropH, int32_t type) {
  const int64_t edge = type == 1 ? 0 : 1;  // bilinear reads one column and row further
  // On a source 10 wide, start 7 and width 5 leave 3 columns for nearest but 2 for bilinear. A
  // window outside the source gives zero or less, and roiCopyWindow then copies nothing.
  win.cw = std::min(W - win.sx - edge, int64_t{cropW} - win.dx);
  win.ch = std::min(H - win.sy - edge, int64_t{cropH} - win.dy);
}

void roiCopyWindow(const ROIWindow& win, const float* src, int64_t W, float* dst, int32_t cropW, int32_t type) {
  if (win.cw < 1 || win.ch < 1) return;
  const size_t cw = static_cast<size_t>(win.cw);
  for (int64_t r = 0; r < win.ch; ++r) {
    const float* s0 = src + (win.sy + r) * W + win.sx;
    float* d = dst + (win.dy + r) * cropW + win.dx;
    if (type == 1) {
      std::memcpy(d, s0, cw * sizeof(float));
      continue;
    }
    const float* s1 = s0 + W;
    const float32x4_t a = vdupq_n_f32(win.w00), b = vdupq_n_f32(win.w01), c = vdupq_n_f32(win.w10),
                      e = vdupq_n_f32(win.w11);
    size_t q = 0;
    // The loads reach one column past q + 3; the column held back in roiExtents keeps them inside
    // the row.
    for (; q + 4 <= cw; q += 4) {
      float32x4_t v = vaddq_f32(vdupq_n_f32(0.0f), vmulq_f32(a, vld1q_f32(s0 + q)));
      v = vaddq_f32(v, vmulq_f32(b, vld1q_f32(s0 + q + 1)));
      v = vaddq_f32(v, vmulq_f32(c, vld1q_f32(s1 + q)));
      v = vaddq_f32(v, vmulq_f32(e, vld1q_f32(s1 + q + 1)));
      vst1q_f32(d + q, v);
    }
    // Same order of additions as above, as float sums depend on it and a column may fall in either
    // loop.
    for (; q < cw; ++q) {
      float v = 0.0f + win.w00 * s0[q];
      v += win.w01 * s0[q + 1];
      v += win.w10 * s1[q];
      v += win.w11 * s1[q + 1];
      d[q] = v;
    }
  }
}

void ROIExecutor::forward() {
  const Tensor& in = *input;
  const int64_t W = static_cast<int64_t>(in.dim(0)), H = static_cast<int64_t>(in.dim(1));
  const size_t C = in.dim(2), N = in.dim(3), K = center_x.size();
  const size_t window = static_cast<size_t>(crop_w) * static_cast<size_t>(crop_h);
  const float* src = floats(input);
  float* out = floats(output);
  const float* c = fixedCenters ? nullptr : floats(centers);
  float* res = hasResiduals ? floats(residuals) : nullptr;
  if (fixedCenters)
    for (size_t k = 0; k < K; ++k) windows[k] = roiWindow(center_x[k], center_y[k], crop_w, crop_h, type);
  const size_t plane = static_cast<size_t>(W * H);
  for (size_t i = 0; i < N; ++i) {
    for (size_t k = 0; k < K; ++k) {
      ROIWindow& win = windows[k];
      // Centres lie as x, y pairs: with K = 3, centre 2 of item 1 is read at 10 and 11.
      if (!fixedCenters) win = roiWindow(c[2 * K * i + 2 * k], c[2 * K * i + 2 * k + 1], crop_w, crop_h, type);
      // Sets cw and ch alone, so repeating it on a fixed centre's window for the next item changes
      // nothing.
      roiExtents(win, W, H, crop_w, crop_h, type);
      if (type == 1 && res != nullptr) {
        res[2 * K * i + 2 * k] = win.rx;
        res[2 * K * i + 2 * k + 1] = win.ry;
      }
      // Cells the copy does not reach are 0; a window it fills whole is
      // written once.
      const bool whole = win.dx == 0 && win.dy == 0 && win.cw == crop_w && win.ch == crop_h;
      for (size_t ch = 0; ch < C; ++ch) {
        // The channels of one centre stay together: K = 2, C = 3, i = 1, k = 1, ch = 2 gives
        // window 11.
        float* dst = out + ((i * K + k) * C + ch) * window;
        if (!whole && window > 0) std::memset(dst, 0, window * sizeof(float));
        roiCopyWindow(win, src + (i * C + ch) * plane, W, dst, crop_w, type);
      }
    }
  }
}
