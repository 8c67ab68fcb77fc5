// IMat shapes, steps, contiguity, views, slices, clones and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "DeviceContext/AbstractDeviceContext.h"
#include "imat/imat.h"

namespace sdk_cv {
namespace {

// Checks how IMat describes, owns and copies memory. Expected dims and steps are derived from a
// table of formats or worked out by hand, and then compared with images that allocate their own
// memory, wrap the caller's, or view another image. Copy tests fill buffers with known bytes so
// that a stray or missing byte shows. Lifetime tests watch buffers through weak pointers. Most bad
// arguments are expected to throw std::invalid_argument, while an index past the last per-image
// buffer ends the process.
struct FormatCase {
  PixelFormat format;
  // This is the size of the last dimension for formats that are not planar. The YUV formats and
  // PACKED16 count as one channel.
  int channels;
  ElementType element;
  // Planar images put the channels before the rows, {n, 3, rows, cols}; the others end with them,
  // {n, rows, cols, channels}.
  bool planar;
};

// Shape of a 4 x 6 image per format.
const FormatCase kFormatCases[] = {
    {PIX_FMT_GRAY8, 1, ELEM_U8, false},    {PIX_FMT_GRAY16, 1, ELEM_U16, false},
    {PIX_FMT_GRAYF32, 1, ELEM_F32, false}, {PIX_FMT_BGR24, 3, ELEM_U8, false},
    {PIX_FMT_RGB24, 3, ELEM_U8, false},    {PIX_FMT_ARGB, 4, ELEM_U8, false},
    {PIX_FMT_RGBA, 4, ELEM_U8, false},     {PIX_FMT_ABGR, 4, ELEM_U8, false},
    {PIX_FMT_BGRA, 4, ELEM_U8, false},     {PIX_FMT_PACKED16, 1, ELEM_U16, false},
    {PIX_FMT_BGRF, 3, ELEM_F32, false},    {PIX_FMT_RGBF, 3, ELEM_F32, false},
    {PIX_FMT_BGRP24, 3, ELEM_U8, true},    {PIX_FMT_RGBP24, 3, ELEM_U8, true},
    {PIX_FMT_BGRPF, 3, ELEM_F32, true},    {PIX_FMT_RGBPF, 3, ELEM_F32, true},
    {PIX_FMT_YUV420P, 1, ELEM_U8, false},  {PIX_FMT_NV12, 1, ELEM_U8, false},
    {PIX_FMT_NV21, 1, ELEM_U8, false},     {PIX_FMT_YUYV, 1, ELEM_U16, false},
    {PIX_FMT_UYVY, 1, ELEM_U16, false},
};

TEST(IMatFormats, EveryFormatHasItsDimsStepsAndSize) {
  const int n = 2, rows = 4, cols = 6;
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(c.format);
    IMat m(DEV_CPU, n, rows, cols, c.format);
    // The range test counts on the 4:2:0 formats being neighbours in the enum, with no other
    // format between them.
    const bool yuv420 = c.format >= PIX_FMT_YUV420P && c.format <= PIX_FMT_NV21;
    // Half as many chroma rows follow the luma rows in the same image: 4 rows become 4 + 2 = 6.
    const int dim_rows = yuv420 ? rows * 3 / 2 : rows;
    const int es = static_cast<int>(ElementSize(c.element));
    IMatDims dims = c.planar ? IMatDims{n, 3, dim_rows, cols} : IMatDims{n, dim_rows, cols, c.channels};
    // Each step is the byte size of everything inside that dimension. BGRF has dims {2, 4, 6, 3}
    // and 4-byte elements, which gives {288, 72, 12, 4}.
    IMatSteps steps = {dims[1] * dims[2] * dims[3] * es, dims[2] * dims[3] * es, dims[3] * es, es};
    EXPECT_EQ(m.Channels(), c.channels);
    EXPECT_EQ(m.ElemType(), c.element);
    EXPECT_TRUE(m.Dims() == dims);
    EXPECT_TRUE(m.Steps() == steps);
    EXPECT_TRUE(m.Contiguous());
    EXPECT_FALSE(m.IsView());
    EXPECT_EQ(m.Number(), n);
    EXPECT_EQ(m.Device(), DEV_CPU);
    EXPECT_EQ(m.Buffers().size(), 1u);
    EXPECT_EQ(m.TotalBytes(), static_cast<size_t>(steps[0]) * n);
    EXPECT_EQ(m.Data(1), m.Data(0) + steps[0]);
    if (yuv420) {
      // A try block replaces EXPECT_THROW because the message text is checked as well. ADD_FAILURE
      // covers the case where nothing is thrown.
      try {
        IMat odd(DEV_CPU, 1, 5, cols, c.format);
        ADD_FAILURE() << "odd rows accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "420P/NV12/NV21 format rows should be even");
      }
    } else {
      EXPECT_NO_THROW(IMat(DEV_CPU, 1, 5, cols, c.format));
    }
  }
}

TEST(IMatFormats, Nv12BatchAndBgrfTotalBytes) {
  IMat nv12(DEV_CPU, 3, 4, 6, PIX_FMT_NV12);
  // 4 image rows give 6 stored rows, so one image takes 6 * 6 = 36 bytes and the batch of three
  // 108.
  EXPECT_TRUE(nv12.Dims() == (IMatDims{3, 6, 6, 1}));
  EXPECT_TRUE(nv12.Steps() == (IMatSteps{36, 6, 1, 1}));
  EXPECT_EQ(nv12.TotalBytes(), 108u);

  // TotalBytes ignores padding.
  std::vector<float> padded(2 * 16);
  // Each row uses 3 * 12 = 36 bytes of its 64-byte step. Two rows make 72 bytes of pixels,
  // although the buffer spans 128.
  IMat bgrf(DEV_CPU, 1, 2, 3, PIX_FMT_BGRF, padded.data(), IMatSteps{128, 64, 12, 4});
  EXPECT_EQ(bgrf.TotalBytes(), 72u);
  EXPECT_FALSE(bgrf.Contiguous());
}

TEST(IMatFormats, InvalidShapesAreRefused) {
  // The cast gets a raw number past the compiler, so the constructor has to reject it at run time.
  EXPECT_THROW(IMat(DEV_CPU, 1, 4, 4, static_cast<PixelFormat>(22)), std::invalid_argument);
  EXPECT_THROW(IMat(DEV_CPU, 1, 4, 4, PIX_FMT_NONE), std::invalid_argument);
  EXPECT_THROW(IMat(DEV_CPU, 0, 4, 4, PIX_FMT_GRAY8), std::invalid_argument);
  EXPECT_THROW(IMat(DEV_CPU, 1, 0, 4, PIX_FMT_GRAY8), std::invalid_argument);
  EXPECT_THROW(IMat(DEV_CPU, 1, -4, 4, PIX_FMT_GRAY8), std::invalid_argument);
  // A shape whose byte size does not fit 32-bit steps.
  EXPECT_THROW(IMat(DEV_CPU, 1, 65536, 65536, PIX_FMT_BGRA), std::invalid_argument);
  // One dimension is too few. Two are accepted, so the next line fails only for its missing
  // element type.
  EXPECT_THROW(IMat(DEV_CPU, IMatDims{5}, ELEM_F32), std::invalid_argument);
  EXPECT_THROW(IMat(DEV_CPU, IMatDims{2, 3}, ELEM_NONE), std::invalid_argument);
  // Steps that do not match the dims.
  EXPECT_THROW(IMat(DEV_CPU, 1, 2, 2, PIX_FMT_GRAY8, IMatSteps{4, 2}), std::invalid_argument);
}

// An exponent e rounds its dimension up to a multiple of 2^e; 0 leaves it.
TEST(IMatFormats, AlignedStepsRoundOnlyTheDimensionsAsked) {
  const IMat four(DEV_CPU, 1, 3, 4, PIX_FMT_BGR24), five(DEV_CPU, 1, 3, 5, PIX_FMT_BGR24);
  // The exponent 2 at index 2 asks for a multiple of 4 columns. 4 already is one, so the steps
  // stay packed.
  EXPECT_TRUE(four.AlignedSteps(IMatSteps{0, 0, 2, 0}) == (IMatSteps{36, 12, 3, 1}));
  // 5 columns round up to 8: a row takes 8 * 3 = 24 bytes and the image 3 * 24 = 72.
  EXPECT_TRUE(five.AlignedSteps(IMatSteps{0, 0, 2, 0}) == (IMatSteps{72, 24, 3, 1}));
  // Here the rows are rounded to a multiple of 2, from 3 to 4, so the image step is 4 * 15 = 60
  // and the row step stays 15.
  EXPECT_TRUE(five.AlignedSteps(IMatSteps{0, 1, 0, 0}) == (IMatSteps{60, 15, 3, 1}));
}

TEST(IMatConstruct, DevicesAreChecked) {
  uint8_t buffer[16] = {};
  EXPECT_THROW(IMat(DEV_NONE, 1, 2, 2, PIX_FMT_GRAY8), std::invalid_argument);
  EXPECT_THROW(IMat(DEV_CUDA, 1, 2, 2, PIX_FMT_GRAY8), std::invalid_argument);
  // DEV_DEFAULT is refused for caller memory, whose device must be named, but it is accepted below
  // for an allocation, where it resolves to the CPU.
  EXPECT_THROW(IMat(DEV_DEFAULT, 1, 2, 2, PIX_FMT_GRAY8, buffer), std::invalid_argument);
  EXPECT_THROW(IMat(DEV_CPU, 1, 2, 2, PIX_FMT_GRAY8, nullptr), std::invalid_argument);
  EXPECT_THROW(IMat(DEV_HEXAGON, 1, 2, 2, PIX_FMT_GRAY8, buffer), std::invalid_argument);
  // Only the CPU has a device context to attach a sync object.
  EXPECT_THROW(IMat(DEV_CUDA, 1, 2, 2, PIX_FMT_GRAY8, buffer), std::invalid_argument);
  IMat resolved(DEV_DEFAULT, 1, 2, 2, PIX_FMT_GRAY8);
  EXPECT_EQ(resolved.Device(), DEV_CPU);
}

TEST(IMatConstruct, WrappedMemoryIsNeverFreedAndNotCopied) {
  std::vector<uint8_t> pixels(2 * 3 * 4);
  std::iota(pixels.begin(), pixels.end(), 0);
  {
    IMat m(DEV_CPU, 2, 3, 4, PIX_FMT_GRAY8, pixels.data());
    // Equal addresses prove that the pixels were wrapped and not copied. Image 1 follows after 3 *
    // 4 = 12 bytes.
    EXPECT_EQ(m.Data(0), pixels.data());
    EXPECT_EQ(m.Data(1), pixels.data() + 12);
    // Copying an IMat copies a handle: both share one representation and the same pixels.
    IMat copy = m;
    EXPECT_EQ(copy.GetRep(), m.GetRep());
  }
  EXPECT_EQ(pixels[23], 23);  // still ours, untouched (ASan would catch a free)
}

TEST(IMatConstruct, TensorDims) {
  IMat t(DEV_CPU, IMatDims{2, 3, 5}, ELEM_F32);
  EXPECT_EQ(t.Format(), PIX_FMT_NONE);
  // Without a pixel format there is no notion of rows or channels, so both report 0 even though
  // the dims are set.
  EXPECT_EQ(t.Rows(), 0);
  EXPECT_EQ(t.Channels(), 0);
  // Built from the inside out: 4 bytes per float, 5 * 4 = 20, then 3 * 20 = 60.
  EXPECT_TRUE(t.Steps() == (IMatSteps{60, 20, 4}));
  EXPECT_FALSE(t.IsImage());
  float data[6] = {};
  IMat w(DEV_CPU, IMatDims{1, 6}, ELEM_F32, data);
  EXPECT_EQ(w.Data(0), reinterpret_cast<uint8_t*>(data));
}

TEST(IMatBatch, OneBufferVersusPlaneList) {
  std::vector<uint8_t> a(12, 1), b(12, 2), c(12, 3);
  // The image count comes from the length of the plane list. An empty owner list leaves the caller
  // responsible for keeping the planes alive.
  IMat planes(DEV_CPU, 3, 4, PIX_FMT_GRAY8, {a.data(), b.data(), c.data()}, {});
  EXPECT_EQ(planes.Number(), 3);
  EXPECT_EQ(planes.Buffers().size(), 3u);
  EXPECT_TRUE(planes.PerImageBuffers());
  EXPECT_EQ(planes.Data(2), c.data());

  IMat one(DEV_CPU, 3, 3, 4, PIX_FMT_GRAY8);
  EXPECT_EQ(one.Buffers().size(), 1u);
  // The source has three separate buffers and the target a single one, so image i has to be found
  // on each side by its own rule. The fill values 1, 2 and 3 reveal a mixed-up image.
  planes.CopyTo(one, true);
  EXPECT_EQ(one.Data(1)[5], 2);
  EXPECT_EQ(one.Data(2)[11], 3);

  // The last argument asks for one allocation per image instead of one for the whole batch.
  IMat per_image(DEV_CPU, 3, 3, 4, PIX_FMT_GRAY8, AutoSteps(), true);
  EXPECT_EQ(per_image.Buffers().size(), 3u);
  one.CopyTo(per_image, false);
  EXPECT_EQ(per_image.Data(2)[0], 3);

  // Slices of both kinds point at their image.
  EXPECT_EQ(one.Slice(2).Data(0), one.Data(0) + 24);
  EXPECT_EQ(one.Slice(2).Number(), 1);
  EXPECT_EQ(planes.Slice(1).Data(0), b.data());
  EXPECT_EQ(planes.Slice(1).Buffers().size(), 1u);
  // Valid indices run from 0 to 2; the count itself and negative values are refused.
  EXPECT_THROW(one.Slice(3), std::invalid_argument);
  EXPECT_THROW(one.Slice(-1), std::invalid_argument);

  // Owners given with the planes keep them alive.
  auto owned = std::shared_ptr<void>(new uint8_t[12], [](void* p) { delete[] static_cast<uint8_t*>(p); });
  // A weak pointer observes the buffer without prolonging its life.
  std::weak_ptr<void> watch = owned;
  {
    IMat held(DEV_CPU, 3, 4, PIX_FMT_GRAY8, {owned.get()}, {owned});
    // After this the image holds the only strong reference, so the buffer survives to the end of
    // the block and is freed with the image.
    owned.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

// Caller memory of a negative side is refused as allocated images are, though
// no buffer size is computed for it.
TEST(IMatConstruct, WrappedMemoryOfANegativeSideIsRefused) {
  std::vector<uint8_t> buffer(64);
  EXPECT_THROW(IMat(DEV_CPU, IMatDims{1, -1}, ELEM_F32, buffer.data()), std::invalid_argument);
  EXPECT_THROW(IMat(DEV_CPU, IMatDims{1, 2, -1, 3}, ELEM_U8, buffer.data()), std::invalid_argument);
  EXPECT_THROW(IMat(DEV_CPU, 1, -1, 4, PIX_FMT_GRAY8, buffer.data()), std::invalid_argument);
}

// Owners, when given, come one per plane.
TEST(IMatConstruct, PlaneOwnersComeOnePerPlane) {
  std::vector<uint8_t> a(12), b(12);
  // The deleter does nothing because the vector owns the bytes. Only the number of owners matters
  // here: one for two planes is refused, whereas an empty list is allowed.
  const std::shared_ptr<void> owner(a.data(), [](void*) {});
  EXPECT_THROW(IMat(DEV_CPU, 3, 4, PIX_FMT_GRAY8, {a.data(), b.data()}, {owner}),
               std::invalid_argument);
}

// Image i of per-image buffers exists only for i below the image count.
TEST(IMatBatchDeath, PerImageDataPastTheLastImage) {
  // The threadsafe style runs the death test in a freshly started copy of the test program, which
  // avoids trouble from threads alive at the time of a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  IMat per_image(DEV_CPU, 2, 3, 4, PIX_FMT_GRAY8, AutoSteps(), true);
  ASSERT_TRUE(per_image.PerImageBuffers());
  EXPECT_NE(per_image.Data(1), nullptr);
  // Index 2 equals the image count, the first value out of range. The pattern is a regular
  // expression, hence the escaped parentheses.
  EXPECT_DEATH(per_image.Data(2), "Assert failed: i >= 0 && static_cast<size_t>\\(i\\) < buffers.size\\(\\)");
}

TEST(IMatViews, RoiIsNeverContiguousAndSharesMemory) {
  IMat img(DEV_CPU, 1, 4, 5, PIX_FMT_BGR24);
  // Whole rows 1..2: still not contiguous, the image step stays the parent's.
  IMat rows = img.ROI({0, 1, 0, 0}, {1, 2, 5, 3});
  // The two rows fill 30 bytes, but the image step is still the parent's 60.
  EXPECT_FALSE(rows.Contiguous());
  EXPECT_TRUE(rows.IsView());
  EXPECT_EQ(rows.Data(0), img.Data(0) + 15);
  EXPECT_EQ(rows.GetSyncObject(), img.GetSyncObject());
  // The first list holds offsets and the second sizes, one entry per dimension. Row 1 adds 15
  // bytes and column 2 adds 2 * 3 = 6.
  IMat window = img.ROI({0, 1, 2, 0}, {1, 2, 2, 3});
  EXPECT_EQ(window.Data(0), img.Data(0) + 15 + 6);
  // Keeping the parent's steps is what lets a window walk the parent's memory without copying it.
  EXPECT_TRUE(window.Steps() == img.Steps());
  // Only dropping whole images keeps a batch contiguous.
  IMat batch(DEV_CPU, 3, 2, 2, PIX_FMT_GRAY8);
  EXPECT_TRUE(batch.ROI({1, 0, 0, 0}, {2, 2, 2, 1}).Contiguous());

  // Starting at row 3 with 2 rows would end at 5, past the image's 4. The next two calls fail for
  // a list shorter than the dims and for a negative offset.
  EXPECT_THROW(img.ROI({0, 3, 0, 0}, {1, 2, 5, 3}), std::invalid_argument);
  EXPECT_THROW(img.ROI({0, 0, 0}, {1, 2, 5}), std::invalid_argument);
  EXPECT_THROW(img.ROI({0, 0, -1, 0}, {1, 1, 1, 3}), std::invalid_argument);
}

TEST(IMatCopy, PaddedRowsCopyRowByRowIntoPackedImage) {
  // 3 x 4 BGR with a 16-byte row step.
  std::vector<uint8_t> padded(3 * 16, 0xEE);
  // Pixels count from 0 to 35 across the rows, while 4 bytes of 0xEE stay at the end of each.
  // Copied padding would therefore break the sequence checked below.
  for (int r = 0; r < 3; ++r)
    for (int b = 0; b < 12; ++b) padded[r * 16 + b] = static_cast<uint8_t>(r * 12 + b);
  IMat src(DEV_CPU, 1, 3, 4, PIX_FMT_BGR24, padded.data(), IMatSteps{48, 16, 3, 1});
  EXPECT_FALSE(src.Contiguous());
  IMat packed(DEV_CPU, 1, 3, 4, PIX_FMT_BGR24);
  src.CopyTo(packed, false);
  for (int i = 0; i < 36; ++i) ASSERT_EQ(packed.Data(0)[i], i);

  // And back into padded memory, leaving the padding alone.
  std::vector<uint8_t> back(3 * 16, 0x55);
  IMat dst(DEV_CPU, 1, 3, 4, PIX_FMT_BGR24, back.data(), IMatSteps{48, 16, 3, 1});
  // The flag permits copying padding, but the packed source has none, so the target's padding
  // bytes must keep their 0x55.
  packed.CopyTo(dst, true);
  for (int r = 0; r < 3; ++r) {
    for (int b = 0; b < 12; ++b) ASSERT_EQ(back[r * 16 + b], r * 12 + b);
    for (int b = 12; b < 16; ++b) ASSERT_EQ(back[r * 16 + b], 0x55);
  }
}

TEST(IMatCopy, ViewIntoViewLeavesTheParentsOtherPixels) {
  IMat a(DEV_CPU, 1, 4, 4, PIX_FMT_GRAY8);
  IMat b(DEV_CPU, 1, 4, 4, PIX_FMT_GRAY8);
  std::memset(a.Data(0), 7, 16);
  std::memset(b.Data(0), 0, 16);
  // Offsets are row 2 and column 1, size 2 x 2. In a 4-byte row that covers bytes 9, 10, 13 and
  // 14, the four sevens expected below.
  IMat from = a.ROI({0, 2, 1, 0}, {1, 2, 2, 1});
  IMat to = b.ROI({0, 2, 1, 0}, {1, 2, 2, 1});
  // Equal steps and the copy-padding flag: the window, and only the window.
  from.CopyTo(to, true);
  const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 0, 0, 7, 7, 0};
  EXPECT_EQ(std::memcmp(b.Data(0), expected, 16), 0);
}

TEST(IMatCopy, RefusesMismatchesAndIgnoresSelf) {
  IMat a(DEV_CPU, 1, 2, 2, PIX_FMT_GRAY8);
  IMat b(DEV_CPU, 1, 2, 3, PIX_FMT_GRAY8);
  IMat f(DEV_CPU, 1, 2, 2, PIX_FMT_GRAYF32);
  EXPECT_THROW(a.CopyTo(b, true), std::invalid_argument);
  // Both images are 2 x 2, so this one is refused for the pixel type and not for the shape.
  EXPECT_THROW(a.CopyTo(f, true), std::invalid_argument);
  int async = 1;
  // Copying an image onto itself is accepted, and it still sets the flag to 0.
  a.CopyTo(a, true, &async);
  EXPECT_EQ(async, 0);
  // An innermost step that differs has no common run.
  uint8_t spaced[8] = {};
  // Elements lie 2 bytes apart here and 1 byte apart in the dense image. The dims agree, so the
  // innermost step is the only reason for the refusal.
  IMat strided(DEV_CPU, IMatDims{1, 4}, ELEM_U8, spaced, IMatSteps{8, 2});
  IMat dense(DEV_CPU, IMatDims{1, 4}, ELEM_U8);
  EXPECT_THROW(strided.CopyTo(dense, false), std::invalid_argument);
}

TEST(IMatClone, LayoutModesAndTo) {
  std::vector<uint8_t> padded(2 * 8);
  std::iota(padded.begin(), padded.end(), 0);
  IMat src(DEV_CPU, 1, 2, 5, PIX_FMT_GRAY8, padded.data(), IMatSteps{16, 8, 1, 1});
  // DEV_NONE asks for the source's own device. With these layout arguments the 3 bytes of padding
  // per row are dropped, giving steps of 5 and 10.
  IMat packed = src.CloneLayout(DEV_NONE, 1, 2);
  EXPECT_EQ(packed.Device(), DEV_CPU);
  EXPECT_TRUE(packed.Steps() == (IMatSteps{10, 5, 1, 1}));
  EXPECT_TRUE(packed.Contiguous());
  // This pair of arguments keeps the 8-byte row step of the source, but in newly allocated memory.
  IMat kept = src.CloneLayout(DEV_NONE, 2, 1);
  EXPECT_TRUE(kept.Steps() == src.Steps());
  EXPECT_EQ(kept.Buffers().size(), 1u);
  EXPECT_NE(kept.Data(0), src.Data(0));

  int async = 1;
  IMat copy = src.To(DEV_CPU, 1, 2, &async);
  EXPECT_EQ(async, 0);
  EXPECT_EQ(copy.Data(0)[4], 4);
  // Index 5 starts the second row of the packed copy, which lies at byte 8 of the padded source.
  // Bytes 5 to 7 were padding and are left out.
  EXPECT_EQ(copy.Data(0)[5], 8);
}

TEST(IMatSync, KeepAliveHoldsMemory) {
  IMat out(DEV_CPU, 1, 2, 2, PIX_FMT_GRAY8);
  std::weak_ptr<void> watch;
  {
    IMat in(DEV_CPU, 1, 2, 2, PIX_FMT_GRAY8);
    // The second member of a buffer entry owns the memory. Watching it shows whether the pixels
    // are still held once the image itself is gone.
    watch = in.Buffers()[0].second;
    out.KeepAlive(in);
  }
  EXPECT_FALSE(watch.expired());
  // The extra reference lasts until it is released explicitly; only then does the input's buffer
  // go away, although the output lives on.
  out.ReleaseKeepAlive();
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(out.WaitReady());
  // A CPU image accepts access with the flag off and refuses it with the flag on. Ending a write
  // is refused if either of its flags is set.
  EXPECT_NO_THROW(out.BeginAccess(false));
  EXPECT_THROW(out.BeginAccess(true), std::invalid_argument);
  EXPECT_THROW(out.EndWrite(false, true), std::invalid_argument);
  EXPECT_THROW(out.EndWrite(true, false), std::invalid_argument);
}

}  // namespace
}  // namespace sdk_cv
