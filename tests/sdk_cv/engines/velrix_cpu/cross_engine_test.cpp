// Every key both engines serve, run once on each (engine override in the
// context) on the same input: crops, rotations and byte moves agree exactly;
// resampling and colour arithmetic agree within the rounding the two engines
// do differently; warps are compared where every sample lies inside the
// source and blurs away from the border, where the engines' border rules
// differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ImageAPI/ImageAPI.h"
#include "velrix_test_util.h"

namespace sdk_cv {
namespace {

constexpr int kRows = 16, kCols = 24;
// The YUV-to-RGB paths differ by design: the fast YUV420P paths use limited
// range (luma 16..235) and the fast NV12/NV21 decoders other chroma weights
// than the portable fixed-point row kernels; on the test ramp (chroma within
// about 60 of 128) that stays below this.
constexpr double kYuvRuleTolerance = 24;

// Largest difference between two images of one format, skipping `margin`
// rows and columns at every edge. Planar and 4:2:0 images compare all bytes.
double MaxDiff(const IMat& a, const IMat& b, int margin) {
  const bool floats = ElementSize(a.ElemType()) == 4;
  const bool whole = IsYuv420Format(a.Format()) || IsPlanarFormat(a.Format());
  const int rows = whole ? 1 : a.Rows();
  const size_t row_bytes = whole ? vtest::ImageBytes(a)
                                 : static_cast<size_t>(a.Cols()) * FormatChannels(a.Format()) *
                                       ElementSize(a.ElemType());
  const size_t px = whole ? 1 : row_bytes / a.Cols();
  if (whole) margin = 0;
  double worst = 0;
  for (int r = margin; r < rows - margin; ++r) {
    const uint8_t* pa = a.ImageData(0) + static_cast<size_t>(r) * row_bytes;
    const uint8_t* pb = b.ImageData(0) + static_cast<size_t>(r) * row_bytes;
    for (size_t k = margin * px; k < row_bytes - margin * px; k += floats ? 4 : 1) {
      double va, vb;
      if (floats) {
        va = *reinterpret_cast<const float*>(pa + k);
        vb = *reinterpret_cast<const float*>(pb + k);
      } else {
        va = pa[k];
        vb = pb[k];
      }
      worst = std::max(worst, std::fabs(va - vb));
    }
  }
  return worst;
}

// A smooth image: a gentle ramp in every byte, so that resampling positions
// and chroma subsampling rules change values by little.
void FillSmooth(IMat& m) {
  const bool floats = ElementSize(m.ElemType()) == 4;
  const size_t n = vtest::ImageBytes(m) / (floats ? 4 : 1);
  const size_t row = n / (IsYuv420Format(m.Format()) ? m.Rows() * 3 / 2 : m.Rows());
  for (size_t k = 0; k < n; ++k) {
    const double v = 40 + 3.0 * static_cast<double>(k / row) + 2.0 * static_cast<double>(k % row) / 4;
    if (floats) {
      reinterpret_cast<float*>(m.ImageData(0))[k] = static_cast<float>(v);
    } else {
      m.ImageData(0)[k] = static_cast<uint8_t>(std::min(v, 250.0));
    }
  }
}

enum class Input { kNoise, kSmooth };

// Runs `op` under each engine into fresh outputs of `out_rows` x `out_cols`
// and checks the difference, the fast result first multiplied by `fast_scale`.
double Compare(PixelFormat in_fmt, PixelFormat out_fmt, int out_rows, int out_cols, int margin,
               double tolerance, const std::function<void(const IMat&, IMat&)>& op,
               const std::string& what, Input input = Input::kNoise, float fast_scale = 1.f) {
  SCOPED_TRACE(what + " " + std::to_string(in_fmt) + "->" + std::to_string(out_fmt));
  IMat in(DEV_CPU, 1, kRows, kCols, in_fmt);
  if (input == Input::kSmooth) {
    FillSmooth(in);
  } else {
    vtest::Fill(in, 11);
  }
  IMat portable(DEV_CPU, 1, out_rows, out_cols, out_fmt);
  IMat fast(DEV_CPU, 1, out_rows, out_cols, out_fmt);
  vtest::Zero(portable);
  vtest::Zero(fast);
  {
    vtest::EngineOverride o(internal_cpu_engine());
    op(in, portable);
  }
  {
    vtest::EngineOverride o(velrix_cpu_engine());
    op(in, fast);
  }
  if (fast_scale != 1.f) {
    float* f = reinterpret_cast<float*>(fast.ImageData(0));
    for (size_t k = 0; k < vtest::ImageBytes(fast) / 4; ++k) f[k] *= fast_scale;
  }
  const double diff = MaxDiff(portable, fast, margin);
  EXPECT_LE(diff, tolerance);
  ::testing::Test::RecordProperty(what + "_" + std::to_string(in_fmt) + "_" + std::to_string(out_fmt),
                 std::to_string(diff));
  return diff;
}

template <typename Key, typename Func>
bool BothServe(const ImageOpRegistry<Key, Func>& registry, const Key& key) {
  auto it = registry.find(key);
  return it != registry.end() && it->second.count(internal_cpu_engine()) &&
         it->second.count(velrix_cpu_engine());
}

bool PortableIsIn() { return !resize_funcs().empty() && BothServe(resize_funcs(), PIX_FMT_GRAY8); }

TEST(VelrixCrossEngine, GeometryAgrees) {
  if (!PortableIsIn()) GTEST_SKIP() << "portable engine not registered";
  int compared = 0;
  for (const auto& key : resize_funcs()) {
    if (!BothServe(resize_funcs(), key.first)) continue;
    const bool f32 = ElementSize(FormatElementType(key.first)) == 4;
    for (InterpType t : {INTERP_BILINEAR, INTERP_AREA}) {
      Compare(key.first, key.first, 8, 12, 0, f32 ? 1e-3 : 1.0,
              [t](const IMat& in, IMat& out) { Resize(in, out, t); }, "resize " + std::to_string(t));
      Compare(key.first, key.first, 10, 14, 0, f32 ? 1e-3 : 1.0,
              [t](const IMat& in, IMat& out) { Resize(in, out, t); }, "resize " + std::to_string(t));
    }
    ++compared;
  }
  for (const auto& key : crop_funcs()) {
    if (!BothServe(crop_funcs(), key.first)) continue;
    Compare(key.first, key.first, 6, 10, 0, 0,
            [](const IMat& in, IMat& out) { Crop(in, 5, 3, out); }, "crop");
    ++compared;
  }
  for (const auto& key : rotate_funcs()) {
    if (!BothServe(rotate_funcs(), key.first)) continue;
    for (int degree : {90, 180, 270}) {
      const bool quarter = degree != 180;
      Compare(key.first, key.first, quarter ? kCols : kRows, quarter ? kRows : kCols, 0, 0,
              [degree](const IMat& in, IMat& out) { Rotate(in, degree, out); },
              "rotate " + std::to_string(degree));
    }
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// The pixels of an image's window, row after row without the row padding.
std::vector<uint8_t> WindowBytes(const IMat& m) {
  const size_t row = static_cast<size_t>(m.Cols()) * FormatChannels(m.Format()) *
                     ElementSize(m.ElemType());
  std::vector<uint8_t> out;
  for (int r = 0; r < m.Rows(); ++r) {
    const uint8_t* p = m.ImageData(0) + static_cast<size_t>(r) * m.Steps()[1];
    out.insert(out.end(), p, p + row);
  }
  return out;
}

// Largest difference between two packed images of one format.
double PackedDiff(const IMat& a, const IMat& b) {
  const std::vector<uint8_t> x = WindowBytes(a), y = WindowBytes(b);
  double worst = 0;
  const bool floats = ElementSize(a.ElemType()) == 4;
  for (size_t k = 0; k < x.size(); k += floats ? 4 : 1) {
    double va = x[k], vb = y[k];
    if (floats) {
      float fa, fb;
      std::memcpy(&fa, &x[k], 4);
      std::memcpy(&fb, &y[k], 4);
      va = fa;
      vb = fb;
    }
    worst = std::max(worst, std::fabs(va - vb));
  }
  return worst;
}

// The portable resize of a window of a larger image (rows longer than the
// window) into a window of another: the same pixels as from packed copies,
// nothing written outside the destination window, and within the rounding of
// the fast engine's result.
TEST(VelrixCrossEngine, PortableResizeOfWindowsAndPaddedRows) {
  if (!PortableIsIn()) GTEST_SKIP() << "portable engine not registered";
  const PixelFormat formats[] = {PIX_FMT_GRAY8, PIX_FMT_BGR24, PIX_FMT_RGB24, PIX_FMT_BGRA,
                                 PIX_FMT_RGBA,  PIX_FMT_ARGB,  PIX_FMT_ABGR,  PIX_FMT_BGRF,
                                 PIX_FMT_RGBF,  PIX_FMT_GRAYF32};
  struct Window {
    int parent, left, top, cols, rows;
  };
  // Source windows: 8 of 16 columns, 30 x 30 of 40 x 40. Destinations: a
  // halving, an uneven reduction and an enlargement, each inside a parent.
  const Window sources[] = {{16, 4, 2, 8, 8}, {40, 5, 4, 30, 30}};
  const Window targets[] = {{24, 3, 2, 15, 15}, {24, 1, 5, 11, 7}, {48, 6, 3, 37, 33}};
  for (PixelFormat fmt : formats) {
    const bool f32 = ElementSize(FormatElementType(fmt)) == 4;
    for (const Window& sw : sources) {
      IMat in_parent(DEV_CPU, 1, sw.parent, sw.parent, fmt);
      vtest::Fill(in_parent, 3 + fmt);
      const IMat in = CropView(in_parent, sw.left, sw.top, sw.left + sw.cols, sw.top + sw.rows);
      IMat packed_in(DEV_CPU, 1, sw.rows, sw.cols, fmt);
      const std::vector<uint8_t> window = WindowBytes(in);
      std::memcpy(packed_in.ImageData(0), window.data(), window.size());
      for (const Window& tw : targets) {
        if (tw.cols > sw.cols * 2) continue;
        for (InterpType t : {INTERP_BILINEAR, INTERP_AREA}) {
          SCOPED_TRACE("format " + std::to_string(fmt) + " " + std::to_string(sw.cols) + " -> " +
                       std::to_string(tw.cols) + "x" + std::to_string(tw.rows) + " interp " +
                       std::to_string(t));
          IMat out_parent(DEV_CPU, 1, tw.parent, tw.parent, fmt);
          std::memset(out_parent.ImageData(0), 0xA5, vtest::ImageBytes(out_parent));
          IMat out = CropView(out_parent, tw.left, tw.top, tw.left + tw.cols, tw.top + tw.rows);
          IMat packed_out(DEV_CPU, 1, tw.rows, tw.cols, fmt);
          IMat fast_out(DEV_CPU, 1, tw.rows, tw.cols, fmt);
          {
            vtest::EngineOverride o(internal_cpu_engine());
            Resize(in, out, t);
            Resize(packed_in, packed_out, t);
          }
          EXPECT_EQ(WindowBytes(out), WindowBytes(packed_out));
          // Every byte of the parent outside the window keeps its fill.
          const size_t px = static_cast<size_t>(FormatChannels(fmt)) * (f32 ? 4 : 1);
          const std::vector<uint8_t> whole = vtest::Bytes(out_parent);
          size_t touched = 0;
          for (size_t k = 0; k < whole.size(); ++k) {
            const size_t r = k / (px * tw.parent), c = (k % (px * tw.parent)) / px;
            const bool inside = r >= static_cast<size_t>(tw.top) &&
                                r < static_cast<size_t>(tw.top + tw.rows) &&
                                c >= static_cast<size_t>(tw.left) &&
                                c < static_cast<size_t>(tw.left + tw.cols);
            if (!inside && whole[k] != 0xA5) ++touched;
          }
          EXPECT_EQ(touched, 0u);
          if (BothServe(resize_funcs(), fmt)) {
            vtest::EngineOverride o(velrix_cpu_engine());
            Resize(packed_in, fast_out, t);
            EXPECT_LE(PackedDiff(packed_out, fast_out), f32 ? 1e-3 : 1.0);
          }
        }
      }
    }
  }
}

TEST(VelrixCrossEngine, ColourConversionsAgree) {
  if (!PortableIsIn()) GTEST_SKIP() << "portable engine not registered";
  for (const auto& key : cvt_color_funcs()) {
    if (!BothServe(cvt_color_funcs(), key.first)) continue;
    const PixelFormat in = key.first.first, out = key.first.second;
    // Byte moves agree exactly on any input. The arithmetic ones differ by
    // rule: the fast encoders take a 2 x 2 block's chroma from its top-left
    // pixel where the portable ones average the block, and the fast YUV420P
    // paths use limited range and the fast NV12/NV21 decoders other weights.
    // So they are compared on a smooth image, the decoders and YUV420P within
    // the rule difference, the NV12/NV21 encoders within rounding.
    const bool yuv = IsYuv420Format(in) || IsYuv420Format(out);
    const bool rules = IsYuv420Format(in) || out == PIX_FMT_YUV420P;
    const bool arithmetic = yuv || (out == PIX_FMT_GRAY8 && in != PIX_FMT_GRAY8);
    Compare(in, out, kRows, kCols, 0, rules ? kYuvRuleTolerance : arithmetic ? 3.0 : 0.0,
            [](const IMat& i, IMat& o) { CvtColor(i, o); }, "cvt",
            arithmetic ? Input::kSmooth : Input::kNoise);
  }
}

TEST(VelrixCrossEngine, WarpsAgreeInsideTheSource) {
  if (!PortableIsIn()) GTEST_SKIP() << "portable engine not registered";
  Matx33f m;
  const float v[9] = {0.55f, 0.1f, 2.3f, -0.05f, 0.6f, 1.7f, 0.f, 0.f, 1.f};
  for (int i = 0; i < 9; ++i) m.val[i] = v[i];
  Matx33f p = m;
  p.val[6] = 0.002f;
  p.val[7] = 0.001f;
  const Vec4d border{};
  for (const auto& key : warp_affine_funcs()) {
    if (!BothServe(warp_affine_funcs(), key.first)) continue;
    const bool f32 = ElementSize(FormatElementType(key.first.second)) == 4;
    Compare(key.first.first, key.first.second, 10, 12, 0, f32 ? 0.05 : 1.0,
            [&](const IMat& in, IMat& out) {
              WarpAffine(in, m, out, INTERP_BILINEAR, BORDER_CONSTANT, border);
            },
            "warp_affine", Input::kSmooth);
  }
  for (const auto& key : warp_perspective_funcs()) {
    if (!BothServe(warp_perspective_funcs(), key.first)) continue;
    const bool f32 = ElementSize(FormatElementType(key.first.second)) == 4;
    // The fast grey-to-float warp writes samples / 255, the portable one the
    // samples themselves.
    const bool to_unit = key.first.first == PIX_FMT_GRAY8 && f32;
    Compare(key.first.first, key.first.second, 10, 12, 0, f32 ? 0.05 : 1.0,
            [&](const IMat& in, IMat& out) {
              WarpPerspective(in, p, out, INTERP_BILINEAR, BORDER_REPLICATE, border);
            },
            "warp_perspective", Input::kSmooth, to_unit ? 255.f : 1.f);
  }
}

// Borders the library routines do not serve (a constant that is not 0, other
// modes) are served on the fast engine as on the portable one: same border
// pixels, same samples.
TEST(VelrixCrossEngine, WarpsHonourEveryBorder) {
  if (!PortableIsIn()) GTEST_SKIP() << "portable engine not registered";
  // Half of each output maps outside the source.
  const float v[9] = {1.1f, 0.2f, -6.0f, -0.1f, 0.9f, -3.0f, 0.f, 0.f, 1.f};
  Matx33f m;
  for (int i = 0; i < 9; ++i) m.val[i] = v[i];
  Matx33f p = m;
  p.val[6] = 0.002f;
  using Warp = void (*)(const IMat&, const Matx33f&, IMat&, InterpType, BorderMode, const Vec4d&,
                        IMatDevice);
  const struct {
    const char* name;
    const WarpRegistry& registry;
    Warp warp;
    const Matx33f& matrix;
    BorderMode border;
  } cases[] = {{"affine constant", warp_affine_funcs(), WarpAffine, m, BORDER_CONSTANT},
               {"affine replicate", warp_affine_funcs(), WarpAffine, m, BORDER_REPLICATE},
               {"perspective constant", warp_perspective_funcs(), WarpPerspective, p,
                BORDER_CONSTANT},
               {"perspective transparent", warp_perspective_funcs(), WarpPerspective, p,
                BORDER_TRANSPARENT}};
  int compared = 0;
  for (const auto& c : cases)
    for (const auto& key : c.registry) {
      if (!BothServe(c.registry, key.first)) continue;
      const bool f32 = ElementSize(FormatElementType(key.first.second)) == 4;
      // The fast grey-to-float warp writes samples / 255 (its border as given).
      const bool to_unit = key.first.first == PIX_FMT_GRAY8 && f32;
      const Vec4d border = to_unit ? Vec4d{} : Vec4d{{70, 20, 230, 140}};
      Compare(key.first.first, key.first.second, 10, 12, 0, f32 ? 0.05 : 0.0,
              [&](const IMat& in, IMat& out) {
                c.warp(in, c.matrix, out, INTERP_BILINEAR, c.border, border, DEV_DEFAULT);
              },
              c.name, Input::kSmooth, to_unit ? 255.f : 1.f);
      ++compared;
    }
  EXPECT_GE(compared, 8);
  // The fast engine's own keys: a constant border is the given pixel.
  IMat in(DEV_CPU, 1, 6, 8, PIX_FMT_ARGB), out(DEV_CPU, 1, 4, 4, PIX_FMT_ARGB);
  vtest::Fill(in, 3);
  Matx33f far;
  const float shift[9] = {1.f, 0.f, 100.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f};
  for (int i = 0; i < 9; ++i) far.val[i] = shift[i];
  vtest::EngineOverride o(velrix_cpu_engine());
  WarpPerspective(in, far, out, INTERP_BILINEAR, BORDER_CONSTANT, Vec4d{{1, 2, 3, 4}},
                  DEV_DEFAULT);
  for (int k = 0; k < 16 * 4; ++k) EXPECT_EQ(out.ImageData(0)[k], 1 + k % 4) << k;
}

// A replicated edge does not depend on the border value: with a zero border
// value the fast engine's affine warps repeat the edge as the portable
// engine's do.
TEST(VelrixCrossEngine, AffineReplicateWithAZeroBorderValue) {
  if (!PortableIsIn()) GTEST_SKIP() << "portable engine not registered";
  const float v[9] = {1.1f, 0.2f, -6.0f, -0.1f, 0.9f, -3.0f, 0.f, 0.f, 1.f};
  Matx33f m;
  for (int i = 0; i < 9; ++i) m.val[i] = v[i];
  int compared = 0;
  for (const auto& key : warp_affine_funcs()) {
    if (!BothServe(warp_affine_funcs(), key.first) || key.first.first != key.first.second) continue;
    const bool f32 = ElementSize(FormatElementType(key.first.second)) == 4;
    Compare(key.first.first, key.first.second, 10, 12, 0, f32 ? 0.05 : 0.0,
            [&](const IMat& in, IMat& out) {
              WarpAffine(in, m, out, INTERP_BILINEAR, BORDER_REPLICATE, Vec4d{}, DEV_DEFAULT);
            },
            "affine replicate, zero border value", Input::kSmooth);
    ++compared;
  }
  EXPECT_GE(compared, 4);
}

// A source side of exactly 32768 is already past the library's 16-bit fixed
// point: served all the same. Element k of the row holds 2k mod 256, so a
// sample halfway between 32760 + j and 32761 + j is 241 + 2j.
TEST(VelrixCrossEngine, AffineWarpOfASourceSideOf32768) {
  IMat in(DEV_CPU, 1, 2, 32768, PIX_FMT_GRAY8), out(DEV_CPU, 1, 1, 4, PIX_FMT_GRAY8);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 32768; ++c) in.ImageData(0)[r * 32768 + c] = static_cast<uint8_t>((2 * c) & 0xFF);
  Matx33f m;
  m(0, 0) = m(1, 1) = m(2, 2) = 1.f;
  m(0, 2) = 32760.5f;
  const WarpFunc& warp = warp_affine_funcs().at({PIX_FMT_GRAY8, PIX_FMT_GRAY8}).at(velrix_cpu_engine());
  warp(in, m, out, INTERP_BILINEAR, BORDER_CONSTANT, Vec4d{}, GetDefaultContext());
  for (int j = 0; j < 4; ++j) EXPECT_EQ(out.ImageData(0)[j], 241 + 2 * j) << j;
}

// The fast engine's own affine entries read only the first two rows of the
// matrix (WarpAffine also sets the third, but the registry entries are called
// directly too): a third row left at zero, or holding anything else, samples
// as (0, 0, 1) does, on the library path (border 0) and on the image base path
// (any other constant). Moving two columns left puts source column c + 2 at column c;
// column 7 samples past the right edge. The last row samples the bottom edge,
// which the two paths border differently, so rows 0-4 are compared.
TEST(VelrixCrossEngine, AffineWarpsIgnoreTheThirdMatrixRow) {
  IMat in(DEV_CPU, 1, 6, 8, PIX_FMT_GRAY8), out(DEV_CPU, 1, 6, 8, PIX_FMT_GRAY8);
  vtest::Fill(in, 9);
  const float third_rows[][3] = {{0.f, 0.f, 0.f}, {0.01f, -0.02f, 3.f}};
  const WarpFunc& warp = warp_affine_funcs().at({PIX_FMT_GRAY8, PIX_FMT_GRAY8}).at(velrix_cpu_engine());
  for (const auto& row : third_rows)
    for (double border : {0.0, 9.0}) {
      SCOPED_TRACE("border " + std::to_string(border) + " third row " + std::to_string(row[2]));
      Matx33f m;
      m(0, 0) = m(1, 1) = 1.f;
      m(0, 2) = 2.f;
      for (int c = 0; c < 3; ++c) m(2, c) = row[c];
      vtest::Zero(out);
      warp(in, m, out, INTERP_BILINEAR, BORDER_CONSTANT, Vec4d{{border, 0, 0, 0}}, GetDefaultContext());
      for (int r = 0; r < 5; ++r) {
        const uint8_t* s = in.ImageData(0) + r * 8;
        const uint8_t* d = out.ImageData(0) + r * 8;
        for (int c = 0; c <= 4; ++c) EXPECT_EQ(d[c], s[c + 2]) << r << "," << c;
        EXPECT_EQ(d[7], border) << r;
      }
    }
}

// Frames take sides up to 100000 pixels, past the 16-bit fixed point in
// which the library's bilinear affine routines address their source: a
// bilinear affine warp out of a 40000-pixel row or column is served all the
// same. Element k along the long side of channel ch holds (2k + 10 ch) mod
// 256, so a sample halfway between elements 32800 + j and 32801 + j is their
// mean, 65 + 2j + 10 ch, worked out by hand.
TEST(VelrixCrossEngine, AffineWarpsReadSourcesPastTheFixedPointRange) {
  constexpr int kLong = 40000, kShort = 4, kOut = 8;
  const PixelFormat formats[] = {PIX_FMT_GRAY8, PIX_FMT_BGR24, PIX_FMT_RGBA, PIX_FMT_GRAYF32};
  for (PixelFormat f : formats)
    for (bool wide : {true, false}) {
      SCOPED_TRACE(std::to_string(f) + (wide ? " wide" : " tall"));
      const int ch = FormatChannels(f);
      const bool floats = f == PIX_FMT_GRAYF32;
      IMat in(DEV_CPU, 1, wide ? kShort : kLong, wide ? kLong : kShort, f);
      IMat out(DEV_CPU, 1, wide ? 2 : kOut, wide ? kOut : 2, f);
      vtest::Zero(out);
      const auto at = [&](const IMat& m, int r, int c, int n) -> float* {
        return reinterpret_cast<float*>(m.ImageData(0) + static_cast<size_t>(r) * m.Steps()[1] +
                                        static_cast<size_t>(c * ch + n) * (floats ? 4 : 1));
      };
      for (int r = 0; r < in.Rows(); ++r)
        for (int c = 0; c < in.Cols(); ++c)
          for (int n = 0; n < ch; ++n) {
            const int v = (2 * (wide ? c : r) + 10 * n) & 0xFF;
            if (floats) {
              *at(in, r, c, n) = static_cast<float>(v);
            } else {
              *reinterpret_cast<uint8_t*>(at(in, r, c, n)) = static_cast<uint8_t>(v);
            }
          }
      Matx33f m;
      m(0, 0) = m(1, 1) = m(2, 2) = 1.f;
      (wide ? m(0, 2) : m(1, 2)) = 32800.5f;
      const WarpFunc& warp = warp_affine_funcs().at({f, f}).at(velrix_cpu_engine());
      warp(in, m, out, INTERP_BILINEAR, BORDER_CONSTANT, Vec4d{}, GetDefaultContext());
      for (int j = 0; j < kOut; ++j)
        for (int across = 0; across < 2; ++across)
          for (int n = 0; n < ch; ++n) {
            const int r = wide ? across : j, c = wide ? j : across;
            const float got = floats ? *at(out, r, c, n)
                                     : *reinterpret_cast<const uint8_t*>(at(out, r, c, n));
            EXPECT_NEAR(got, 65 + 2 * j + 10 * n, floats ? 1e-3 : 0.0)
                << "row " << r << " column " << c << " channel " << n;
          }
    }
}

// Matrices and border values from outside data: huge, infinite and
// not-a-number entries go through every warp of both engines and the border
// modes each takes without an out-of-range conversion or
// a read outside the source (the sanitizers watch).
TEST(VelrixCrossEngine, WarpsSurviveNonFiniteMatricesAndBorders) {
  if (!PortableIsIn()) GTEST_SKIP() << "portable engine not registered";
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  const float matrices[][9] = {{1e12f, 0, 0, 0, 1e12f, 0, 0, 0, 1},
                               {1, 0, -3e9f, 0, 1, 5e9f, 0, 0, 1},
                               {inf, 0, 0, 0, 1, 0, 0, 0, 1},
                               {nan, nan, nan, nan, nan, nan, nan, nan, nan},
                               {1, 0, 0, 0, 1, 0, 1e-30f, 0, 1e-30f}};
  const double big = 1e300;
  const Vec4d borders[] = {Vec4d{{big, -big, big, -big}}, Vec4d{{std::nan(""), 0, 0, 0}}};
  using Warp = void (*)(const IMat&, const Matx33f&, IMat&, InterpType, BorderMode, const Vec4d&,
                        IMatDevice);
  struct Family {
    const WarpRegistry& registry;
    Warp warp;
  };
  const Family families[] = {{warp_affine_funcs(), WarpAffine},
                             {warp_perspective_funcs(), WarpPerspective}};
  int runs = 0;
  for (const Family& f : families)
    for (const auto& key : f.registry)
      for (const auto& engine : key.second) {
        IMat in(DEV_CPU, 1, 12, 16, key.first.first);
        vtest::Fill(in, 5);
        IMat out(DEV_CPU, 1, 8, 10, key.first.second);
        vtest::EngineOverride o(engine.first);
        for (const auto& values : matrices)
          for (BorderMode b : {BORDER_CONSTANT, BORDER_REPLICATE, BORDER_TRANSPARENT})
            for (const Vec4d& border : borders) {
              Matx33f m;
              for (int i = 0; i < 9; ++i) m.val[i] = values[i];
              f.warp(in, m, out, INTERP_BILINEAR, b, border, DEV_DEFAULT);
              ++runs;
            }
      }
  EXPECT_GT(runs, 0);
}

TEST(VelrixCrossEngine, BlursAgreeAwayFromTheBorder) {
  if (!PortableIsIn()) GTEST_SKIP() << "portable engine not registered";
  for (const auto& key : gaussian_blur_funcs()) {
    if (!BothServe(gaussian_blur_funcs(), key.first)) continue;
    const bool f32 = ElementSize(FormatElementType(key.first)) == 4;
    // Integer taps in 1/256 against float taps with rounding: one step apart
    // at most on a smooth image.
    Compare(key.first, key.first, kRows, kCols, 2, f32 ? 1e-3 : 1.0,
            [](const IMat& in, IMat& out) { GaussianBlur(in, out, 5, 1.0f); }, "gaussian_blur",
            Input::kSmooth);
  }
}

}  // namespace
}  // namespace sdk_cv
