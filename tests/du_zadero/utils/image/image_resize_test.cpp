#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <string>

#include "du_zadero_image_utils.h"
#include "image_test_util.h"
#include "utils/image/utils_image.h"

namespace {

using image_test::PackedCopy;
using image_test::TestImage;

// Every exported 8-bit format resizes the same with padded rows as with
// packed ones, for both flags, and never writes into the padding.
TEST(ImageResizeTest, PaddedStridesGiveThePackedResult) {
  for (int format = 0; format <= 7; ++format) {
    for (int flag : {0, 1}) {
      SCOPED_TRACE("format " + std::to_string(format) + " flag " + std::to_string(flag));
      TestImage src(format, 20, 14, 6, format + 1);
      TestImage packed_src = PackedCopy(src);
      TestImage dst(format, 8, 6, 4, 99, 0x5A);
      TestImage packed_dst(format, 8, 6, 0, 99);
      ASSERT_EQ(du_zadero_image_resize(&src.image, &dst.image, flag), 0);
      ASSERT_EQ(du_zadero_image_resize(&packed_src.image, &packed_dst.image, flag), 0);
      EXPECT_EQ(dst.Packed(), packed_dst.buffer);
      if (format != GX_PIX_FMT_YUV420P) {
        for (int r = 0; r < image_test::StorageRows(format, 6); ++r) {
          EXPECT_EQ(dst.buffer[r * dst.image.stride + dst.image.stride - 1], 0x5A) << r;
        }
      }
    }
  }
}

// Each chroma component keeps its own values and its place, whichever flag
// is given: NV12/NV21 chroma moves as pairs, I420 as two planes. One
// component ramps beside a flat other, so that pairs read as anything but
// pairs, or the planes swapped, mix the ramp into the flat one.
TEST(ImageResizeTest, ChromaLayoutFollowsTheFormat) {
  for (int format : {1, 2, 3}) {
    for (int flag : {0, 1}) {
      SCOPED_TRACE("format " + std::to_string(format) + " flag " + std::to_string(flag));
      TestImage src(format, 16, 8, 0);
      unsigned char* chroma = src.buffer.data() + 16 * 8;
      // I420: the first plane (32 bytes) ramps from 10 to 59, the second is
      // flat; NV12 and NV21: the first of each pair ramps, the second is flat.
      for (int i = 0; i < 16 * 4; ++i) {
        const bool ramp = format == 1 ? i < 32 : i % 2 == 0;
        chroma[i] = static_cast<unsigned char>(ramp ? 10 + 7 * ((format == 1 ? i : i / 2) % 8) : 77);
      }
      TestImage dst(format, 12, 6, 0);
      ASSERT_EQ(du_zadero_image_resize(&src.image, &dst.image, flag), 0);
      const unsigned char* out = dst.buffer.data() + 12 * 6;
      for (int i = 0; i < 12 * 6 / 2; ++i) {
        const bool ramp = format == 1 ? i < 18 : i % 2 == 0;
        if (ramp) {
          EXPECT_TRUE(out[i] >= 10 && out[i] <= 59) << i << ": " << int{out[i]};
        } else {
          EXPECT_EQ(out[i], 77) << i;
        }
      }
    }
  }
}

// Each plane of a 4:2:0 frame (luma, and each chroma component whether the
// format interleaves the pair or keeps two planes) resizes as a grey picture
// of that plane resizes on its own: the frame's chroma is half its size on
// each side, and a chroma plane read at another size, place or component
// differs. Random values, so that no plane passes for another. (The grey
// resize itself is checked against its reference in the fast image tests.)
TEST(ImageResizeTest, EveryPlaneOfA420FrameResizesAsItsOwnGreyPicture) {
  const int sw = 40, sh = 24, dw = 26, dh = 14;
  for (int format : {1, 2, 3}) {
    for (int flag : {0, 1}) {
      SCOPED_TRACE("format " + std::to_string(format) + " flag " + std::to_string(flag));
      TestImage src(format, sw, sh, 0, 3 + format);
      TestImage dst(format, dw, dh, 0);
      ASSERT_EQ(du_zadero_image_resize(&src.image, &dst.image, flag), 0);
      // Plane p of an image of this format, as bytes: 0 luma, 1 and 2 the
      // chroma components in storage order.
      auto plane = [format](const std::vector<unsigned char>& buffer, int w, int h, int p) {
        if (p == 0) return std::vector<unsigned char>(buffer.begin(), buffer.begin() + w * h);
        const unsigned char* chroma = buffer.data() + w * h;
        const int n = (w / 2) * (h / 2);
        std::vector<unsigned char> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) out[i] = format == 1 ? chroma[(p - 1) * n + i] : chroma[2 * i + (p - 1)];
        return out;
      };
      for (int p = 0; p < 3; ++p) {
        const int pw = p == 0 ? sw : sw / 2, ph = p == 0 ? sh : sh / 2;
        const int qw = p == 0 ? dw : dw / 2, qh = p == 0 ? dh : dh / 2;
        std::vector<unsigned char> alone = plane(src.buffer, sw, sh, p);
        std::vector<unsigned char> resized(static_cast<size_t>(qw) * qh);
        gx_image_t from{alone.data(), GX_PIX_FMT_GRAY8, pw, ph, pw, 0.0};
        gx_image_t to{resized.data(), GX_PIX_FMT_GRAY8, qw, qh, qw, 0.0};
        ASSERT_EQ(du_zadero_image_resize(&from, &to, flag), 0);
        EXPECT_EQ(plane(dst.buffer, dw, dh, p), resized) << "plane " << p;
      }
    }
  }
}

// Nearest takes only values the source has; bilinear blends neighbours.
TEST(ImageResizeTest, TheFlagChoosesNearestOrBilinear) {
  TestImage src(GX_PIX_FMT_GRAY8, 2, 2, 0);
  src.buffer = {0, 200, 0, 200};
  src.image.data = src.buffer.data();
  for (int flag : {0, 1}) {
    TestImage dst(GX_PIX_FMT_GRAY8, 8, 2, 0);
    ASSERT_EQ(du_zadero_image_resize(&src.image, &dst.image, flag), 0);
    int between = 0;
    for (unsigned char v : dst.buffer) between += v != 0 && v != 200;
    if (flag == 0) {
      EXPECT_EQ(between, 0);
    } else {
      EXPECT_GT(between, 0);
    }
  }
}

// A caller short of memory resizes a frame onto itself or a few rows (or
// bytes) off it in one buffer: every format, shrinking, keeping or growing,
// gives what a separate destination gets. A grown destination may start a
// whole source before it and still reach it; one may start on the source's
// last byte. The source's buffer ends at its last pixel: the padding after its
// last row is not the caller's.
TEST(ImageResizeTest, OverlappingBuffersGiveTheSeparateResult) {
  constexpr int kPadding = 2;
  for (int format = 0; format <= 7; ++format) {
    const TestImage src(format, 16, 12, kPadding, format + 1);
    const std::ptrdiff_t stride = src.image.stride;
    // I420's last row is a chroma row of half a stride.
    const std::ptrdiff_t src_end = static_cast<std::ptrdiff_t>(src.buffer.size()) -
                                   (format == GX_PIX_FMT_YUV420P ? kPadding / 2 : kPadding);
    for (const int dw : {8, 16, 24}) {
      for (const int flag : {0, 1}) {
        TestImage separate(format, dw, dw * 3 / 4, 0);
        ASSERT_EQ(du_zadero_image_resize(&src.image, &separate.image, flag), 0);
        const std::ptrdiff_t dst_size = static_cast<std::ptrdiff_t>(separate.buffer.size());
        for (const std::ptrdiff_t offset : {-src_end, -2 * stride, std::ptrdiff_t{0},
                                            std::ptrdiff_t{3}, 2 * stride, src_end - 1}) {
          SCOPED_TRACE("format " + std::to_string(format) + " width " + std::to_string(dw) +
                       " flag " + std::to_string(flag) + " destination at source + " +
                       std::to_string(offset));
          const std::ptrdiff_t margin = src_end;
          std::vector<unsigned char> arena(
              static_cast<size_t>(margin + std::max(src_end, offset + dst_size)), 0xCD);
          unsigned char* at = arena.data() + margin;
          std::copy(src.buffer.begin(), src.buffer.begin() + src_end, at);
          gx_image_t from = src.image;
          from.data = at;
          gx_image_t to = separate.image;
          to.data = at + offset;
          ASSERT_EQ(du_zadero_image_resize(&from, &to, flag), 0);
          EXPECT_TRUE(std::equal(separate.buffer.begin(), separate.buffer.end(), to.data));
        }
      }
    }
  }
}

TEST(ImageResizeTest, RefusesBadImages) {
  TestImage src(GX_PIX_FMT_BGRA8888, 8, 4, 0);
  TestImage dst(GX_PIX_FMT_BGRA8888, 4, 2, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(du_zadero_image_resize(nullptr, &dst.image, 1), -1);
  // Reported through the logger at error level, which writes to standard
  // output until redirected.
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "du_zadero_image_resize: invalid source image"),
            std::string::npos);
  EXPECT_EQ(du_zadero_image_resize(&src.image, nullptr, 1), -1);
  gx_image_t narrow = src.image;
  narrow.stride = 3 * narrow.width;
  EXPECT_EQ(du_zadero_image_resize(&narrow, &dst.image, 1), -1);
  TestImage bgr(GX_PIX_FMT_BGR888, 4, 2, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(du_zadero_image_resize(&src.image, &bgr.image, 1), -1);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("invalid destination image: format 5, the source's 4"), std::string::npos)
      << log;
  // Grey into a BGRA buffer has room enough yet is two formats: refused.
  TestImage grey(GX_PIX_FMT_GRAY8, 8, 4, 0);
  EXPECT_EQ(du_zadero_image_resize(&grey.image, &dst.image, 1), -1);
  // A destination row one byte short of its pixels, a 4:2:0 source row
  // shorter than its width.
  gx_image_t short_rows = dst.image;
  short_rows.stride = 4 * short_rows.width - 1;
  EXPECT_EQ(du_zadero_image_resize(&src.image, &short_rows, 1), -1);
  TestImage nv21(GX_PIX_FMT_NV21, 8, 4, 0), nv21_out(GX_PIX_FMT_NV21, 4, 2, 0);
  gx_image_t nv21_short = nv21.image;
  nv21_short.stride = 7;
  EXPECT_EQ(du_zadero_image_resize(&nv21_short, &nv21_out.image, 1), -1);
  // A destination past the frame limit at its stride (two rows 2^30 bytes
  // apart) is refused before a pixel is written, and says so.
  gx_image_t far = dst.image;
  far.stride = 1 << 30;
  testing::internal::CaptureStdout();
  EXPECT_EQ(du_zadero_image_resize(&src.image, &far, 1), -1);
  log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("du_zadero_image_resize: invalid destination image: 4 x 2 (format 4) at "
                     "stride 1073741824, pixels given"),
            std::string::npos)
      << log;

  // Float has no resize: refused, destination untouched.
  std::vector<float> fsrc(16, 1.0f), fdst(4, 7.0f);
  gx_image_t f_in = {reinterpret_cast<unsigned char*>(fsrc.data()), GX_PIX_FMT_FLOAT, 4, 4, 16, 0};
  gx_image_t f_out = {reinterpret_cast<unsigned char*>(fdst.data()), GX_PIX_FMT_FLOAT, 2, 2, 8, 0};
  EXPECT_EQ(du_zadero_image_resize(&f_in, &f_out, 1), -6);
  EXPECT_EQ(fdst, std::vector<float>(4, 7.0f));

  // One row at a stride of INT32_MAX fills the frame limit exactly: taken.
  unsigned char one = 77, one_out = 0;
  const gx_image_t one_in = {&one, GX_PIX_FMT_GRAY8, 1, 1, INT32_MAX, 0};
  gx_image_t one_dst = {&one_out, GX_PIX_FMT_GRAY8, 1, 1, 1, 0};
  EXPECT_EQ(du_zadero_image_resize(&one_in, &one_dst, 1), 0);
  EXPECT_EQ(one_out, 77);
}

// A stride that names no row, or one short of a row, is refused on either
// side and in every format with a line that names that image's stride.
TEST(ImageResizeTest, StrideRefusalsNameTheStride) {
  const struct {
    int format;
    int kind;  // 0: stride 0, 1: minus a row, 2: a byte short of a row
  } rows[] = {{GX_PIX_FMT_GRAY8, 0},    {GX_PIX_FMT_GRAY8, 1},    {GX_PIX_FMT_GRAY8, 2},
              {GX_PIX_FMT_NV21, 0},     {GX_PIX_FMT_NV21, 2},     {GX_PIX_FMT_YUV420P, 1},
              {GX_PIX_FMT_BGRA8888, 0}, {GX_PIX_FMT_BGRA8888, 1}, {GX_PIX_FMT_RGB888, 0}};
  for (const auto& row : rows) {
    for (int side = 0; side < 2; ++side) {
      TestImage src(row.format, 8, 4, 0);
      TestImage dst(row.format, 4, 2, 0);
      gx_image_t& spoilt = side ? dst.image : src.image;
      const int packed = spoilt.stride;
      spoilt.stride = row.kind == 0 ? 0 : row.kind == 1 ? -packed : packed - 1;
      SCOPED_TRACE(std::to_string(row.format) + " at " + std::to_string(spoilt.stride) +
                   (side ? " (destination)" : " (source)"));
      testing::internal::CaptureStdout();
      EXPECT_EQ(du_zadero_image_resize(&src.image, &dst.image, 1), -1);
      const std::string log = testing::internal::GetCapturedStdout();
      EXPECT_NE(log.find("stride " + std::to_string(spoilt.stride)), std::string::npos) << log;
    }
  }
}

TEST(ImageResizeTest, OddFramesAreRefusedWithStatus7) {
  for (int format : {1, 2, 3}) {
    for (int flag : {0, 1}) {
      // An odd width or an odd height, on either side.
      for (const int odd_width : {9, 6}) {
        TestImage odd(format, odd_width, 15 - odd_width, 0);
        TestImage even(format, 4, 4, 0);
        const std::vector<unsigned char> before = even.buffer;
        const std::string sides = std::to_string(odd_width) + " x " + std::to_string(15 - odd_width);
        // Each refusal says why on the log (standard output until redirected),
        // with the source's and the destination's sides in that order.
        for (bool odd_source : {true, false}) {
          testing::internal::CaptureStdout();
          EXPECT_EQ(odd_source ? du_zadero_image_resize(&odd.image, &even.image, flag)
                               : du_zadero_image_resize(&even.image, &odd.image, flag),
                    7);
          const std::string log = testing::internal::GetCapturedStdout();
          EXPECT_NE(log.find("du_zadero_image_resize: 4:2:0 frames of odd sides"),
                    std::string::npos)
              << format << " " << odd_source;
          EXPECT_NE(log.find(odd_source ? "(" + sides + " to 4 x 4)" : "(4 x 4 to " + sides + ")"),
                    std::string::npos)
              << log;
        }
        EXPECT_EQ(even.buffer, before);
      }
    }
  }
}

TEST(ImageResizeTest, UtilsResizeCopiesTheLeadingFields) {
  TestImage src(GX_PIX_FMT_GRAY8, 8, 8, 0);
  TestImage dst(GX_PIX_FMT_GRAY8, 4, 4, 0);
  TestImage expected(GX_PIX_FMT_GRAY8, 4, 4, 0);
  dovoradad::utils_image_header_t in = {src.image.data, 0, 8, 8, 8};
  dovoradad::utils_image_header_t out = {dst.image.data, 0, 4, 4, 4};
  ASSERT_EQ(dovoradad::utils_image_resize(&in, &out, 1), 0);
  ASSERT_EQ(du_zadero_image_resize(&src.image, &expected.image, 1), 0);
  EXPECT_EQ(dst.buffer, expected.buffer);
}

}  // namespace
