// Matting engine steps: network input, alpha decoding, the guided-coefficient
// alpha, pasting, guided filtering and stretching, foreground colours.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "matting/GenMatting.h"
#include "matting/matting_image.h"
#include "utils/log.h"
#include "velrix_distance.h"
#include "velrix_filters.h"
#include "velrix_resize.h"

using gen_matting::NewImage;
using gen_matting::OwnedImage;
using gen_matting::Row;

namespace {

// NaN passes through unchanged, because both comparisons with it are false and std::max and
// std::min then return their first argument.
float MattingClamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Bilinear resize of a packed float plane of `channels` interleaved values.
bool MattingResizePlane(const float* src, int sw, int sh, float* dst, int dw, int dh, int channels) {
  FastImageMat s = velrix_mat_f32(channels, sw, sh, 0, const_cast<float*>(src));
  FastImageMat d = velrix_mat_f32(channels, dw, dh, 0, dst);
  // Any channel count other than 3 takes the one-channel resize, so callers pass 1 or 3. Both
  // planes are packed, which is why the views carry a step of 0.
  const mvr_status st = channels == 3 ? velrix_resize_bilinear_f32_c3(&s, &d)
                                      : velrix_resize_bilinear_f32_c1(&s, &d);
  if (st != 0) DZ_LOGE("matting: resize %d x %d -> %d x %d failed (%d)", sw, sh, dw, dh, st);
  return st == 0;
}

// The trimap at another size (GRAY8, bilinear, packed rows).
OwnedImage MattingResizedTrimap(const cv_image_t* trimap, int w, int h) {
  OwnedImage out = NewImage(w, h, CV_PIX_FMT_GRAY8);
  // Bilinear blending turns a hard 0 to 255 edge into in-between bytes, which callers then treat
  // as unknown pixels. A failed allocation and a failed resize both come back as null.
  if (out != nullptr && cv_common_resize(trimap, out.get(), 0) != 0) out.reset();
  return out;
}

// Byte offsets of red, green and blue in a pixel of the four colour formats.
void MattingRgbOffsets(int format, int* r, int* g, int* b, int* bpp) {
  // Any format outside the four is read as three bytes, blue first, so the caller has to check the
  // format beforehand, as GuidedAlpha does with IsColourFormat.
  const bool rgb_order = format == CV_PIX_FMT_RGBA8888 || format == CV_PIX_FMT_RGB888;
  *r = rgb_order ? 0 : 2;
  *g = 1;
  *b = rgb_order ? 2 : 0;
  *bpp = (format == CV_PIX_FMT_BGRA8888 || format == CV_PIX_FMT_RGBA8888) ? 4 : 3;
}

}  // namespace

// Writes three separate planes in red, green, blue order, each value being (byte - mean[k]) /
// std[k], into a buffer that must hold 3 * W * H floats. With a mean and std of 127.5, byte 0
// gives -1 and byte 255 gives 1. No std entry may be zero.
bool GenMatting::Normalize(const cv_image_t* image, float* planes) const {
  const int W = image->width, H = image->height;
  OwnedImage rgb;
  const cv_image_t* src = image;
  // An RGB888 image is read in place. Otherwise src points into rgb, which therefore has to live
  // until the loops end.
  if (image->pixel_format != CV_PIX_FMT_RGB888) {
    rgb = NewImage(W, H, CV_PIX_FMT_RGB888);
    if (rgb == nullptr || cv_common_color_convert(image, rgb.get()) != 0) return false;
    src = rgb.get();
  }
  const size_t plane = static_cast<size_t>(W) * H;
  for (int k = 0; k < 3; ++k) {
    const float inv = 1.0f / std[k];
    float* out = planes + k * plane;
    for (int y = 0; y < H; ++y) {
      const unsigned char* row = Row(src, y);
      for (int x = 0; x < W; ++x) out[static_cast<size_t>(y) * W + x] = (row[3 * x + k] - mean[k]) * inv;
    }
  }
  return true;
}

// Turns a plane of zeros and ones into three planes that fall off with the distance from the
// nearest one; out must hold 3 * width * height floats. The plane needs at least one 1, otherwise
// there is nothing to measure a distance to; PrepareFbaInput checks this before calling.
bool fba_trimap_transform(const float* onehot, int width, int height, float* out) {
  const size_t n = static_cast<size_t>(width) * height;
  std::vector<uint8_t> q(n);
  // The plane is inverted because the distance transform measures to the nearest zero byte: 1.0
  // becomes 0 and 0.0 becomes 255.
  for (size_t i = 0; i < n; ++i) q[i] = static_cast<uint8_t>(dz::saturate_f32_to_i32((1.0f - onehot[i]) * 255.0f));
  std::vector<float> d(n);
  FastImageMat src = velrix_mat_u8(1, width, height, 0, q.data());
  FastImageMat dst = velrix_mat_f32(1, width, height, 0, d.data());
  const mvr_status st = velrix_distance_transform_u8_c1(&src, &dst, VELRIX_DIST_L2, VELRIX_DIST_MASK_PRECISE);
  if (st != 0) {
    DZ_LOGE("matting: distance transform failed (%d)", st);
    return false;
  }
  // Larger divisors give a wider falloff. At distance 0 all three planes hold 1; at distance 10
  // the square is 100 and they hold about 0.30, 0.93 and 0.98.
  const float div[3] = {81.92f, 1310.72f, 5242.88f};
  for (int k = 0; k < 3; ++k)
    for (size_t i = 0; i < n; ++i) out[k * n + i] = std::exp(-(d[i] * d[i]) / div[k]);
  return true;
}

// Fills 14 planes of W * H floats: 0 to 2 normalised colour, 3 to 5 colour / 255, 6 and 7 the
// background and foreground flags, 8 to 10 the falloff around background, 11 to 13 the falloff
// around foreground. The trimap is read at the image's coordinates without a size check, so it
// must be GRAY8 and at least as large.
bool GenMatting::PrepareFbaInput(const cv_image_t* image, const cv_image_t* trimap,
                                 float* planes) const {
  const int W = image->width, H = image->height;
  const size_t n = static_cast<size_t>(W) * H;
  if (!Normalize(image, planes)) return false;
  // Normalize ran on RGB bytes; planes 3 to 5 want the same bytes / 255.
  OwnedImage rgb = NewImage(W, H, CV_PIX_FMT_RGB888);
  if (rgb == nullptr) return false;
  if (image->pixel_format == CV_PIX_FMT_RGB888) {
    // Copied row by row because the two images may have different row steps; only the first W * 3
    // bytes of a row are pixels.
    for (int y = 0; y < H; ++y) std::memcpy(Row(rgb.get(), y), Row(image, y), static_cast<size_t>(W) * 3);
  } else if (cv_common_color_convert(image, rgb.get()) != 0) {
    return false;
  }
  for (int y = 0; y < H; ++y) {
    const unsigned char* px = Row(rgb.get(), y);
    const unsigned char* t = Row(trimap, y);
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      for (int k = 0; k < 3; ++k) planes[(3 + k) * n + i] = px[3 * x + k] / 255.0f;
      // An unknown pixel, such as trimap byte 128, sets neither flag; the network sees it as 0 in
      // both planes.
      planes[6 * n + i] = t[x] == 0 ? 1.0f : 0.0f;
      planes[7 * n + i] = t[x] == 255 ? 1.0f : 0.0f;
    }
  }
  const float* bg = planes + 6 * n;
  const float* fg = planes + 7 * n;
  // Exact comparison with 1.0f is enough here, since the loop above stores nothing but 0.0f and
  // 1.0f in these planes.
  const bool any_bg = std::find(bg, bg + n, 1.0f) != bg + n;
  const bool any_fg = std::find(fg, fg + n, 1.0f) != fg + n;
  // A trimap without background or without foreground keeps zeros in its three falloff planes,
  // because the transform is skipped for it.
  std::fill(planes + 8 * n, planes + 14 * n, 0.0f);
  if (any_bg && !fba_trimap_transform(bg, W, H, planes + 8 * n)) return false;
  if (any_fg && !fba_trimap_transform(fg, W, H, planes + 11 * n)) return false;
  return true;
}

// Sizes the input and reports its plane count: 3 without guidance, 14 for m_fba, otherwise 4 with
// the trimap as the last plane. The trimap is read only in the guided cases. Both outputs are
// already set when a later step fails, so only the return value tells whether the data is usable.
bool GenMatting::PrepareInput(const cv_image_t* image, const cv_image_t* trimap,
                              std::vector<float>* input, int* planes) const {
  const int W = image->width, H = image->height;
  const size_t n = static_cast<size_t>(W) * H;
  if (!m_guided) {
    *planes = 3;
    input->assign(3 * n, 0.0f);
    return Normalize(image, input->data());
  }
  if (m_fba) {
    *planes = 14;
    input->assign(14 * n, 0.0f);
    return PrepareFbaInput(image, trimap, input->data());
  }
  *planes = 4;
  input->assign(4 * n, 0.0f);
  if (!Normalize(image, input->data())) return false;
  float* tp = input->data() + 3 * n;
  for (int y = 0; y < H; ++y) {
    const unsigned char* t = Row(trimap, y);
    for (int x = 0; x < W; ++x) {
      const int v = t[x];
      float o;
      // The branches differ for in-between bytes. Byte 64 becomes 0.5019608 with m_is_trimap, 64 /
      // 256 = 0.25 with m_is_softtri, and 1 otherwise. In the soft case 254 gives 0.9921875, so
      // only 255 reaches 1.
      if (m_is_trimap) o = v == 0 ? 0.0f : (v == 255 ? 1.0f : 0.5019608f);
      else if (m_is_softtri) o = v == 0 ? 0.0f : (v == 255 ? 1.0f : v * 0.00390625f);
      else o = v == 0 ? 0.0f : 1.0f;
      tp[static_cast<size_t>(y) * W + x] = o;
    }
  }
  return true;
}

// Takes count packed values from net and trimap, pixel for pixel. The order of the tests matters:
// m_is_matting trusts the network everywhere, while the other modes let trimap bytes 0 and 255
// override it.
void GenMatting::DecodeAlpha(const float* net, const uint8_t* trimap, int count, float* out) const {
  for (int i = 0; i < count; ++i) {
    const int t = trimap[i];
    const float N = net[i];
    if (m_is_matting) {
      out[i] = MattingClamp01(N);
    } else if (t == 255 || t == 0) {
      out[i] = t == 255 ? 1.0f : 0.0f;
    } else if (m_is_softtri) {
      // F is the share already known as foreground and U the share left to the network. Byte 64
      // gives F 0 and U 0.5, so a network value of 0.6 yields 0.3; byte 192 gives F 0.5 and U 0.5
      // and yields 0.8; byte 128 passes the network value through.
      const float F = MattingClamp01((t - 128) / 128.0f), U = MattingClamp01((128 - std::abs(t - 128)) / 128.0f);
      out[i] = MattingClamp01(F + N * U);
    } else {
      out[i] = MattingClamp01(N);
    }
  }
}

// Computes alpha from a small network output at full image size: the first four planes of out0 are
// resized to the image and used per pixel as three colour weights and an offset. m_coef_planes is
// scratch space that each call overwrites, and plane must hold W * H floats.
bool GenMatting::GuidedAlpha(const protector::ShadowBlob& out0, const cv_image_t* image,
                             float* plane, const cv_image_t* trimap) {
  const int W = image->width, H = image->height;
  // These checks come before the first resize, which writes W * H floats into each of
  // m_coef_planes; the pixel count is multiplied in 64 bits so that it cannot overflow.
  if (W != m_processhape.m_fixed_width || H != m_processhape.m_fixed_height ||
      !gen_matting::IsColourFormat(image->pixel_format) ||
      static_cast<int64_t>(W) * H > m_capacity)
    return false;
  const int pw = out0.shape_[3], ph = out0.shape_[2];
  const float* src = static_cast<const float*>(out0.data());
  const size_t pplane = static_cast<size_t>(pw) * ph;
  for (int k = 0; k < 4; ++k)
    if (!MattingResizePlane(src + k * pplane, pw, ph, m_coef_planes[k].data(), W, H, 1)) return false;
  OwnedImage tri = MattingResizedTrimap(trimap, W, H);
  if (tri == nullptr) return false;
  int ro, go, bo, bpp;
  MattingRgbOffsets(image->pixel_format, &ro, &go, &bo, &bpp);
  for (int y = 0; y < H; ++y) {
    const unsigned char* px = Row(image, y);
    const unsigned char* tr = Row(tri.get(), y);
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      const int t = tr[x];
      if (t == 255 || t == 0) {
        plane[i] = t == 255 ? 1.0f : 0.0f;
        continue;
      }
      const float R = px[bpp * x + ro], G = px[bpp * x + go], B = px[bpp * x + bo];
      // The weights apply to colours normalised with the same mean and std as in Normalize. For a
      // normalised colour of (1, 0, -1), weights 0.4, 0.2, 0.1 and offset 0.3, E is 0.4 + 0 - 0.1
      // + 0.3 = 0.6.
      const float E = m_coef_planes[0][i] * (R - mean[0]) / std[0] +
                      m_coef_planes[1][i] * (G - mean[1]) / std[1] +
                      m_coef_planes[2][i] * (B - mean[2]) / std[2] + m_coef_planes[3][i];
      if (m_is_whole) {
        plane[i] = MattingClamp01(E);
      } else {
        const float F = MattingClamp01((t - 128) / 128.0f), U = MattingClamp01((128 - std::abs(t - 128)) / 128.0f);
        // F + U never exceeds 1, so the sum needs no clamp. Here E is clamped before weighting,
        // whereas DecodeAlpha clamps the sum: for byte 192 and a network value of -1 this gives
        // 0.5 and DecodeAlpha gives 0.
        plane[i] = F + U * MattingClamp01(E);
      }
    }
  }
  return true;
}

// Shrinks the filter window for small images when m_adaptive_kernel is set. With radius 60 and
// subsample 8, a long side of 400 gives 10 and 2, one of 600 gives 20 and 4, and from 720 on both
// stay as configured. The lower bounds can also raise a small configured radius, for example from
// 4 to 5.
void GenMatting::GuidedWindow(int width, int height, int* radius, int* subsample) const {
  int r = m_guided_radius, s = m_guided_subsample;
  if (m_adaptive_kernel) {
    const int L = std::max(width, height);
    if (L < 480) {
      s = std::max(s / 4, 1);
      r = std::max(r / 6, 5);
    } else if (L < 720) {
      s = std::max(s / 2, 1);
      r = std::max(r / 3, 10);
    }
  }
  *radius = r;
  *subsample = s;
}

// Places the plane in alpha, then optionally filters it along the guide's edges (mode bit 4), then
// optionally stretches its range (mode bit 8 or m_th_valid). Alpha must be a one-channel float
// image. It is modified in place, so a false return can leave it partly processed.
bool GenMatting::FinishAlpha(const float* plane, int pw, int ph, const cv_image_t* guide,
                             cv_image_t* alpha, int mode, const int* shape,
                             const GenMattingRect* rect) const {
  const int AW = alpha->width, AH = alpha->height;
  const uint64_t alpha_step = static_cast<uint64_t>(cv_image_row_step(alpha));
  // The plane lands in alpha's rows directly: resized through a view of the
  // target region, or copied when the sizes agree.
  auto place = [&](int x0, int y0, int w, int h) {
    float* origin = reinterpret_cast<float*>(Row(alpha, y0)) + x0;
    if (w != pw || h != ph) {
      FastImageMat s = velrix_mat_f32(1, pw, ph, 0, const_cast<float*>(plane));
      // The view keeps alpha's own row step, in bytes, so the rows of a narrower region still land
      // in successive rows of alpha.
      FastImageMat d = velrix_mat_f32(1, w, h, alpha_step, origin);
      const mvr_status st = velrix_resize_bilinear_f32_c1(&s, &d);
      if (st != 0) DZ_LOGE("matting: resize %d x %d -> %d x %d failed (%d)", pw, ph, w, h, st);
      return st == 0;
    }
    for (int y = 0; y < h; ++y)
      std::memcpy(reinterpret_cast<float*>(Row(alpha, y0 + y)) + x0,
                  plane + static_cast<size_t>(y) * w, static_cast<size_t>(w) * 4);
    return true;
  };
  // The values in shape are not read; it only has to be non-null, together with rect, for the
  // paste into a region. Otherwise the plane covers the whole of alpha.
  if (shape != nullptr && rect != nullptr) {
    // The rectangle's corners are inclusive: x0 = 10 and x1 = 19 make a width of 10.
    const int rw = rect->x1 - rect->x0 + 1, rh = rect->y1 - rect->y0 + 1;
    if (!place(rect->x0, rect->y0, rw, rh)) return false;
    // Zeros around the pasted region.
    for (int y = 0; y < AH; ++y) {
      float* row = reinterpret_cast<float*>(Row(alpha, y));
      if (y < rect->y0 || y > rect->y1) {
        std::memset(row, 0, static_cast<size_t>(AW) * 4);
        continue;
      }
      // With AW = 100, x0 = 10 and x1 = 19 this clears 10 floats on the left and 80 from column 20
      // on. The rectangle must lie inside alpha, as a negative count would wrap to a huge size_t.
      std::memset(row, 0, static_cast<size_t>(rect->x0) * 4);
      std::memset(row + rect->x1 + 1, 0, static_cast<size_t>(AW - rect->x1 - 1) * 4);
    }
  } else if (!place(0, 0, AW, AH)) {
    return false;
  }

  // The guide is used only under this bit, so it may be null otherwise.
  if (mode & 4) {
    const int GW = guide->width, GH = guide->height;
    OwnedImage grey = NewImage(GW, GH, CV_PIX_FMT_GRAY8);
    if (grey == nullptr || cv_common_color_convert(guide, grey.get()) != 0) return false;
    // Every value is written below: no zero fill first.
    std::unique_ptr<float[]> g(new (std::nothrow) float[static_cast<size_t>(GW) * GH]);
    if (g == nullptr) return false;
    for (int y = 0; y < GH; ++y) {
      const unsigned char* row = Row(grey.get(), y);
      for (int x = 0; x < GW; ++x) g[static_cast<size_t>(y) * GW + x] = row[x] * (1.0f / 255);
    }
    int r, s;
    GuidedWindow(GW, GH, &r, &s);
    FastImageMat gm = velrix_mat_f32(1, GW, GH, 0, g.get());
    // Filtered in place: the fast filter reads its input only while
    // reducing it, before any output row is written (the guide and the
    // alpha have one size, checked by the filter).
    FastImageMat am = velrix_mat_f32(1, AW, AH, alpha_step, alpha->data);
    const mvr_status st = velrix_fast_guided_filter_f32_c1(&gm, &am, &am, r, s, m_guided_eps);
    if (st != 0) {
      DZ_LOGE("matting: guided filter (r %d, s %d) on %d x %d failed (%d)", r, s, GW, GH, st);
      return false;
    }
  }

  if ((mode & 8) || m_th_valid) {
    // With bounds 0.2 and 0.8, an alpha of 0.35 becomes 0.25, and 0.1 becomes 0. Equal bounds
    // would divide by zero, so they act as a hard threshold instead.
    const float lo = m_th_post_low, hi = m_th_post_high;
    for (int y = 0; y < AH; ++y) {
      float* a = reinterpret_cast<float*>(Row(alpha, y));
      for (int x = 0; x < AW; ++x)
        a[x] = hi != lo ? MattingClamp01((a[x] - lo) / (hi - lo)) : (a[x] > lo ? 1.0f : 0.0f);
    }
  }
  return true;
}

// Adds the network's colour corrections to the foreground, which must already hold the picture in
// three bytes per pixel. With a rectangle the trimap selects the pixels to change; without one,
// alpha does.
bool GenMatting::UpdateForeground(const float* colour, int pw, int ph, const cv_image_t* alpha,
                                  const cv_image_t* trimap, cv_image_t* foreground,
                                  const GenMattingRect* rect) {
  // A correction of -0.2 moves byte 200 by -51 to 149. The clamp comes before the narrowing to a
  // byte, which would otherwise wrap around.
  auto update = [](unsigned char* px, const float* c) {
    for (int k = 0; k < 3; ++k)
      px[k] = static_cast<unsigned char>(
          dz::saturate_f32_to_i32(std::min(std::max(px[k] + c[k] * 255.0f, 0.0f), 255.0f)));
  };
  if (rect != nullptr) {
    const int rw = rect->x1 - rect->x0 + 1, rh = rect->y1 - rect->y0 + 1;
    std::vector<float> c(static_cast<size_t>(rw) * rh * 3);
    if (!MattingResizePlane(colour, pw, ph, c.data(), rw, rh, 3)) return false;
    OwnedImage tri;
    const cv_image_t* t = trimap;
    if (trimap->width != rw || trimap->height != rh) {
      tri = MattingResizedTrimap(trimap, rw, rh);
      if (tri == nullptr) return false;
      t = tri.get();
    }
    for (int y = 0; y < rh; ++y) {
      // The foreground is addressed in frame coordinates, while the trimap and the resized
      // corrections start at the rectangle's corner. Trimap bytes up to 10 and from 245 count as
      // known, and those pixels keep their colour.
      unsigned char* fg = Row(foreground, rect->y0 + y) + 3 * rect->x0;
      const unsigned char* tr = Row(t, y);
      for (int x = 0; x < rw; ++x)
        if (tr[x] >= 11 && tr[x] <= 244) update(fg + 3 * x, &c[(static_cast<size_t>(y) * rw + x) * 3]);
    }
    return true;
  }
  if (alpha == nullptr) return false;
  const int AW = alpha->width, AH = alpha->height;
  // The member buffer keeps its capacity between calls, so frames of one size do not allocate
  // again.
  m_color_plane.assign(static_cast<size_t>(AW) * AH * 3, 0.0f);
  if (!MattingResizePlane(colour, pw, ph, m_color_plane.data(), AW, AH, 3)) return false;
  for (int y = 0; y < AH; ++y) {
    // Only partly transparent pixels are corrected. The exact comparisons work for alpha that was
    // clamped, since a clamp yields exactly 0 or 1 at its ends.
    const float* a = reinterpret_cast<const float*>(Row(alpha, y));
    unsigned char* fg = Row(foreground, y);
    for (int x = 0; x < AW; ++x)
      if (a[x] != 0.0f && a[x] != 1.0f)
        update(fg + 3 * x, &m_color_plane[(static_cast<size_t>(y) * AW + x) * 3]);
  }
  return true;
}
