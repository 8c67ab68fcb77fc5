/*
 * Runs the cv_common image operations on small images with known pixels and checks the output
 * bytes and the result codes. The first tests take one operation at a time, covering its geometry,
 * its saturation and the order in which arguments are refused. The overlap tests compute a result
 * into a separate destination first, then repeat the operation with source and destination laid
 * over each other in one arena and expect the same bytes. The boundary tests refuse memory
 * requests one after another, pass stride 0 and pass records the image core rejects. Images are
 * held by owning pointers, while records built over a vector merely borrow its memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "cv_common_image_ops.h"
#include "largest_allocation.h"
#include "velrix_filters.h"

namespace cv_common_ops_test {
namespace {

using ImagePtr = std::unique_ptr<cv_image_t, void (*)(cv_image_t*)>;

// The pointer carries the library's own release as its deleter and skips it when the allocation
// failed and left null. The fourth argument passes 0 for the stride; the tests then address the
// pixels as packed rows.
ImagePtr Allocate(int w, int h, int format, int number = 1) {
  cv_image_t* image = nullptr;
  EXPECT_EQ(cv_image_allocate_ex(number, w, h, 0, format, CV_DEVICE_CPU, &image), 0);
  return ImagePtr(image, cv_image_release);
}

// Writes 1, 2, 3 and so on, going from 255 back to 0 in longer images. The byte count is the
// caller's and must not exceed the image's buffer.
void FillRamp(cv_image_t* image, int bytes) {
  std::iota(image->data, image->data + bytes, static_cast<unsigned char>(1));
}

TEST(CvCommonRotateTest, ChecksSizesAnglesAndFormats) {
  ImagePtr src = Allocate(4, 2, CV_PIX_FMT_GRAY8);
  // The source rows are 1 2 3 4 and 5 6 7 8.
  FillRamp(src.get(), 8);
  ImagePtr turned = Allocate(2, 4, CV_PIX_FMT_GRAY8);
  ASSERT_EQ(cv_common_rotate(src.get(), turned.get(), 90), 0);
  // Clockwise: the first output row is the first column read bottom-up.
  EXPECT_EQ(std::vector<unsigned char>(turned->data, turned->data + 8),
            (std::vector<unsigned char>{5, 1, 6, 2, 7, 3, 8, 4}));
  // Turning by 270 degrees must undo the 90, which checks the other direction without a second
  // table of expected bytes.
  ImagePtr back = Allocate(4, 2, CV_PIX_FMT_GRAY8);
  ASSERT_EQ(cv_common_rotate(turned.get(), back.get(), 270), 0);
  EXPECT_EQ(std::vector<unsigned char>(back->data, back->data + 8),
            std::vector<unsigned char>(src->data, src->data + 8));
  // A half turn keeps the 4x2 size, so the 2x4 destination is wrong for it. The 45 after it is
  // refused as an angle.
  EXPECT_EQ(cv_common_rotate(src.get(), turned.get(), 180), -1);
  EXPECT_EQ(cv_common_rotate(src.get(), turned.get(), 45), -1);
  ImagePtr bgr = Allocate(2, 4, CV_PIX_FMT_BGR888);
  EXPECT_EQ(cv_common_rotate(src.get(), bgr.get(), 90), -6);
  // The number rule is tested before the formats.
  src->number = 2;
  // The formats still differ here, yet the answer below is -1 and not -6, which fixes the order of
  // the two checks.
  bgr->number = 3;
  EXPECT_EQ(cv_common_rotate(src.get(), bgr.get(), 90), -1);
  src->number = 1;
  EXPECT_EQ(cv_common_rotate(nullptr, turned.get(), 90), -1);
}

TEST(CvCommonCropResizeTest, CropCopiesAndResizeChecksFormatsFirst) {
  ImagePtr src = Allocate(6, 4, CV_PIX_FMT_BGR888);
  FillRamp(src.get(), 6 * 4 * 3);
  ImagePtr whole = Allocate(6, 4, CV_PIX_FMT_BGR888);
  const cv_rect_t all = {0, 0, 6, 4};
  ASSERT_EQ(cv_common_crop(src.get(), &all, whole.get()), 0);
  EXPECT_EQ(0, std::memcmp(src->data, whole->data, 6 * 4 * 3));
  ImagePtr part = Allocate(2, 2, CV_PIX_FMT_BGR888);
  // The rectangle is left, top, right, bottom with the last two exclusive: 5 - 3 by 3 - 1 gives
  // the 2x2 destination.
  const cv_rect_t inner = {3, 1, 5, 3};
  ASSERT_EQ(cv_common_crop(src.get(), &inner, part.get()), 0);
  // A source row is 6 * 3 = 18 bytes, so the crop starts at byte 18 + 9 = 27. The 6 bytes compared
  // are the first cropped row of two pixels.
  EXPECT_EQ(0, std::memcmp(part->data, src->data + 1 * 18 + 3 * 3, 6));
  // Left equals right, so the rectangle has no width and is refused rather than treated as an
  // empty success.
  const cv_rect_t empty = {2, 0, 2, 4};
  EXPECT_EQ(cv_common_crop(src.get(), &empty, part.get()), -1);
  // The size fits the destination, but the bottom of 5 lies past the source's 4 rows.
  const cv_rect_t outside = {4, 3, 6, 5};
  EXPECT_EQ(cv_common_crop(src.get(), &outside, part.get()), -1);

  ImagePtr grey = Allocate(3, 2, CV_PIX_FMT_GRAY8);
  // Both the image counts and the formats disagree. Resize reports the format, -6, whereas rotate
  // reports the count first.
  grey->number = 2;
  src->number = 3;
  EXPECT_EQ(cv_common_resize(src.get(), grey.get(), 0), -6);
  src->number = 1;
  grey->number = 1;
  ImagePtr small = Allocate(3, 2, CV_PIX_FMT_BGR888);
  // Both filters are checked for acceptance alone; their pixels are not compared here.
  EXPECT_EQ(cv_common_resize(src.get(), small.get(), CV_IMAGE_RESIZE_AREA), 0);
  EXPECT_EQ(cv_common_resize(src.get(), small.get(), CV_IMAGE_RESIZE_BILINEAR), 0);
}

TEST(CvCommonFlipTest, MirrorsEveryRow) {
  ImagePtr image = Allocate(3, 2, CV_PIX_FMT_GRAY8);
  FillRamp(image.get(), 6);
  // The flip works in place and reverses each row on its own: 1 2 3 becomes 3 2 1, and the order
  // of the rows stays.
  ASSERT_EQ(cv_common_flip(image.get()), 0);
  EXPECT_EQ(std::vector<unsigned char>(image->data, image->data + 6),
            (std::vector<unsigned char>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(cv_common_flip(nullptr), -1);
}

// A GRAY16 record whose rows are padded with values that must not count.
ImagePtr Gray16(int w, int h, const std::vector<uint16_t>& values, int pad_pixels) {
  // The record is made by hand, not by the library's allocator, and the fields not set below start
  // at zero.
  cv_image_t* image = new cv_image_t{};
  image->pixel_format = CV_PIX_FMT_GRAY16;
  image->width = w;
  image->height = h;
  // The stride is in bytes, two for each pixel, padding included: a width of 3 with 2 padding
  // pixels gives 10.
  image->stride = (w + pad_pixels) * 2;
  image->number = 1;
  uint16_t* data = new uint16_t[static_cast<size_t>((w + pad_pixels) * h)];
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w + pad_pixels; ++x) {
      data[y * (w + pad_pixels) + x] = x < w ? values[y * w + x] : 65535;
    }
  }
  image->data = reinterpret_cast<unsigned char*>(data);
  // The pixels were allocated as uint16_t and must be freed as that type, so this image needs its
  // own deleter and not cv_image_release. The lambda captures nothing, which lets it convert to
  // the function pointer ImagePtr holds.
  return ImagePtr(image, [](cv_image_t* p) {
    delete[] reinterpret_cast<uint16_t*>(p->data);
    delete p;
  });
}

TEST(CvCommonColorConvertTest, Gray16StretchCutsTheTails) {
  // One dark and one bright pixel among 10,000. The dark one falls in the cut tail, so the low
  // bound becomes 2000: both 1000 and 2000 map to 0, while 3000 remains the high bound and maps to
  // 255.
  std::vector<uint16_t> values(100 * 100, 2000);
  values[17] = 1000;
  values[5000] = 3000;
  ImagePtr src = Gray16(100, 100, values, 0);
  ImagePtr dst = Allocate(100, 100, CV_PIX_FMT_GRAY8);
  ASSERT_EQ(cv_common_color_convert(src.get(), dst.get()), 0);
  EXPECT_EQ(dst->data[17], 0);
  EXPECT_EQ(dst->data[0], 0);
  EXPECT_EQ(dst->data[5000], 255);
}

// 10,000 pixels: the tail is one pixel. The low bound is the first value
// with a pixel below it (1500), the high one the brightest value (2520);
// 2000 lies a quarter of 1020 per level above the low bound: 125. A tail of
// ten pixels would move both bounds onto 2000.
TEST(CvCommonColorConvertTest, Gray16StretchTailIsOnePixelInTenThousand) {
  std::vector<uint16_t> values(100 * 100, 2000);
  // Indices 0 to 4 are the dark pixels and 5 to 9 the bright ones; the next loop and the initial
  // fill leave 4,990 pixels at 1500 and 5,000 at 2000.
  for (int i = 0; i < 5; ++i) values[i] = 1000, values[5 + i] = 2520;
  for (int i = 10; i < 5000; ++i) values[i] = 1500;
  ImagePtr src = Gray16(100, 100, values, 0);
  ImagePtr dst = Allocate(100, 100, CV_PIX_FMT_GRAY8);
  ASSERT_EQ(cv_common_color_convert(src.get(), dst.get()), 0);
  EXPECT_EQ(dst->data[0], 0);       // 1000
  EXPECT_EQ(dst->data[5], 255);     // 2520
  EXPECT_EQ(dst->data[10], 0);      // 1500
  EXPECT_EQ(dst->data[9999], 125);  // 2000
}

TEST(CvCommonColorConvertTest, Gray16StretchHonoursStrides) {
  // Fewer than 10000 pixels: no tail is cut, so the smallest value maps to 0
  // and the rest spread up to 65535. The padding (65535) must not be read.
  const std::vector<uint16_t> values = {100, 200, 300, 400, 500, 600};
  ImagePtr src = Gray16(3, 2, values, 2);
  ImagePtr dst = Allocate(3, 2, CV_PIX_FMT_GRAY8);
  // The same pixels without padding give the reference: if the stride were ignored, the second row
  // would start inside the padding and the two results would differ.
  ImagePtr packed_src = Gray16(3, 2, values, 0);
  ImagePtr packed_dst = Allocate(3, 2, CV_PIX_FMT_GRAY8);
  ASSERT_EQ(cv_common_color_convert(src.get(), dst.get()), 0);
  ASSERT_EQ(cv_common_color_convert(packed_src.get(), packed_dst.get()), 0);
  EXPECT_EQ(0, std::memcmp(dst->data, packed_dst->data, 6));
  EXPECT_EQ(dst->data[0], 0);
  // 255 / 65435 * 500 is about 1.95, and the conversion to a byte cuts it to 1, so a version that
  // rounds would give 2.
  EXPECT_EQ(dst->data[5], static_cast<unsigned char>(255.0 / (65535 - 100) * 500));
  // The record only claims to be on the GPU; its memory is still the CPU's. The field is put back
  // below so that the image is released as what it is.
  dst->device = CV_DEVICE_CUDA;
  EXPECT_EQ(cv_common_color_convert(src.get(), dst.get()), -1);
  dst->device = CV_DEVICE_CPU;
}

TEST(CvCommonColorConvertTest, OtherPairsGoThroughTheImageCore) {
  ImagePtr bgr = Allocate(4, 2, CV_PIX_FMT_BGR888);
  for (int i = 0; i < 8; ++i) {
    bgr->data[3 * i] = 10, bgr->data[3 * i + 1] = 20, bgr->data[3 * i + 2] = 30;
  }
  ImagePtr rgba = Allocate(4, 2, CV_PIX_FMT_RGBA8888);
  ASSERT_EQ(cv_common_color_convert(bgr.get(), rgba.get()), 0);
  // The colour bytes change places, blue 10 moving from first to third, and the added alpha is
  // opaque.
  EXPECT_EQ(std::vector<unsigned char>(rgba->data, rgba->data + 4),
            (std::vector<unsigned char>{30, 20, 10, 255}));
  // Conversion does not scale: a destination one pixel wider is refused.
  ImagePtr wide = Allocate(5, 2, CV_PIX_FMT_RGBA8888);
  EXPECT_EQ(cv_common_color_convert(bgr.get(), wide.get()), -1);
}

TEST(CvCommonHistogramTest, EqualisesInPlaceAndAtStrides) {
  const int w = 8, h = 4;
  ImagePtr image = Allocate(w, h, CV_PIX_FMT_GRAY8);
  // Since 7 and 40 share no factor, the 32 pixels get 32 different values between 50 and 89, a
  // narrow range that equalisation has to spread.
  for (int i = 0; i < w * h; ++i) image->data[i] = static_cast<unsigned char>(50 + (i * 7) % 40);
  std::vector<unsigned char> expected(w * h);
  // The expected bytes come from calling the filter directly on the packed pixels, so the test
  // checks how the operation passes records on and not the filter's arithmetic.
  const FastImageMat in = velrix_mat_u8(1, w, h, 0, image->data);
  const FastImageMat out = velrix_mat_u8(1, w, h, 0, expected.data());
  ASSERT_EQ(velrix_equalize_hist_u8_c1(&in, &out), MVR_SUCCESS);

  // The same pixels in a record with padded rows.
  std::vector<unsigned char> padded(12 * h, 9);
  for (int y = 0; y < h; ++y) std::memcpy(&padded[y * 12], image->data + y * w, w);
  // A shallow copy of the record: it borrows the vector's memory, owns nothing and must not be
  // released.
  cv_image_t view = *image;
  view.data = padded.data();
  view.stride = 12;
  ASSERT_EQ(cv_common_histogram_equalization(&view, &view), 0);
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(0, std::memcmp(&padded[y * 12], &expected[y * w], w));
    // The padding was filled with 9, so a row written past its 8 pixels to the end of the 12-byte
    // stride would show here.
    EXPECT_EQ(padded[y * 12 + 11], 9);
  }
  // This overwrites the original pixels, so it has to come after both the expected result and the
  // padded copy were taken from them.
  ASSERT_EQ(cv_common_histogram_equalization(image.get(), image.get()), 0);
  EXPECT_EQ(std::vector<unsigned char>(image->data, image->data + w * h), expected);

  ImagePtr bgr = Allocate(w, h, CV_PIX_FMT_BGR888);
  EXPECT_EQ(cv_common_histogram_equalization(image.get(), bgr.get()), -6);
  view.stride = 3;  // shorter than a row
  EXPECT_EQ(cv_common_histogram_equalization(&view, image.get()), -1);
}

TEST(CvCommonSplitTest, SaturatesAndSwapsThePairs) {
  // The pairs are (300, 7) and (1, 65535). The first image receives the second number of each pair
  // and the second image the first; values above 255 are held at 255.
  const std::vector<uint16_t> pairs = {300, 7, 1, 65535};
  ImagePtr first = Allocate(2, 1, CV_PIX_FMT_GRAY8);
  ImagePtr second = Allocate(2, 1, CV_PIX_FMT_GRAY8);
  ASSERT_EQ(cv_common_split_u16_pairs(pairs.data(), 2, 1, first.get(), second.get()), 0);
  EXPECT_EQ(first->data[0], 7);
  EXPECT_EQ(second->data[0], 255);
  EXPECT_EQ(first->data[1], 255);
  EXPECT_EQ(second->data[1], 1);
  // Three pairs in a row do not fit records two pixels wide.
  EXPECT_EQ(cv_common_split_u16_pairs(pairs.data(), 3, 1, first.get(), second.get()), -1);
  ImagePtr bgr = Allocate(2, 1, CV_PIX_FMT_BGR888);
  EXPECT_EQ(cv_common_split_u16_pairs(pairs.data(), 2, 1, first.get(), bgr.get()), -6);
}

// Memory may run out at any request an operation makes (the image core's
// records and engines): the operation answers -3, the code its header gives
// for it, never -1 (a bad argument), or succeeds with the whole result.
// One operation on records of given formats and sizes (bytes per pixel kept
// beside them so the test lays records out in one buffer itself).
struct OverlapCase {
  const char* name;
  // The byte counts must agree with the formats, because buffer sizes and strides are computed
  // from them.
  int src_format, src_width, src_height, src_bytes;
  int dst_format, dst_width, dst_height, dst_bytes;
  // A plain function pointer, so the lambdas in the table cannot capture; the rectangle and points
  // they use are constants at namespace scope for that reason.
  int (*run)(const cv_image_t* src, cv_image_t* dst);
};

// 10 - 2 by 7 - 1 gives 8x6, the destination size of the crop row in the table. Change both
// together.
constexpr cv_rect_t kCropRect = {2, 1, 10, 7};
// Two points as x, y pairs, matching the point count of 2 passed to the warp.
constexpr float kWarpFrom[4] = {1.0f, 1.0f, 6.0f, 4.0f};
constexpr float kWarpTo[4] = {0.0f, 1.0f, 5.0f, 5.0f};

const OverlapCase kOverlapCases[] = {
    {"convert BGR to BGRA", CV_PIX_FMT_BGR888, 16, 8, 3, CV_PIX_FMT_BGRA8888, 16, 8, 4,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_color_convert(s, d); }},
    {"convert BGRA to grey", CV_PIX_FMT_BGRA8888, 16, 8, 4, CV_PIX_FMT_GRAY8, 16, 8, 1,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_color_convert(s, d); }},
    {"convert RGB to BGR", CV_PIX_FMT_RGB888, 16, 8, 3, CV_PIX_FMT_BGR888, 16, 8, 3,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_color_convert(s, d); }},
    {"stretch GRAY16", CV_PIX_FMT_GRAY16, 16, 8, 2, CV_PIX_FMT_GRAY8, 16, 8, 1,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_color_convert(s, d); }},
    {"grow bilinear", CV_PIX_FMT_BGRA8888, 16, 8, 4, CV_PIX_FMT_BGRA8888, 32, 16, 4,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_resize(s, d, 0); }},
    {"shrink bilinear", CV_PIX_FMT_BGRA8888, 16, 8, 4, CV_PIX_FMT_BGRA8888, 8, 4, 4,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_resize(s, d, 0); }},
    {"shrink area", CV_PIX_FMT_GRAY8, 16, 8, 1, CV_PIX_FMT_GRAY8, 8, 4, 1,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_resize(s, d, 1); }},
    {"rotate 90", CV_PIX_FMT_BGRA8888, 16, 8, 4, CV_PIX_FMT_BGRA8888, 8, 16, 4,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_rotate(s, d, 90); }},
    {"rotate 180", CV_PIX_FMT_GRAY8, 16, 8, 1, CV_PIX_FMT_GRAY8, 16, 8, 1,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_rotate(s, d, 180); }},
    {"rotate 0", CV_PIX_FMT_GRAY8, 16, 8, 1, CV_PIX_FMT_GRAY8, 16, 8, 1,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_rotate(s, d, 0); }},
    {"crop", CV_PIX_FMT_BGR888, 16, 8, 3, CV_PIX_FMT_BGR888, 8, 6, 3,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_crop(s, &kCropRect, d); }},
    {"warp", CV_PIX_FMT_GRAY8, 16, 8, 1, CV_PIX_FMT_GRAY8, 16, 8, 1,
     [](const cv_image_t* s, cv_image_t* d) {
       return cv_common_warp_by_points(s, kWarpFrom, 2, kWarpTo, d, 2);
     }},
    {"equalise", CV_PIX_FMT_GRAY8, 16, 8, 1, CV_PIX_FMT_GRAY8, 16, 8, 1,
     [](const cv_image_t* s, cv_image_t* d) { return cv_common_histogram_equalization(s, d); }},
};

// Rows are packed, and the memory stays the caller's, so the result is never released. The values
// are given by position and have to follow the order of the struct's fields.
cv_image_t PackedRecord(unsigned char* data, int format, int width, int height, int bytes) {
  return cv_image_t{data, format, width, height, width * bytes, 0, 0, CV_DEVICE_CPU, 1, 0};
}

// The split writes two images half the size of its pairs: a caller short of
// memory puts them on the pairs, a few rows or bytes off them, or one on the
// pairs and one elsewhere. Offsets are bytes from the pairs; the second image
// follows the first, or (kApart) lies past the pairs.
TEST(CvCommonSplitTest, ImagesOnOrNearThePairsGetTheSeparateResult) {
  // A marker, not a distance: it is far larger than the arena, so it cannot be mistaken for a real
  // offset.
  constexpr std::ptrdiff_t kApart = 1 << 20;
  const struct {
    std::ptrdiff_t first, second;
  } kPlacements[] = {{0, kApart},  {3, kApart}, {64, kApart}, {-64, kApart}, {kApart, 0},
                     {kApart, 64}, {0, 128},    {3, 131},    {-64, 64},     {128, 256}};
  const int w = 16, rows = 8;
  // Each pixel takes two 16-bit numbers, 4 bytes: 16 * 8 * 4 = 512 bytes of pairs against 128 for
  // each image.
  const size_t pair_bytes = static_cast<size_t>(w) * rows * 4, image_bytes = w * rows;
  std::vector<uint16_t> pairs(pair_bytes / 2);
  // The values run up to 299, so some of them saturate and the comparison covers that as well.
  for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = static_cast<uint16_t>(i * 37 % 300);
  std::vector<unsigned char> first(image_bytes), second(image_bytes);
  cv_image_t a = PackedRecord(first.data(), CV_PIX_FMT_GRAY8, w, rows, 1);
  cv_image_t b = PackedRecord(second.data(), CV_PIX_FMT_GRAY8, w, rows, 1);
  // The result into separate images, kept in first and second as the reference for the placements
  // below.
  ASSERT_EQ(cv_common_split_u16_pairs(pairs.data(), w, rows, &a, &b), 0);
  for (const auto& place : kPlacements) {
    SCOPED_TRACE("first at " + std::to_string(place.first) + ", second at " +
                 std::to_string(place.second));
    // Pairs at 256, room before them and after them for both images.
    std::vector<unsigned char> arena(256 + pair_bytes + 2 * image_bytes);
    unsigned char* at = arena.data() + 256;
    // The arena is new for every placement, because the split may overwrite the pairs it was
    // given.
    std::memcpy(at, pairs.data(), pair_bytes);
    // The second argument keeps images placed past the pairs apart from each other: the first
    // would start right after the pairs, the second one image further on.
    const auto placed = [&](std::ptrdiff_t offset, std::ptrdiff_t after) {
      return offset == kApart ? at + pair_bytes + after : at + offset;
    };
    a.data = placed(place.first, 0);
    b.data = placed(place.second, static_cast<std::ptrdiff_t>(image_bytes));
    // The pairs start 256 bytes into the vector's storage, which keeps them aligned for 16-bit
    // reads. The images may lie at odd offsets, the pairs may not.
    ASSERT_EQ(cv_common_split_u16_pairs(reinterpret_cast<const uint16_t*>(at), w, rows, &a, &b), 0);
    EXPECT_EQ(0, std::memcmp(a.data, first.data(), image_bytes));
    EXPECT_EQ(0, std::memcmp(b.data, second.data(), image_bytes));
  }
}

// A caller short of memory lays the destination on the source, or a few rows
// (or bytes) off it, in one buffer: every operation gives what it gives into
// a separate destination, not pixels overwritten before they were read.
TEST(CvCommonOverlapTest, OverlappingRecordsGiveTheSeparateResult) {
  for (const OverlapCase& c : kOverlapCases) {
    const size_t src_size = static_cast<size_t>(c.src_width) * c.src_height * c.src_bytes;
    const size_t dst_size = static_cast<size_t>(c.dst_width) * c.dst_height * c.dst_bytes;
    std::vector<unsigned char> pixels(src_size);
    // Multiplying by 37 alone would repeat after 256 bytes; adding i / 16 shifts the later blocks,
    // so a row read from the wrong place is more likely to show.
    for (size_t i = 0; i < src_size; ++i) pixels[i] = static_cast<unsigned char>(i * 37 + i / 16);
    std::vector<unsigned char> separate(dst_size, 0xCD);
    cv_image_t src = PackedRecord(pixels.data(), c.src_format, c.src_width, c.src_height,
                                  c.src_bytes);
    cv_image_t dst = PackedRecord(separate.data(), c.dst_format, c.dst_width, c.dst_height,
                                  c.dst_bytes);
    // The reference run. If it fails, there is nothing to compare the overlapping runs with, hence
    // ASSERT.
    ASSERT_EQ(c.run(&src, &dst), 0) << c.name;
    const std::ptrdiff_t row = src.stride;
    // Exactly on the source, two source rows before it, three bytes into it and two rows after it.
    // An operation that walks forwards and one that walks backwards would each be caught by some
    // of these.
    for (const std::ptrdiff_t offset : {std::ptrdiff_t{0}, -2 * row, std::ptrdiff_t{3}, 2 * row}) {
      SCOPED_TRACE(std::string(c.name) + ", destination at source + " + std::to_string(offset));
      // Two rows of room on either side match the largest offset. Adding both sizes to the arena
      // also covers a destination larger than its source, as in the growing resize.
      const std::ptrdiff_t margin = 2 * row;
      std::vector<unsigned char> arena(static_cast<size_t>(margin) * 2 + src_size + dst_size,
                                       0xCD);
      unsigned char* at = arena.data() + margin;
      // The source is laid down afresh for each offset, since the previous run may have written
      // over it.
      std::memcpy(at, pixels.data(), src_size);
      src.data = at;
      dst.data = at + offset;
      ASSERT_EQ(c.run(&src, &dst), 0);
      EXPECT_EQ(0, std::memcmp(dst.data, separate.data(), dst_size));
    }
  }
}

// The copy of an overlapping source takes each of its images at its own
// step, from one buffer or a list of pointers, and no byte past the last
// pixel (a caller's buffer need not hold the last row's padding).
// Equalisation walks the images one by one, so a destination image on a
// source image still to be read shows a copy that missed it.
TEST(CvCommonOverlapTest, ImageListsAndPaddedRowsGiveTheSeparateResult) {
  const int w = 16, h = 8;
  // Where an image lies: image steps, rows and bytes from the arena's base.
  struct Place {
    // Added up by image_at below. Negative rows place an image before the base.
    int steps, rows, bytes;
  };
  const struct {
    const char* name;
    int images, padding;
    bool src_list, dst_list;
    Place src[2], dst[2];  // a list places each image, one buffer its first
  } kLayouts[] = {
      {"padded rows, the source ending its buffer, the destination 2 rows before it", 1, 3,
       false, false, {{0, 0, 0}}, {{0, -2, 0}}},
      {"two images in one buffer, the destination's first on the source's second", 2, 0, false,
       false, {{0, 0, 0}}, {{1, 0, 0}}},
      {"two images of padded rows, the destination's first on the source's second", 2, 3, false,
       false, {{0, 0, 0}}, {{1, 0, 0}}},
      {"the source a list, the destination on its second image", 2, 0, true, false,
       {{0, 0, 0}, {3, 0, 0}}, {{3, 0, 0}}},
      {"the destination a list, its second image 3 bytes past the source's second", 2, 0, false,
       true, {{0, 0, 0}}, {{5, 0, 0}, {1, 0, 3}}},
  };
  for (const auto& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    // With 3 bytes of padding the stride is 19 and the step from image to image 152, while the
    // span, which leaves out the last row's padding, is 149.
    const int stride = w + layout.padding;
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(stride) * h;
    const std::ptrdiff_t span = step - layout.padding;
    std::vector<unsigned char> pixels(static_cast<size_t>(step) * layout.images);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = static_cast<unsigned char>(40 + (i * 37 + i / 16) % 90);
    }
    std::vector<unsigned char> separate(pixels.size());
    cv_image_t src{pixels.data(), CV_PIX_FMT_GRAY8, w, h, stride, 0, 0, CV_DEVICE_CPU,
                   layout.images, 0};
    cv_image_t dst = src;
    dst.data = separate.data();
    // Source and destination are separate buffers here, so this gives the reference for the
    // layout.
    ASSERT_EQ(cv_common_histogram_equalization(&src, &dst), 0);

    // In a list, each image has its own place. In one buffer, the first place counts and image i
    // follows i steps later, so a destination placed at step 1 puts its first image on the
    // source's second.
    const auto image_at = [&](const Place* places, bool list, int i) {
      const Place& p = places[list ? i : 0];
      return p.steps * step + p.rows * stride + p.bytes + (list ? 0 : i * step);
    };
    // Room below the base for places with negative rows, such as the destination two rows before
    // the source.
    const std::ptrdiff_t base = 4 * step;
    std::ptrdiff_t end = 0;
    // The arena ends at the last pixel of the furthest image. Where that is a source image, a copy
    // that also took its final padding would read past the buffer.
    for (int i = 0; i < layout.images; ++i) {
      end = std::max({end, image_at(layout.src, layout.src_list, i) + span,
                      image_at(layout.dst, layout.dst_list, i) + span});
    }
    std::vector<unsigned char> arena(static_cast<size_t>(base + end), 0xCD);
    unsigned char* src_images[2] = {};
    unsigned char* dst_images[2] = {};
    for (int i = 0; i < layout.images; ++i) {
      src_images[i] = arena.data() + base + image_at(layout.src, layout.src_list, i);
      dst_images[i] = arena.data() + base + image_at(layout.dst, layout.dst_list, i);
      // The copy stops at the span, because the arena need not hold the padding of the last row.
      std::memcpy(src_images[i], pixels.data() + i * step, static_cast<size_t>(span));
    }
    // For a list, data holds the address of the pointer array instead of pixels, and plane_list
    // tells the operation so. The arrays must live until the call returns.
    src.data = layout.src_list ? reinterpret_cast<unsigned char*>(src_images) : src_images[0];
    src.plane_list = layout.src_list ? 1 : 0;
    dst.data = layout.dst_list ? reinterpret_cast<unsigned char*>(dst_images) : dst_images[0];
    dst.plane_list = layout.dst_list ? 1 : 0;
    ASSERT_EQ(cv_common_histogram_equalization(&src, &dst), 0);
    for (int i = 0; i < layout.images; ++i) {
      for (int y = 0; y < h; ++y) {
        // Compares the 16 pixels of a row and leaves the padding out, as the padding is not part
        // of the result.
        EXPECT_EQ(0, std::memcmp(dst_images[i] + y * stride, &separate[i * step + y * stride], w))
            << "image " << i << " row " << y;
      }
    }
  }
}

TEST(CvCommonBoundaryTest, MemoryThatRunsOutIsMinusThreeInEveryOperation) {
  ImagePtr src = Allocate(16, 8, CV_PIX_FMT_BGRA8888);
  FillRamp(src.get(), 16 * 8 * 4);
  ImagePtr dst = Allocate(16, 8, CV_PIX_FMT_BGRA8888);
  ImagePtr turned = Allocate(8, 16, CV_PIX_FMT_BGRA8888);
  ImagePtr half = Allocate(8, 4, CV_PIX_FMT_BGRA8888);
  ImagePtr bgr = Allocate(16, 8, CV_PIX_FMT_BGR888);
  ImagePtr flipped = Allocate(16, 8, CV_PIX_FMT_BGRA8888);
  // The aligned crop is a new image: its bytes are copied out to compare.
  ImagePtr face = Allocate(40, 48, CV_PIX_FMT_BGRA8888);
  FillRamp(face.get(), 40 * 48 * 4);
  ImagePtr crop_bytes = Allocate(178, 218, CV_PIX_FMT_BGR888);
  // 106 points as x, y pairs. The loop below sets four of them and the rest stay at zero; point
  // 104, for example, goes to elements 208 and 209.
  std::vector<float> landmarks(212, 0.0f);
  const float marks[][3] = {{104, 14, 18}, {105, 26, 18}, {84, 16, 32}, {90, 24, 32}};
  for (const auto& m : marks) {
    landmarks[2 * static_cast<int>(m[0])] = m[1];
    landmarks[2 * static_cast<int>(m[0]) + 1] = m[2];
  }
  const cv_rect_t rect = {2, 2, 10, 6};
  const float from[4] = {2.0f, 2.0f, 12.0f, 5.0f}, to[4] = {1.0f, 1.0f, 14.0f, 6.0f};
  // Each row names the image its operation writes, so the loop can clear it and compare it without
  // knowing the operation.
  const struct {
    const char* what;
    cv_image_t* out;
    std::function<int()> run;
  } ops[] = {
      {"resize", half.get(), [&] { return cv_common_resize(src.get(), half.get(), 0); }},
      {"rotate", turned.get(), [&] { return cv_common_rotate(src.get(), turned.get(), 90); }},
      {"crop", half.get(), [&] { return cv_common_crop(src.get(), &rect, half.get()); }},
      {"colour", bgr.get(), [&] { return cv_common_color_convert(src.get(), bgr.get()); }},
      {"warp", bgr.get(),
       [&] { return cv_common_warp_by_points(src.get(), from, 2, to, bgr.get(), 0); }},
      {"flip", flipped.get(),
       [&] {
         // The flip overwrites its input, so each run starts from a fresh copy; otherwise a second
         // run would turn the image back and the comparison would fail.
         std::memcpy(flipped->data, src->data, 16 * 8 * 4);
         return cv_common_flip(flipped.get());
       }},
      {"face crop", crop_bytes.get(),
       [&] {
         cv_image_t* crop = nullptr;
         const int code = cv_common_align_face_crop(face.get(), landmarks.data(), 106, &crop, 1);
         // On failure there is no crop to copy, and the code goes back unchanged for the loop to
         // judge.
         if (code != 0) return code;
         const ImagePtr owned(crop, cv_image_release);
         // Copied row by row, since the new image's stride may differ from that of the comparison
         // image.
         for (int y = 0; y < 218; ++y)
           std::memcpy(crop_bytes->data + y * crop_bytes->stride, crop->data + y * crop->stride,
                       178 * 3);
         return 0;
       }},
  };
  for (const auto& op : ops) {
    // A normal run first: it provides the complete result, and whatever is set up once on first
    // use is already there when the requests are counted.
    ASSERT_EQ(op.run(), 0) << op.what;
    const size_t bytes = static_cast<size_t>(op.out->stride) * op.out->height;
    const std::vector<unsigned char> whole(op.out->data, op.out->data + bytes);
    long requests = 0;
    {
      // The loop below numbers requests from 1, so 0 refuses none and the object simply counts
      // them. The inner scope ends the counting before anything else allocates.
      dz_test::RefusedAllocation count(0);
      op.run();
      requests = count.requests();
    }
    for (long refused = 1; refused <= requests; ++refused) {
      // Cleared so that a run reported as successful has to write the whole result again and
      // cannot pass on bytes left by an earlier run.
      std::memset(op.out->data, 0, bytes);
      int code = 0;
      // The capture begins before the watch and ends after it, so that the test framework's own
      // allocations are neither counted nor refused.
      testing::internal::CaptureStdout();
      {
        dz_test::RefusedAllocation watch(refused);
        code = op.run();
      }
      testing::internal::GetCapturedStdout();
      // An operation may recover from a refused request, for example by another route, but then
      // its output must be complete.
      if (code == 0) {
        EXPECT_EQ(std::vector<unsigned char>(op.out->data, op.out->data + bytes), whole)
            << op.what << ", request " << refused;
      } else {
        EXPECT_EQ(code, -3) << op.what << ", request " << refused << " of " << requests;
      }
    }
  }
}

}  // namespace
}  // namespace cv_common_ops_test

namespace cv_common_ops_test {
namespace {

// Stride 0 reads as packed rows in every operation: the results equal those
// of the same records with their real stride.
TEST(CvCommonBoundaryTest, StrideZeroMeansPackedRows) {
  ImagePtr src = Allocate(6, 4, CV_PIX_FMT_BGRA8888);
  FillRamp(src.get(), 6 * 4 * 4);
  ImagePtr zero_src = Allocate(6, 4, CV_PIX_FMT_BGRA8888);
  std::memcpy(zero_src->data, src->data, 6 * 4 * 4);
  // Same pixels as src; the stride is the one difference, so unequal results can come from nothing
  // else.
  zero_src->stride = 0;
  // Compares the leading bytes as they lie in memory, which is valid because both images have
  // packed rows.
  auto same = [](const ImagePtr& a, const ImagePtr& b, int bytes) {
    return std::vector<unsigned char>(a->data, a->data + bytes) ==
           std::vector<unsigned char>(b->data, b->data + bytes);
  };
  ImagePtr a = Allocate(3, 2, CV_PIX_FMT_BGRA8888), b = Allocate(3, 2, CV_PIX_FMT_BGRA8888);
  b->stride = 0;
  ASSERT_EQ(cv_common_resize(src.get(), a.get(), 0), 0);
  ASSERT_EQ(cv_common_resize(zero_src.get(), b.get(), 0), 0);
  EXPECT_TRUE(same(a, b, 3 * 2 * 4));
  ImagePtr c = Allocate(4, 6, CV_PIX_FMT_BGRA8888), d = Allocate(4, 6, CV_PIX_FMT_BGRA8888);
  d->stride = 0;
  ASSERT_EQ(cv_common_rotate(src.get(), c.get(), 90), 0);
  ASSERT_EQ(cv_common_rotate(zero_src.get(), d.get(), 90), 0);
  EXPECT_TRUE(same(c, d, 6 * 4 * 4));
  // 4 - 1 by 3 - 1 gives 3x2, so the images from the resize serve again and are overwritten by the
  // crop.
  const cv_rect_t rect = {1, 1, 4, 3};
  ASSERT_EQ(cv_common_crop(src.get(), &rect, a.get()), 0);
  ASSERT_EQ(cv_common_crop(zero_src.get(), &rect, b.get()), 0);
  EXPECT_TRUE(same(a, b, 3 * 2 * 4));
  ImagePtr e = Allocate(6, 4, CV_PIX_FMT_BGR888), f = Allocate(6, 4, CV_PIX_FMT_BGR888);
  f->stride = 0;
  ASSERT_EQ(cv_common_color_convert(src.get(), e.get()), 0);
  ASSERT_EQ(cv_common_color_convert(zero_src.get(), f.get()), 0);
  EXPECT_TRUE(same(e, f, 6 * 4 * 3));
  // The flip changes both sources in place, so it comes after the operations that read them.
  ASSERT_EQ(cv_common_flip(src.get()), 0);
  ASSERT_EQ(cv_common_flip(zero_src.get()), 0);
  EXPECT_TRUE(same(src, zero_src, 6 * 4 * 4));
  // Records wider than the pairs: rows are the records' own, not the pairs'.
  const std::vector<uint16_t> pairs = {1, 2, 3, 4, 5, 6, 7, 8};
  ImagePtr g = Allocate(4, 2, CV_PIX_FMT_GRAY8), h = Allocate(4, 2, CV_PIX_FMT_GRAY8);
  ImagePtr i = Allocate(4, 2, CV_PIX_FMT_GRAY8), j = Allocate(4, 2, CV_PIX_FMT_GRAY8);
  // Zeroed so that the pixels the split leaves alone have a known value in the comparison below.
  for (cv_image_t* image : {g.get(), h.get(), i.get(), j.get()}) std::memset(image->data, 0, 8);
  i->stride = j->stride = 0;
  ASSERT_EQ(cv_common_split_u16_pairs(pairs.data(), 2, 2, g.get(), h.get()), 0);
  ASSERT_EQ(cv_common_split_u16_pairs(pairs.data(), 2, 2, i.get(), j.get()), 0);
  EXPECT_TRUE(same(g, i, 8));
  EXPECT_TRUE(same(h, j, 8));
  // Two pairs fill half of a 4-pixel row, and the next row starts at byte 4. Stepping by the width
  // of the pairs would give 2, 4, 6, 8 in a row instead.
  EXPECT_EQ(std::vector<unsigned char>(i->data, i->data + 8), (std::vector<unsigned char>{2, 4, 0, 0, 6, 8, 0, 0}));
}

// What the image core refuses comes back as -1, never as an exception, and
// leaves a log line.
TEST(CvCommonBoundaryTest, ImageCoreFailuresBecomeResultCodes) {
  ImagePtr src = Allocate(6, 4, CV_PIX_FMT_BGRA8888);
  ImagePtr dst = Allocate(3, 2, CV_PIX_FMT_BGRA8888);
  // Rows shorter than their pixels.
  src->stride = 5;
  // A row needs 6 * 4 = 24 bytes and the stride says 5. One capture covers all the calls, and the
  // log is searched once at the end.
  testing::internal::CaptureStdout();
  EXPECT_EQ(cv_common_resize(src.get(), dst.get(), 0), -1);
  EXPECT_EQ(cv_common_flip(src.get()), -1);
  const cv_rect_t rect = {0, 0, 3, 2};
  EXPECT_EQ(cv_common_crop(src.get(), &rect, dst.get()), -1);
  ImagePtr turned = Allocate(4, 6, CV_PIX_FMT_BGRA8888);
  EXPECT_EQ(cv_common_rotate(src.get(), turned.get(), 90), -1);
  // Back to packed rows, so that the next refusal is due to the pair of formats and not to the
  // stride.
  src->stride = 0;
  // A pair of formats no engine converts.
  ImagePtr packed16 = Allocate(6, 4, CV_PIX_FMT_PACKED16);
  EXPECT_EQ(cv_common_color_convert(src.get(), packed16.get()), -1);
  const std::string log = testing::internal::GetCapturedStdout();
  // The log line names the operation that failed. Two of them are looked for, one refused for its
  // rows and one for its formats.
  EXPECT_NE(log.find("while: cv_common_resize"), std::string::npos) << log;
  EXPECT_NE(log.find("while: cv_common_color_convert"), std::string::npos) << log;
}

}  // namespace
}  // namespace cv_common_ops_test
