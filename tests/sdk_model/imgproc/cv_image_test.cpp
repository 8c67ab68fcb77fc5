// The C image record: allocation checks and sizes, image addresses, format
// mappings and the conversions to and from IMat.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "cv_common_exception.h"
#include "cv_common_image_utilities.h"

namespace {

using namespace sdk_cv;

// Releases the image on every way out of a test, including a failed ASSERT before anything was
// allocated, since release accepts the initial null.
struct Record {
  cv_image_t* image = nullptr;
  ~Record() { cv_image_release(image); }
};

// The codes fall into four groups: -8 for an odd side in a 4:2:0 format, -1 for a bad count, side
// or out pointer, -6 for an unknown format and -3 for a size too large. A case that breaks two
// rules shows which check runs first: an odd NV21 width with a null out gives -8, not -1.
TEST(CvImageAllocate, ChecksComeInOrder) {
  struct Case {
    int number, width, height, format;
    bool null_out;
    int expected;
  } cases[] = {
      {1, 5, 4, CV_PIX_FMT_NV12, false, -8},
      {1, 4, 5, CV_PIX_FMT_YUV420P, false, -8},
      {1, 5, 4, CV_PIX_FMT_NV21, true, -8},  // odd size before the null out
      {1, 0, 4, 99, false, -1},              // sizes before the format
      {1, 4, 0, CV_PIX_FMT_GRAY8, false, -1},
      {1, 4, 4, 99, true, -1},
      {1, 4, 4, 99, false, -6},
      {1, 4, 4, -3, false, -6},
      {-1, 4, 4, CV_PIX_FMT_GRAY8, false, -1},
      // Sizes whose 32-bit product would wrap into a small buffer.
      {1, 65536, 65536, CV_PIX_FMT_GRAY8, false, -3},
      {1, 40000, 40000, CV_PIX_FMT_BGRA8888, false, -3},
      {3, 30000, 30000, CV_PIX_FMT_NV12, false, -3},
      // At the int limits even the 64-bit product of count, sides and
      // bytes per pixel would overflow.
      {1, INT_MAX, INT_MAX, CV_PIX_FMT_BGR888, false, -3},
      {INT_MAX, 65536, 65536, CV_PIX_FMT_BGRA8888, false, -3},
      {INT_MAX, 1, 2, CV_PIX_FMT_GRAY8, false, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " " << c.width << "x" << c.height << " fmt "
                                    << c.format);
    // A non-null marker that is never dereferenced; with null here, a failing call that stored
    // null would go unnoticed.
    cv_image_t* out = reinterpret_cast<cv_image_t*>(0x1);
    const int rc = cv_image_allocate_ex(c.number, c.width, c.height, 0, c.format, 0,
                                        c.null_out ? nullptr : &out);
    EXPECT_EQ(rc, c.expected);
    EXPECT_EQ(out, reinterpret_cast<cv_image_t*>(0x1));  // nothing stored
  }
  cv_image_t* out = nullptr;
  // A sixth argument of 1 is refused by return code, while the call below, with fourth argument 1
  // and format 15, fails by exception, so callers have two failure paths to handle.
  EXPECT_EQ(cv_image_allocate_ex(1, 4, 4, 0, CV_PIX_FMT_GRAY8, 1, &out), -1);
  EXPECT_EQ(out, nullptr);
  try {
    cv_image_allocate_ex(1, 4, 4, 1, 15, 0, &out);
    ADD_FAILURE() << "no exception";
  } catch (const CV_Common_DEV_Exception& e) {
    EXPECT_STREQ(e.what(), "cv_image_allocate_ex allocate error");
    EXPECT_EQ(e.code(), -1);
  }
}

TEST(CvImageAllocate, StridesSizesAndImageAddresses) {
  Record nv12;
  ASSERT_EQ(cv_image_allocate(4, 4, CV_PIX_FMT_NV12, &nv12.image), 0);
  EXPECT_EQ(nv12.image->stride, 4);
  EXPECT_EQ(nv12.image->number, 1);
  EXPECT_EQ(nv12.image->device, 0);
  EXPECT_EQ(nv12.image->plane_list, 0);
  EXPECT_EQ(nv12.image->timestamp_sec, 0);
  for (int i = 0; i < 24; ++i) ASSERT_EQ(nv12.image->data[i], 0);
  EXPECT_EQ(cv_image_step(nv12.image), 24);

  Record bgr;
  // Rows take 10 x 3 = 30 bytes and an image 30 x 2 = 60, so image 2 starts at 120 and three
  // images end at 180.
  ASSERT_EQ(cv_image_allocate_ex(3, 10, 2, 0, CV_PIX_FMT_BGR888, 0, &bgr.image), 0);
  EXPECT_EQ(bgr.image->stride, 30);
  EXPECT_EQ(cv_image_data_at(bgr.image, 2), bgr.image->data + 120);
  bgr.image->data[179] = 1;  // the last byte of 180 belongs to the record

  Record gray;
  // The third argument, 1000, does not reach the record: its stride is the 10 bytes of a packed
  // row.
  ASSERT_EQ(cv_image_allocate_with_stride(10, 3, 1000, CV_PIX_FMT_GRAY8, &gray.image), 0);
  EXPECT_EQ(gray.image->stride, 10);

  Record eight;
  ASSERT_EQ(cv_image_allocate(3, 2, CV_PIX_FMT_RGBA16161616, &eight.image), 0);
  EXPECT_EQ(eight.image->stride, 24);

  EXPECT_EQ(cv_image_data_at(nullptr, 0), nullptr);
  cv_image_t empty{};
  EXPECT_EQ(cv_image_data_at(&empty, 0), nullptr);
  cv_image_release(nullptr);
}

TEST(CvImageAllocate, NumberZeroHoldsOneImage) {
  Record zero;
  ASSERT_EQ(cv_image_allocate_ex(0, 4, 2, 0, CV_PIX_FMT_RGBA8888, 0, &zero.image), 0);
  EXPECT_EQ(zero.image->number, 0);
  IMat wrapped = cv_image_to_imat(zero.image);
  EXPECT_EQ(wrapped.Number(), 1);
  // Reading and writing the one image stays inside the buffer.
  IMat copy(DEV_CPU, 1, 2, 4, PIX_FMT_RGBA);
  // Both directions touch 2 x 4 x 4 = 32 bytes, which is what the record has to own although its
  // number is 0.
  wrapped.CopyTo(copy, true);
  copy.CopyTo(wrapped, true);
}

TEST(CvPixelFormat, MappingsBothWays) {
  const std::pair<int, PixelFormat> pairs[] = {
      {0, PIX_FMT_GRAY8},    {1, PIX_FMT_YUV420P}, {2, PIX_FMT_NV12},  {3, PIX_FMT_NV21},
      {4, PIX_FMT_BGRA},     {5, PIX_FMT_BGR24},   {6, PIX_FMT_RGBA},  {7, PIX_FMT_RGB24},
      {8, PIX_FMT_GRAY16},   {9, PIX_FMT_PACKED16}, {10, PIX_FMT_ABGR}, {12, PIX_FMT_GRAYF32},
      {13, PIX_FMT_YUYV},    {14, PIX_FMT_UYVY},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(cv_pixel_format_to_imat(p.first), p.second);
    EXPECT_EQ(imat_pixel_format_to_cv(p.second), p.first);
  }
}

TEST(CvPixelFormat, UnpairedFormatsAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(cv_pixel_format_to_imat(11), "Assert failed: !\"unknown cv_pixel_format\"");
  EXPECT_DEATH(cv_pixel_format_to_imat(15), "unknown cv_pixel_format");
  EXPECT_DEATH(imat_pixel_format_to_cv(PIX_FMT_ARGB), "unknown sdk_cv::PixelFormat");
  EXPECT_DEATH(imat_to_cv_image(IMat(DEV_CPU, IMatDims{1, 4}, ELEM_F32), 0, 1),
               "Assert failed: imat.IsImage\\(\\)");
  cv_image_t foreign{};
  foreign.device = 1;
  EXPECT_DEATH(cv_image_release(&foreign), "unknown cv_device_t");
  foreign.device = 3;
  // A mapped format, so that the abort matched below comes from the device.
  foreign.pixel_format = CV_PIX_FMT_GRAY8;
  EXPECT_DEATH(cv_image_to_imat(&foreign), "unknown cv_device_t");
}

TEST(CvImageToImat, StepsFollowTheRecord) {
  // Padded 4:2:0 rows: image step (height x stride) / 2 x 3.
  std::vector<unsigned char> pixels(2 * 48);
  cv_image_t nv21{};
  nv21.data = pixels.data();
  nv21.pixel_format = CV_PIX_FMT_NV21;
  nv21.width = 4;
  nv21.height = 4;
  nv21.stride = 8;
  nv21.number = 2;
  IMat m = cv_image_to_imat(&nv21);
  EXPECT_EQ(m.Format(), PIX_FMT_NV21);
  // The 4 luma rows and 2 chroma rows give 6 rows; with a stride of 8 an image step is 4 x 8 / 2 x
  // 3 = 48. Only 4 of the 8 bytes hold pixels, so the result is not contiguous.
  EXPECT_TRUE(m.Dims() == (IMatDims{2, 6, 4, 1}));
  EXPECT_TRUE(m.Steps() == (IMatSteps{48, 8, 1, 1}));
  EXPECT_FALSE(m.Contiguous());
  EXPECT_EQ(m.Data(1), pixels.data() + 48);

  std::vector<unsigned char> gray16(2 * 3 * 2);
  cv_image_t g16{};
  g16.data = gray16.data();
  g16.pixel_format = CV_PIX_FMT_GRAY16;
  g16.width = 2;
  g16.height = 3;
  g16.stride = 4;
  IMat m16 = cv_image_to_imat(&g16);
  // Rows of 2 x 2 = 4 bytes fill the stride and 3 rows give 12, so there are no gaps. The number
  // was left 0 and counts as one image.
  EXPECT_TRUE(m16.Steps() == (IMatSteps{12, 4, 2, 2}));
  EXPECT_TRUE(m16.Contiguous());
  EXPECT_EQ(m16.Number(), 1);

  cv_image_t no_data = g16;
  no_data.data = nullptr;
  EXPECT_THROW(cv_image_to_imat(&no_data), std::invalid_argument);
  EXPECT_THROW(cv_image_to_imat(nullptr), std::invalid_argument);
}

TEST(CvImageToImat, PlaneListBecomesOneBufferPerImage) {
  std::vector<unsigned char> a(16), b(16);
  unsigned char* list[2] = {a.data(), b.data()};
  cv_image_t rec{};
  // With plane_list set, data holds the address of an array of image pointers rather than pixels,
  // so the array must outlive the record.
  rec.data = reinterpret_cast<unsigned char*>(list);
  rec.pixel_format = CV_PIX_FMT_BGRA8888;
  rec.width = 2;
  rec.height = 2;
  rec.stride = 8;
  rec.number = 2;
  rec.plane_list = 1;
  EXPECT_EQ(cv_image_data_at(&rec, 1), b.data());
  IMat m = cv_image_to_imat(&rec);
  EXPECT_EQ(m.Buffers().size(), 2u);
  EXPECT_EQ(m.Data(1), b.data());

  // One image of a plane list can be described again; two cannot.
  cv_image_t one = imat_to_cv_image(m, 1, 2);
  EXPECT_EQ(one.data, b.data());
  EXPECT_EQ(one.number, 1);
  cv_image_t both = imat_to_cv_image(m, 0, 2);
  EXPECT_EQ(both.data, nullptr);
  EXPECT_EQ(both.width, 0);
}

TEST(ImatToCvImage, RangesOfABatch) {
  IMat batch(DEV_CPU, 3, 4, 6, PIX_FMT_NV12);
  // The end is exclusive: 1 to 3 is two images, and the first starts 6 x 4 x 3 / 2 = 36 bytes in.
  cv_image_t tail = imat_to_cv_image(batch, 1, 3);
  EXPECT_EQ(tail.number, 2);
  EXPECT_EQ(tail.data, batch.Data(0) + 36);
  EXPECT_EQ(tail.pixel_format, CV_PIX_FMT_NV12);
  EXPECT_EQ(tail.width, 6);
  EXPECT_EQ(tail.height, 4);
  EXPECT_EQ(tail.stride, 6);
  EXPECT_EQ(tail.device, 0);
  EXPECT_EQ(cv_image_data_at(&tail, 1), batch.Data(2));

  // An empty range, a negative start, an end past the 3 images and a reversed range each yield a
  // record with null data and zero sizes.
  const std::pair<int, int> refused[] = {{0, 0}, {-1, 1}, {2, 4}, {2, 1}};
  for (const auto& r : refused) {
    cv_image_t z = imat_to_cv_image(batch, r.first, r.second);
    EXPECT_EQ(z.data, nullptr);
    EXPECT_EQ(z.number, 0);
    EXPECT_EQ(z.width, 0);
  }

  IMat rgb(DEV_CPU, 3, 4, 6, PIX_FMT_RGB24);
  IMat view = rgb.ROI({0, 1, 1, 0}, {3, 2, 2, 3});
  // The view keeps the parent's step of 4 x 18 = 72 bytes between images while its 2 rows span
  // only 36. A record has a row stride but no image step, so just one image of the view can be
  // described, with stride 18.
  EXPECT_EQ(imat_to_cv_image(view, 0, 2).data, nullptr);
  cv_image_t single = imat_to_cv_image(view, 1, 2);
  EXPECT_EQ(single.data, view.Data(1));
  EXPECT_EQ(single.stride, 18);
  EXPECT_EQ(single.pixel_format, CV_PIX_FMT_RGB888);
}

}  // namespace
