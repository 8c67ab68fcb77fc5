#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "du_zadero_image_utils.h"
#include "image_test_util.h"
#include "utils/image/utils_image.h"

namespace {

using image_test::TestImage;

// Clockwise quarter turns of a packed plane of `unit`-byte pixels.
std::vector<unsigned char> Turn(const unsigned char* src, int w, int h, int unit, int type) {
  const bool swap = type % 2 == 1;
  const int ow = swap ? h : w;
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * unit);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int ox = x, oy = y;
      switch (type) {
        case 1: ox = h - 1 - y; oy = x; break;
        case 2: ox = w - 1 - x; oy = h - 1 - y; break;
        case 3: ox = y; oy = w - 1 - x; break;
        default: break;
      }
      std::memcpy(&out[(static_cast<size_t>(oy) * ow + ox) * unit], src + (y * w + x) * unit, unit);
    }
  }
  return out;
}

// The expected turn of a packed image of any exported format.
std::vector<unsigned char> Expected(const std::vector<unsigned char>& packed, int format, int w,
                                    int h, int type) {
  if (!image_test::IsYuv420(format)) {
    return Turn(packed.data(), w, h, image_test::BytesPerPixel(format), type);
  }
  std::vector<unsigned char> out = Turn(packed.data(), w, h, 1, type);
  const unsigned char* chroma = packed.data() + w * h;
  if (format == GX_PIX_FMT_YUV420P) {
    for (int plane = 0; plane < 2; ++plane) {
      const auto p = Turn(chroma + plane * (w / 2) * (h / 2), w / 2, h / 2, 1, type);
      out.insert(out.end(), p.begin(), p.end());
    }
  } else {
    const auto p = Turn(chroma, w / 2, h / 2, 2, type);
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

TEST(ImageRotateTest, EveryFormatAndTypeMatchesTheReferenceAndTurnsBack) {
  const int w = 6, h = 4;
  for (int format = 0; format <= 8; ++format) {
    for (int type = 0; type <= 3; ++type) {
      SCOPED_TRACE("format " + std::to_string(format) + " type " + std::to_string(type));
      // Padded rows, I420's chroma rows half a stride apart.
      TestImage src(format, w, h, 3, format * 7 + type);
      const std::vector<unsigned char> packed = src.Packed();
      std::vector<unsigned char> out(packed.size(), 0);
      int ow = 0, oh = 0, os = 0;
      ASSERT_EQ(dovoradad::rotate_image(src.image.data, w, h, src.image.stride, format, type,
                                        out.data(), &ow, &oh, &os),
                0);
      EXPECT_EQ(ow, type % 2 ? h : w);
      EXPECT_EQ(oh, type % 2 ? w : h);
      EXPECT_EQ(os, ow * image_test::BytesPerPixel(format));
      EXPECT_EQ(out, Expected(packed, format, w, h, type));
      std::vector<unsigned char> back(packed.size(), 0);
      ASSERT_EQ(du_zadero_image_rotate(out.data(), back.data(), ow, oh, os, format, (4 - type) % 4),
                0);
      EXPECT_EQ(back, packed);
    }
  }
}

// The record form takes the same four turns (types 0-3, quarter turns
// clockwise) on a 3 x 2 grey image, and refuses any other type.
TEST(ImageRotateTest, RecordFormTakesEveryQuarterTurn) {
  unsigned char px[6] = {1, 2, 3, 4, 5, 6};
  for (int type = -1; type <= 4; ++type) {
    SCOPED_TRACE(type);
    unsigned char turned[6] = {};
    cv_image_t in{}, out{};
    in.data = px;
    in.pixel_format = GX_PIX_FMT_GRAY8;
    in.width = 3;
    in.height = 2;
    in.stride = 3;
    in.number = 1;
    out = in;
    out.data = turned;
    out.width = type % 2 ? 2 : 3;
    out.height = type % 2 ? 3 : 2;
    out.stride = out.width;
    const int code = dovoradad::utils_rotate(&in, &out, type);
    if (type == 4 || type == -1) {
      EXPECT_NE(code, 0);
      EXPECT_EQ(std::vector<unsigned char>(turned, turned + 6), std::vector<unsigned char>(6, 0));
      continue;
    }
    ASSERT_EQ(code, 0);
    const std::vector<unsigned char> want = Turn(px, 3, 2, 1, type);
    EXPECT_EQ(std::vector<unsigned char>(turned, turned + 6), want);
  }
}

TEST(ImageRotateTest, PaddedRowsAreRepackedFirst) {
  // A 4 x 2 BGR image with stride 12 (packed) and 13 (one byte of padding).
  TestImage tight(GX_PIX_FMT_BGR888, 4, 2, 0, 3);
  TestImage padded(GX_PIX_FMT_BGR888, 4, 2, 1, 3);
  for (int r = 0; r < 2; ++r) std::memcpy(&padded.buffer[r * 13], &tight.buffer[r * 12], 12);
  std::vector<unsigned char> a(24), b(24);
  int ow = 0, oh = 0, os = 0;
  ASSERT_EQ(dovoradad::rotate_image(tight.image.data, 4, 2, 12, 5, 1, a.data(), &ow, &oh, &os), 0);
  EXPECT_EQ(ow, 2);
  EXPECT_EQ(oh, 4);
  EXPECT_EQ(os, 6);
  ASSERT_EQ(du_zadero_image_rotate(padded.image.data, b.data(), 4, 2, 13, 5, 1), 0);
  EXPECT_EQ(a, b);
}

TEST(ImageRotateTest, InPlaceMatchesASeparateBuffer) {
  for (int format : {0, 3, 5, 6}) {
    TestImage src(format, 8, 4, 0, format);
    std::vector<unsigned char> separate(src.buffer.size());
    ASSERT_EQ(du_zadero_image_rotate(src.image.data, separate.data(), 8, 4, src.image.stride,
                                     format, 1),
              0);
    gx_image_t image = src.image;
    ASSERT_EQ(dovoradad::utils_rotate_image_in_place(&image, 1), 0);
    EXPECT_EQ(src.buffer, separate) << format;
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 8);
  }
  // A refused turn leaves the record as it was, its sides and stride too.
  TestImage src(GX_PIX_FMT_BGRA8888, 4, 2, 0);
  gx_image_t image = src.image;
  EXPECT_EQ(dovoradad::utils_rotate_image_in_place(&image, 4), -1);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.stride, 16);
}

// A caller short of memory writes the turned frame a few rows (or bytes)
// before or after its source in one buffer: every format and turn gives
// what a separate destination gets, padded source rows too.
TEST(ImageRotateTest, OverlappingBuffersGiveTheSeparateResult) {
  const int w = 8, h = 6;
  for (int format = 0; format <= 8; ++format) {
    for (int padding : {0, 3}) {
      const TestImage src(format, w, h, padding, format + 1);
      const std::ptrdiff_t stride = src.image.stride;
      const size_t turned = src.Packed().size();
      for (int type = 0; type <= 3; ++type) {
        std::vector<unsigned char> separate(turned);
        ASSERT_EQ(du_zadero_image_rotate(src.image.data, separate.data(), w, h, src.image.stride,
                                         format, type),
                  0);
        for (const std::ptrdiff_t offset : {-2 * stride, std::ptrdiff_t{-3}, std::ptrdiff_t{3},
                                            stride / 2, 2 * stride}) {
          SCOPED_TRACE("format " + std::to_string(format) + " padding " +
                       std::to_string(padding) + " type " + std::to_string(type) +
                       " destination at source + " + std::to_string(offset));
          const std::ptrdiff_t margin = 2 * stride;
          std::vector<unsigned char> arena(
              static_cast<size_t>(margin) * 2 + std::max(src.buffer.size(), turned), 0xCD);
          unsigned char* at = arena.data() + margin;
          std::copy(src.buffer.begin(), src.buffer.end(), at);
          ASSERT_EQ(du_zadero_image_rotate(at, at + offset, w, h, src.image.stride, format, type),
                    0);
          EXPECT_TRUE(std::equal(separate.begin(), separate.end(), at + offset));
        }
      }
    }
  }
}

TEST(ImageRotateTest, RefusesBadArguments) {
  TestImage src(GX_PIX_FMT_BGRA8888, 4, 4, 0);
  std::vector<unsigned char> out(src.buffer.size());
  const std::vector<unsigned char> before = src.buffer;
  EXPECT_EQ(du_zadero_image_rotate(src.image.data, out.data(), 4, 4, 16, 4, 4), -1);
  EXPECT_EQ(du_zadero_image_rotate(src.image.data, out.data(), 4, 4, 16, 4, 5), -1);
  EXPECT_EQ(du_zadero_image_rotate(src.image.data, out.data(), 4, 4, 16, 4, -1), -1);
  EXPECT_EQ(du_zadero_image_rotate(nullptr, out.data(), 4, 4, 16, 4, 1), -1);
  EXPECT_EQ(du_zadero_image_rotate(src.image.data, out.data(), 0, 4, 16, 4, 1), -1);
  // Row padding of a whole width or more is outside the contract.
  EXPECT_EQ(du_zadero_image_rotate(src.image.data, out.data(), 2, 4, 16, 4, 1), -1);
  EXPECT_EQ(du_zadero_image_rotate(src.image.data, out.data(), 4, 4, 16, 9, 1), -1);
  // In place with a bad type leaves the buffer as it was.
  EXPECT_EQ(du_zadero_image_rotate(src.image.data, src.image.data, 4, 4, 16, 4, 7), -1);
  EXPECT_EQ(src.buffer, before);
  // Odd 4:2:0 frames have no whole chroma sample for their edge.
  TestImage odd(GX_PIX_FMT_NV21, 5, 4, 0), short_(GX_PIX_FMT_NV21, 4, 5, 0);
  EXPECT_EQ(du_zadero_image_rotate(odd.image.data, out.data(), 5, 4, 5, 3, 1), -1);
  EXPECT_EQ(du_zadero_image_rotate(short_.image.data, out.data(), 4, 5, 4, 3, 1), -1);
  // A stride that names no row is refused as such, not as past the frame
  // limit.
  for (const int stride : {0, -4, -12}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(du_zadero_image_rotate(src.image.data, out.data(), 4, 4, stride, 5, 1), -1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("stride " + std::to_string(stride) + " refused (no pixels or no rows)"),
              std::string::npos)
        << log;
  }
  // Frames past the frame limit (a side over 100000, all rows at the stride
  // over 2^31 - 1 bytes) are refused unread, with a log line.
  const struct {
    int width, height, stride, format;
  } past[] = {{4, 4, 1 << 30, GX_PIX_FMT_GRAY8},
              {4, 2, 1073741824, GX_PIX_FMT_BGRA8888},
              {4, 2, 715827883, GX_PIX_FMT_NV12},
              {100001, 1, 100001, GX_PIX_FMT_GRAY8}};
  for (const auto& p : past) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(du_zadero_image_rotate(src.image.data, out.data(), p.width, p.height, p.stride,
                                     p.format, 1),
              -1)
        << p.width << " x " << p.height << " at " << p.stride;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("refused (frame limit)"),
              std::string::npos);
  }
}

}  // namespace
