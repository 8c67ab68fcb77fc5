// Crop: the rectangle checks in their order, the copy path and the scaled
// paths of every element type and channel count.
#include <cmath>

#include "velrix_crop.h"
#include "velrix_test_kit.h"

using namespace velrix_test;

namespace {

using CropU8 = mvr_status (*)(const FastImageMat*, VelrixPoint, uint32_t, const FastImageMat*);
using CropF32 = mvr_status (*)(const FastImageMat*, VelrixPoint, float, const FastImageMat*);

// Exactly one of u8 and f32 is set per entry; layout() and run() both pick the element type by
// testing u8, so a row with neither would call a null f32. run() converts the scale to uint32_t
// for byte entries, which is defined only for scales that truncate to a value in that range, so
// callers must keep negative ones away.
struct CropEntry {
  const char* name;
  CropU8 u8;
  CropF32 f32;
  int cn;
  Layout layout() const { return u8 ? U8(cn) : F32(cn); }
  mvr_status run(const FastImageMat* s, VelrixPoint o, float scale, const FastImageMat* d) const {
    return u8 ? u8(s, o, static_cast<uint32_t>(scale), d) : f32(s, o, scale, d);
  }
};

const CropEntry kEntries[] = {
    {"u8_c1", velrix_crop_u8_c1, nullptr, 1},  {"u8_c2", velrix_crop_u8_c2, nullptr, 2},
    {"u8_c3", velrix_crop_u8_c3, nullptr, 3},  {"u8_c4", velrix_crop_u8_c4, nullptr, 4},
    {"f32_c1", nullptr, velrix_crop_f32_c1, 1}, {"f32_c2", nullptr, velrix_crop_f32_c2, 2},
    {"f32_c3", nullptr, velrix_crop_f32_c3, 3}, {"f32_c4", nullptr, velrix_crop_f32_c4, 4},
};

// Reference value of one cropped element.
double crop_ref(const CropEntry& e, double s, float scale) {
  // Scale 1 stands for the copy path, where the element comes through untouched: no rounding and
  // no clamp.
  if (scale == 1.0f) return s;
  const float p = static_cast<float>(s) * scale;
  if (!e.u8) return p;
  // Two-channel bytes truncate while the other channel counts round half up: 3 at scale 0.5 is
  // 1.5, giving 1 for two channels and 2 for the rest. The clamp to 0 ... 255 comes before the
  // truncation.
  const float v = e.cn == 2 ? p : p + 0.5f;
  return v <= 0 ? 0 : (v >= 255 ? 255 : std::trunc(v));
}

TEST(VelrixCrop, WindowsAcrossWidthsAndScales) {
  std::mt19937 rng(9);
  for (const CropEntry& e : kEntries) {
    SCOPED_TRACE(e.name);
    for (float scale : {1.0f, 0.0f, 2.0f, 3.0f, -1.0f, 0.5f}) {
      // Byte entries take an integer scale, so -1 and 0.5 run on the float entries only; 0.5 would
      // otherwise become 0 and disagree with crop_ref.
      if (e.u8 && (scale < 0 || scale != std::floor(scale))) continue;
      for (int w : sweep_widths()) {
        // The source is five columns and three rows larger than the window, so the origin (3, 2)
        // leaves two columns and one row unused past it. A wrong offset therefore reads other
        // source pixels instead of leaving the image.
        GuardedImage src(e.layout(), w + 5, 6), dst(e.layout(), w, 3);
        src.fill_random(rng, -300, 300);
        FastImageMat s = src.mat(), d = dst.mat();
        const VelrixPoint o{3, 2};
        ASSERT_EQ(e.run(&s, o, scale, &d), 0);
        ASSERT_TRUE(dst.guards_intact());
        for (int r = 0; r < 3; ++r)
          for (int i = 0; i < w * e.cn; ++i)
            ASSERT_EQ(dst.value(r, i), crop_ref(e, src.value(r + 2, 3 * e.cn + i), scale))
                << "scale " << scale << " width " << w << " row " << r << " value " << i;
      }
    }
  }
}

TEST(VelrixCrop, ScaledByteValues) {
  // Scale 0.5 through the float kernel path as the byte kernels see it.
  uint8_t src3[] = {3, 3, 3}, out3[3];
  FastImageMat s = velrix_mat_u8(3, 1, 1, 0, src3), d = velrix_mat_u8(3, 1, 1, 0, out3);
  // Called directly because the byte entry points take a whole-number scale and could not pass
  // 0.5. Here 3 * 0.5 + 0.5 = 2.
  velrix_crop_u8_c3_kernel(0, 0, 3, src3, 1, 1, 3, out3, 0.5f);
  EXPECT_EQ(out3[0], 2);
  uint8_t src2[] = {3, 3}, out2[2];
  // Without the added half, 1.5 truncates to 1.
  velrix_crop_u8_c2_kernel(0, 0, 2, src2, 1, 1, 2, out2, 0.5f);
  EXPECT_EQ(out2[0], 1);
  uint8_t big[] = {200, 200, 200};
  // Only the source pointer changes; d still writes to out3. 200 * 2 = 400 must saturate to 255
  // instead of wrapping to 144.
  s.data = big;
  ASSERT_EQ(velrix_crop_u8_c3(&s, VelrixPoint{0, 0}, 2, &d), 0);
  EXPECT_EQ(out3[0], 255);
}

TEST(VelrixCrop, CopyKeepsFloatBits) {
  GuardedImage src(F32(2), 5, 2), dst(F32(2), 3, 1);
  // Even elements are NaN and odd ones -0.0. Comparing values would not do: NaN never equals
  // itself, and -0.0 equals 0.0 even when the sign is lost.
  src.fill([](int, int i) { return i % 2 ? -0.0 : std::nan(""); });
  FastImageMat s = src.mat(), d = dst.mat();
  ASSERT_EQ(velrix_crop_f32_c2(&s, VelrixPoint{1, 1}, 1.0f, &d), 0);
  // The origin's x of 1 skips one pixel of two floats, 8 bytes; three such pixels make the 24
  // bytes compared.
  EXPECT_EQ(0, std::memcmp(dst.row(0), src.row(1) + 8, 24));
}

TEST(VelrixCrop, OrderOfChecks) {
  // A status case can edit only the Call, which has no field for the crop origin, so the origin
  // travels in total_pixels: x in the low 32 bits, y in the high 32. Going through uint32_t first
  // keeps a negative x from sign-extending into the half that holds y.
  const auto at = [](int x, int y) {
    return [x, y](Call& c) {
      c.src[0].buffer_begin = nullptr;  // marks the call's offset below
      c.src[0].total_pixels = static_cast<uint64_t>(static_cast<uint32_t>(x)) |
                              (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
    };
  };
  // The source is 10 x 6, the destination 4 x 3.
  const std::vector<StatusCase> cases = {
      {"ends at the right and bottom edges", at(6, 3), 0},
      {"one column further", at(7, 3), 7},
      {"one row further", at(6, 4), 7},
      {"negative x", at(-1, 0), 7},
      {"negative y", at(0, -1), 7},
      {"dims 0 beats a bad rectangle", both(src_dims0(), at(-1, 0)), 14},
      {"destination dims 0", dst_dims0(), 14},
      {"null source header", null_src_header(), 7},
      {"null destination header", null_dst_header(), 7},
      {"null source data", null_src_data(), 6},
      {"null destination data", null_dst_data(), 6},
      {"source step short", src_step_short(), 7},
      {"destination step short", dst_step_short(), 7},
      {"negative destination cols", [](Call& c) { c.dst[0].cols = -2; }, 7},
  };
  for (const CropEntry& e : kEntries) {
    SCOPED_TRACE(e.name);
    // Unpacks an origin left by at(), or else uses (1, 1), which fits: 1 + 4 <= 10 and 1 + 3 <= 6.
    // The header pointer is tested first because one case passes a null source header.
    const CallFn call = [&e](Call& c) {
      VelrixPoint o{1, 1};
      if (c.s[0] && c.src[0].buffer_begin == nullptr) {
        o.x = static_cast<int32_t>(c.src[0].total_pixels & 0xFFFFFFFFu);
        o.y = static_cast<int32_t>(c.src[0].total_pixels >> 32);
      }
      return e.run(c.s[0], o, 1.0f, c.d[0]);
    };
    run_status_table({e.layout()}, {{10, 6}}, {e.layout()}, {{4, 3}}, call, cases);
  }
}

// An empty window may start on the right edge, since 10 + 0 <= 10, but not beyond it: x = 11 is
// refused even though no pixel would be copied.
TEST(VelrixCrop, EmptyRectangleAtTheEdge) {
  GuardedImage src(U8(1), 10, 6), dst(U8(1), 0, 3);
  FastImageMat s = src.mat(), d = dst.mat();
  EXPECT_EQ(velrix_crop_u8_c1(&s, VelrixPoint{10, 0}, 1, &d), 0);
  EXPECT_EQ(velrix_crop_u8_c1(&s, VelrixPoint{11, 0}, 1, &d), 7);
  EXPECT_TRUE(dst.guards_intact());
}

}  // namespace
