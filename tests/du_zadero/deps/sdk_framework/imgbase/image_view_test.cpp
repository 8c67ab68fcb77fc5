/*
 * Checks the aligned allocator and the CImageRef view, above all who owns the pixels. A view
 * either borrows caller memory or obtains its own through Allocate, and Free must release the
 * second kind but merely detach from the first. Copies go row by row, so the tests mix padded and
 * packed strides and watch the bytes around the visible pixels. Range and size errors are expected
 * to abort, while a null destination in a pixel conversion is reported through the return value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CImageRef.h"

using namespace imgbase;

TEST(AlignedMalloc, ReturnsNextBoundaryAndStoresDistance) {
  for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(1000)}) {
    unsigned char* p = static_cast<unsigned char*>(alignedMalloc(n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) & 15u, 0u);
    // The byte just before the result records how far it was moved forward. A distance of at least
    // 1 guarantees room for that byte, and at most 16 fits in it.
    const int d = p[-1];
    EXPECT_GE(d, 1);
    EXPECT_LE(d, 16);
    // glibc hands out 16-byte-aligned blocks, so the result sits 16 bytes on.
    EXPECT_EQ(d, 16);
    alignedFree(p);
  }
  alignedFree(nullptr);
}

TEST(CImageRef, AllocateTwiceKeepsFirstBufferAndFreeClears) {
  // Giving a size alone reserves nothing: the view is null but already knows its stride, 5 pixels
  // * 3 bytes = 15.
  CImageRef<Pixel_BGR_888> v(5, 3);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Stride(), 15);
  EXPECT_EQ(v.PixelSize(), 3);
  ASSERT_TRUE(v.Allocate());
  unsigned char* first = v.RawData();
  EXPECT_TRUE(v.Owns());
  // A second request is refused and the pointer stays, since replacing it would lose the first
  // buffer.
  EXPECT_FALSE(v.Allocate());
  EXPECT_EQ(v.RawData(), first);
  v.Free();
  EXPECT_TRUE(v.IsNull());
  EXPECT_FALSE(v.Owns());
}

TEST(CImageRef, FreeOnBorrowedViewLeavesCallerMemory) {
  std::vector<unsigned char> buf(12, 9);
  CImageRef<unsigned char> v(buf.data(), 4, 3);
  v.Free();
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(buf[0], 9);  // still ours; ASan would flag a stray free
}

TEST(CImageRef, CopyFromRowByRowWithDifferentStrides) {
  // Source rows padded to 8 bytes, destination packed: each row takes only the
  // destination's stride, so nothing beyond the 3 x 4 destination is written.
  std::vector<unsigned char> src(8 * 3), dst(4 * 3 + 4, 0xEE);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i);
  CImageRef<unsigned char> s(src.data(), 4, 3, 8), d(dst.data(), 4, 3, 4);
  d.CopyFrom(s);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(dst[r * 4 + c], src[r * 8 + c]);
  // The four spare bytes after the packed 4 x 3 destination reveal a copy that used the source's
  // stride of 8 as its row length.
  for (int i = 12; i < 16; ++i) EXPECT_EQ(dst[i], 0xEE);

  // Destination wider than a narrow source reads only the source's rows.
  std::vector<unsigned char> wide(8 * 3, 0);
  CImageRef<unsigned char> w(wide.data(), 4, 3, 8);
  w.CopyFrom(d);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(wide[r * 8 + c], src[r * 8 + c]);
}

TEST(CImageRef, CopyFromSameMemoryOrEmptyDoesNothing) {
  std::vector<unsigned char> buf = {1, 2, 3, 4};
  // Two separate views over one buffer, so the copy has source and destination at the same
  // address.
  CImageRef<unsigned char> a(buf.data(), 2, 2), b(buf.data(), 2, 2);
  a.CopyFrom(b);
  EXPECT_EQ(buf, (std::vector<unsigned char>{1, 2, 3, 4}));
  CImageRef<unsigned char> e1(nullptr, 2, 0), e2(buf.data(), 2, 0);
  e1.CopyFrom(e2);  // height 0: never touches the null destination
}

TEST(CImageRefDeathTest, RowOutOfRangeAndSizeMismatchAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<unsigned char> buf(16);
  CImageRef<unsigned char> v(buf.data(), 4, 4), w(buf.data(), 3, 4);
  EXPECT_DEATH(v.Row(4), "Assert failed: r < height && r>=0");
  EXPECT_DEATH(v.Row(-1), "Assert failed: r < height && r>=0");
  // The expected text is a regular expression, so the parentheses are escaped to match literally.
  EXPECT_DEATH(v.CopyFrom(w), "Assert failed: srcImg.Width\\(\\)==Width\\(\\)");
}

TEST(CImageRef, CopyPixelsBetweenTypes) {
  Pixel_BGR_888 bgr[2] = {{1, 2, 3}, {4, 5, 6}};
  Pixel_ARGB_8888 argb[2];
  CImageRef<Pixel_BGR_888> s(bgr, 2, 1);
  CImageRef<Pixel_ARGB_8888> d(argb, 2, 1);
  // Channels are matched by name and not by byte position, and the missing alpha is filled with
  // 255: blue 4, green 5, red 6 arrive in b, g and r.
  ASSERT_EQ(copyPixels(s, d), 1);
  EXPECT_EQ(argb[1].a, 255);
  EXPECT_EQ(argb[1].r, 6);
  EXPECT_EQ(argb[1].g, 5);
  EXPECT_EQ(argb[1].b, 4);
  CImageRef<Pixel_ARGB_8888> none(nullptr, 2, 1);
  EXPECT_EQ(copyPixels(s, none), 0);
}
