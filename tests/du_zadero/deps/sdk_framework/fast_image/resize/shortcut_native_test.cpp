// Exact halving and quartering, and the whole-factor area block means, against
// their reference flavours: byte for byte, guards and row padding included,
// over destination widths 1..67, odd heights, every channel count and a
// 1280x720 frame of the bundled photograph.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <string>

#include "resize_common.h"
#include "velrix_photo.h"
#include "velrix_resize.h"
#include "velrix_test_kit.h"

namespace {

using velrix_test::GuardedImage;
using velrix_test::U8;

using Shortcut = void (*)(bool native, GuardedImage& dst, const GuardedImage& src, int cn);

// Steps in elements (the kit keeps float rows 4-byte aligned).
int step32(const GuardedImage& g) { return static_cast<int>(g.step()); }

void half(bool native, GuardedImage& d, const GuardedImage& s, int cn) {
  // These kernels report success as 1, unlike the area and nearest kernels below, which return
  // MVR_SUCCESS. They also take the destination before the source.
  auto k = native ? velrix_resize_half_u8_kernel : velrix_resize_half_u8_reference_kernel;
  ASSERT_EQ(1, k(d.row(0), d.cols(), d.rows(), step32(d), s.row(0), s.cols(), s.rows(),
                 step32(s), cn));
}
void quarter(bool native, GuardedImage& d, const GuardedImage& s, int cn) {
  auto k = native ? velrix_resize_quarter_u8_kernel : velrix_resize_quarter_u8_reference_kernel;
  ASSERT_EQ(1, k(d.row(0), d.cols(), d.rows(), step32(d), s.row(0), s.cols(), s.rows(),
                 step32(s), cn));
}
// No source size is passed, so the source must hold at least twice the destination's width and
// height. There is no status to check either.
void area_half(bool native, GuardedImage& d, const GuardedImage& s, int cn) {
  (native ? velrix::resize::area_halve_u8 : velrix::resize::area_halve_u8_reference)(
      d.row(0), d.cols(), d.rows(), step32(d), s.row(0), step32(s), cn);
}

using ByteKernel = mvr_status (*)(int, int, int, const uint8_t*, int, int, int, uint8_t*);
// Indexed by channel count minus one. The arguments run rows, columns, step and data, source
// first, the reverse of the width-first order of the halving kernels.
const ByteKernel kAreaKernels[] = {velrix_resize_area_c1_kernel, velrix_resize_area_c2_kernel,
                                   velrix_resize_area_c3_kernel, velrix_resize_area_c4_kernel};
// The native side goes through the general area kernel, which has to work out the factor of 4 from
// the two sizes. The reference is one function for all channel counts and takes its arguments
// destination first, so the two calls cannot share an argument list.
void area_quarter(bool native, GuardedImage& d, const GuardedImage& s, int cn) {
  if (native) {
    ASSERT_EQ(MVR_SUCCESS, kAreaKernels[cn - 1](s.rows(), s.cols(), step32(s), s.row(0), d.rows(),
                                                d.cols(), step32(d), d.row(0)));
  } else {
    ASSERT_EQ(MVR_SUCCESS,
              velrix::resize::area_block_u8_reference(d.row(0), d.cols(), d.rows(), step32(d),
                                                      s.row(0), s.cols(), s.rows(), step32(s), cn));
  }
}

// Native and reference nearest-neighbour kernels by channel count.
const ByteKernel kNearest[][2] = {
    {velrix_resize_nearest_c1_kernel, velrix_resize_nearest_c1_reference_kernel},
    {velrix_resize_nearest_c2_kernel, velrix_resize_nearest_c2_reference_kernel},
    {velrix_resize_nearest_c3_kernel, velrix_resize_nearest_c3_reference_kernel},
    {velrix_resize_nearest_c4_kernel, velrix_resize_nearest_c4_reference_kernel}};

// The first column of the table is the native kernel and the second the reference, hence the
// inverted index. The same function serves factors 2 and 4, because the ratio follows from the
// image sizes.
void nearest(bool native, GuardedImage& d, const GuardedImage& s, int cn) {
  ASSERT_EQ(MVR_SUCCESS, kNearest[cn - 1][native ? 0 : 1](s.rows(), s.cols(), step32(s), s.row(0),
                                                         d.rows(), d.cols(), step32(d), d.row(0)));
}

// One shortcut under test. The factor is how many source pixels make one destination pixel along
// each axis, and the tests size their images from it; run calls the native or the reference
// flavour depending on its first argument.
struct Case {
  const char* name;
  int factor;
  Shortcut run;
};
const Case kCases[] = {{"half", 2, half}, {"quarter", 4, quarter}, {"area half", 2, area_half},
                       {"area quarter", 4, area_quarter}, {"nearest half", 2, nearest},
                       {"nearest quarter", 4, nearest}};

void expect_same(const Case& c, const GuardedImage& src, const GuardedImage& dst, int cn) {
  // Both outputs start as copies of one image, so bytes that neither flavour writes stay equal,
  // and a stray write into the row padding by just one of them shows up in the raw comparison.
  GuardedImage native = dst, reference = dst;
  c.run(true, native, src, cn);
  c.run(false, reference, src, cn);
  EXPECT_TRUE(native.raw() == reference.raw());
  EXPECT_TRUE(native.guards_intact());
}

TEST(NativeResizeShortcuts, MatchReferenceOverWidthsAndOddHeights) {
  std::mt19937 rng(45);
  for (const Case& c : kCases)
    for (int cn = 1; cn <= 4; ++cn)
      for (int h : {1, 3})
        for (int w = 1; w <= 67; ++w) {
          SCOPED_TRACE(std::string(c.name) + " cn " + std::to_string(cn) + " " +
                       std::to_string(w) + "x" + std::to_string(h));
          // The source is an exact multiple of the destination, so no pixels are left over: 67 x 3
          // at factor 4 comes from 268 x 12.
          GuardedImage src(U8(cn), w * c.factor, h * c.factor);
          src.fill_random(rng);
          expect_same(c, src, GuardedImage(U8(cn), w, h), cn);
        }
}

// The native rows start their blocks where the source loads are aligned, after
// one unaligned block: every start offset within a cache line, rows whose
// step moves the offset from row to row, widths with and without room for
// both blocks. Half the sources draw only bytes next to 0 and 255, where the
// four-byte pixels' mean of rounded averages takes its parity correction
// at the range's ends.
TEST(NativeResizeShortcuts, MatchReferenceAtEverySourceAlignment) {
  std::mt19937 rng(47);
  // The edge range has eight values that the lambda below folds onto the two ends of the byte
  // range: -3 to 0 become 3 to 0, and 1 to 4 become 255 to 252.
  std::uniform_int_distribution<int> uniform(0, 255), edge(-3, 4);
  bool edges = false;
  auto byte = [&](std::mt19937& g) {
    if (!edges) return uniform(g);
    const int e = edge(g);  // 3, 2, 1, 0 or 255, 254, 253, 252
    return e < 1 ? -e : 256 - e;
  };
  using Kernel = int (*)(uint8_t*, int, int, int, const uint8_t*, int, int, int, int);
  const struct {
    int factor;
    Kernel native, reference;
  } kinds[] = {{2, velrix_resize_half_u8_kernel, velrix_resize_half_u8_reference_kernel},
               {4, velrix_resize_quarter_u8_kernel, velrix_resize_quarter_u8_reference_kernel}};
  for (const auto& kind : kinds)
    for (int cn : {1, 2, 4})
      for (int w : {9, 41, 77}) {
        // The flag flips for each combination and there are nine per factor, an odd number. A
        // channel count and width that draw edge bytes at factor 2 therefore draw uniform bytes at
        // factor 4, and the other way round.
        edges = !edges;
        const int h = 3, W = w * kind.factor, H = h * kind.factor;
        // The extra 20 bytes keep the source step off a multiple of 64 for the sizes used here, so
        // successive rows start at different offsets: width 9 at factor 2 with one channel gives
        // 18 + 20 = 38. The 3 extra destination bytes are padding that must survive.
        const int sstep = W * cn + 20, dstep = w * cn + 3;
        // The 64 spare bytes leave room to move the start of the image by up to 63 without running
        // off the end.
        std::vector<uint8_t> src(static_cast<size_t>(sstep) * H + 64);
        for (uint8_t& v : src) v = static_cast<uint8_t>(byte(rng));
        // The vector's own alignment is not known, but 64 consecutive start offsets reach every
        // position within a 64-byte line wherever it begins.
        for (int offset = 0; offset < 64; ++offset) {
          SCOPED_TRACE("factor " + std::to_string(kind.factor) + " cn " + std::to_string(cn) +
                       " width " + std::to_string(w) + " offset " + std::to_string(offset) +
                       (edges ? " edge bytes" : ""));
          // Both buffers are filled with 7, so a write into the padding by just one kernel makes
          // them differ, unless it happens to write a 7.
          std::vector<uint8_t> native(static_cast<size_t>(dstep) * h, 7), reference = native;
          const uint8_t* s = src.data() + offset;
          ASSERT_EQ(1, kind.native(native.data(), w, h, dstep, s, W, H, sstep, cn));
          ASSERT_EQ(1, kind.reference(reference.data(), w, h, dstep, s, W, H, sstep, cn));
          ASSERT_TRUE(native == reference);
        }
      }
}

TEST(NativeResizeShortcuts, MatchReferenceOnPhotoFrame) {
  const int W = 1280, H = 720;
  const std::vector<uint8_t> rgb = velrix_test::photo_rgb(W, H);
  ASSERT_FALSE(rgb.empty());
  for (int cn : {1, 3, 4}) {
    GuardedImage src(U8(cn), W, H);
    src.fill([&](int r, int i) {
      const int c = i / cn, k = i % cn;
      // A fourth channel is filled with opaque 255, and a one-channel image takes just the red
      // values of the photograph.
      return k < 3 ? rgb[(static_cast<size_t>(r) * W + c) * 3 + k] : 255;
    });
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " cn " + std::to_string(cn));
      expect_same(c, src, GuardedImage(U8(cn), W / c.factor, H / c.factor), cn);
    }
  }
}

// Nearest neighbour at arbitrary sizes, down and up, bytes and floats.
TEST(NativeResizeNearest, MatchesReferenceOverWidthsAndSizes) {
  using FloatKernel = mvr_status (*)(int, int, int, const float*, int, int, int, float*);
  const FloatKernel floats[] = {velrix_resize_nearest_f32_c1_kernel,
                                velrix_resize_nearest_f32_c1_reference_kernel};
  std::mt19937 rng(46);
  // The outputs are 5 rows high. For w = 10 the sources are 21 x 7, which shrinks both ways, 16 x
  // 3, which shrinks columns and grows rows, and 5 x 2, which grows both ways.
  for (int cn = 1; cn <= 4; ++cn)
    for (int w = 1; w <= 67; ++w)
      for (const auto& src_size : {std::pair<int, int>{w * 2 + 1, 7}, {w * 3 / 2 + 1, 3},
                                   {(w + 1) / 2, 2}}) {
        SCOPED_TRACE("cn " + std::to_string(cn) + " width " + std::to_string(w) + " from " +
                     std::to_string(src_size.first));
        GuardedImage src(U8(cn), src_size.first, src_size.second);
        src.fill_random(rng);
        GuardedImage native(U8(cn), w, 5), reference = native;
        GuardedImage* out[2] = {&native, &reference};
        for (int k = 0; k < 2; ++k)
          ASSERT_EQ(MVR_SUCCESS, kNearest[cn - 1][k](src.rows(), src.cols(), step32(src), src.row(0),
                                                  5, w, step32(*out[k]), out[k]->row(0)));
        EXPECT_TRUE(native.raw() == reference.raw());
        EXPECT_TRUE(native.guards_intact());
        // The float kernels listed above are for one channel, so the float half of the loop runs
        // once per size instead of once per channel count.
        if (cn != 1) continue;
        GuardedImage fsrc(velrix_test::F32(1), src_size.first, src_size.second);
        fsrc.fill_random(rng, -5, 5);
        GuardedImage fn(velrix_test::F32(1), w, 5), fr = fn;
        GuardedImage* fout[2] = {&fn, &fr};
        // Steps from the kit are in bytes while the float kernels count in floats, hence the
        // division by 4. It is exact because float rows are kept 4-byte aligned.
        for (int k = 0; k < 2; ++k)
          ASSERT_EQ(MVR_SUCCESS,
                    floats[k](fsrc.rows(), fsrc.cols(), step32(fsrc) / 4,
                              reinterpret_cast<const float*>(fsrc.row(0)), 5, w,
                              step32(*fout[k]) / 4, reinterpret_cast<float*>(fout[k]->row(0))));
        EXPECT_TRUE(fn.raw() == fr.raw());
        EXPECT_TRUE(fn.guards_intact());
      }
}

}  // namespace
