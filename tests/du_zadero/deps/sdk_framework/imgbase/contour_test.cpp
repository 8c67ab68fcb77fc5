/*
 * Runs contour search, bounding rectangles and polygon approximation over small hand-painted byte
 * masks. Each contour test paints rectangles into a buffer and passes a view of it to
 * findContours, which rewrites the pixels and updates the contour list, so both results can be
 * checked. The polygon test builds its point lists directly and needs no mask.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cvglue.h"

using imgbase::CImageRef;
using imgbase::Point2i;
using imgbase::Rect;

namespace {
// Owns the pixels that view() points into, so a Mask must outlive its views and buf must not be
// resized meanwhile. stride is declared before buf because the constructor sizes buf from it.
struct Mask {
  int w, h, stride;
  std::vector<uint8_t> buf;
  Mask(int w_, int h_, int pad = 0) : w(w_), h(h_), stride(w_ + pad), buf(size_t(stride) * h_, 0) {}
  // x1 and y1 are exclusive: fill(3, 4, 11, 9, v) paints columns 3..10 and rows 4..8, an 8 by 5
  // block.
  void fill(int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) buf[size_t(y) * stride + x] = v;
  }
  CImageRef<unsigned char> view() { return CImageRef<unsigned char>(buf.data(), w, h, stride); }
};
bool same_rect(Rect a, Rect b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
}  // namespace

TEST(Contours, RectangleBinarisedWithBoundingRect) {
  Mask m(20, 15);
  m.fill(3, 4, 11, 9, 200);
  auto v = m.view();
  std::vector<cvglue::Contour> cs = {{{7, 7}}};
  cvglue::findContours(v, 0, 1, cs);
  ASSERT_EQ(cs.size(), 2u);  // the earlier contour is kept, the new one follows
  EXPECT_EQ(m.buf[5 * 20 + 5], 1);
  EXPECT_EQ(m.buf[0], 0);
  EXPECT_TRUE(same_rect(cvglue::boundingRect(cs[1]), Rect{3, 4, 8, 5}));
  // 2 * 7 + 2 * 4 = 22: every border pixel is listed once, not just the four corners.
  EXPECT_EQ(cs[1].size(), size_t(2 * (8 - 1) + 2 * (5 - 1)));
}

TEST(Contours, RingAndTwoBlobs) {
  Mask ring(30, 30);
  ring.fill(5, 5, 25, 25, 255);
  ring.fill(10, 10, 20, 20, 0);
  auto rv = ring.view();
  std::vector<cvglue::Contour> cs;
  cvglue::findContours(rv, 0, 1, cs);
  // The hole adds no contour of its own; only the outer border is reported.
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_TRUE(same_rect(cvglue::boundingRect(cs[0]), Rect{5, 5, 20, 20}));

  Mask two(30, 20);
  two.fill(2, 2, 8, 6, 9);
  two.fill(15, 10, 25, 18, 9);
  auto tv = two.view();
  cs.clear();
  cvglue::findContours(tv, 0, 1, cs);
  ASSERT_EQ(cs.size(), 2u);
  std::vector<Rect> rects = {cvglue::boundingRect(cs[0]), cvglue::boundingRect(cs[1])};
  // Sorting by x keeps the checks independent of the order in which the blobs are found.
  std::sort(rects.begin(), rects.end(), [](Rect a, Rect b) { return a.x < b.x; });
  EXPECT_TRUE(same_rect(rects[0], Rect{2, 2, 6, 4}));
  EXPECT_TRUE(same_rect(rects[1], Rect{15, 10, 10, 8}));
}

TEST(Contours, EmptyMaskSinglePixelAndPaddedRows) {
  Mask empty(8, 8);
  auto ev = empty.view();
  // Starts non-empty to show that a mask without foreground clears the list instead of keeping
  // earlier entries.
  std::vector<cvglue::Contour> cs = {{{1, 1}}};
  cvglue::findContours(ev, 0, 1, cs);
  EXPECT_TRUE(cs.empty());

  Mask dot(8, 8);
  dot.fill(3, 4, 4, 5, 1);
  auto dv = dot.view();
  cvglue::findContours(dv, 0, 1, cs);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0], (cvglue::Contour{{3, 4}}));

  // Rows padded by 5 bytes: the contours match those of the packed mask.
  Mask packed(17, 9), padded(17, 9, 5);
  for (Mask* m : {&packed, &padded}) {
    m->fill(1, 1, 6, 4, 1);
    m->fill(9, 5, 16, 8, 1);
  }
  // Index 17 is the first byte past row 0; read as pixels, these non-zero values would add
  // foreground.
  std::fill_n(&padded.buf[17], 5, 7);  // padding bytes are not part of the mask
  auto pv = packed.view(), qv = padded.view();
  std::vector<cvglue::Contour> a, b;
  cvglue::findContours(pv, 0, 1, a);
  cvglue::findContours(qv, 0, 1, b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 2u);
}

TEST(Polygons, ApproximationKeepsSquareCorners) {
  cvglue::Contour square;
  // Four runs of ten points walk the outline, each corner appearing once and the start not
  // repeated at the end.
  for (int i = 0; i < 10; ++i) square.push_back({i, 0});
  for (int i = 0; i < 10; ++i) square.push_back({10, i});
  for (int i = 10; i > 0; --i) square.push_back({i, 10});
  for (int i = 10; i > 0; --i) square.push_back({0, i});
  cvglue::Contour out;
  cvglue::approxPolyDP(square, out, 1, 1.0);
  ASSERT_EQ(out.size(), 4u);
  for (Point2i corner : {Point2i{0, 0}, Point2i{10, 0}, Point2i{10, 10}, Point2i{0, 10}})
    EXPECT_NE(std::find(out.begin(), out.end(), corner), out.end());
  cvglue::Contour corners = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // out still holds four points here, so a size of 4 also shows that old content is replaced.
  cvglue::approxPolyDP(corners, out, 1, 1.0);
  EXPECT_EQ(out.size(), 4u);
  cvglue::approxPolyDP({}, out, 1, 1.0);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(same_rect(cvglue::boundingRect({}), Rect{0, 0, 0, 0}));
}

// The caller's mask is left holding exactly 0 and 1, packed or padded, edge
// pixels included; the contour search works on its own copy.
TEST(Contours, MaskIsLeftBinarisedWhateverItsLayout) {
  for (const bool column : {true, false}) {
    Mask m(column ? 1 : 7, column ? 7 : 1);
    // One-pixel-wide masks make i the row or the column; the values 120, 180 and 240 all fit a
    // byte.
    for (int i = 2; i < 5; ++i) m.buf[i] = static_cast<uint8_t>(60 * i);
    auto v = m.view();
    std::vector<cvglue::Contour> cs;
    cvglue::findContours(v, 0, 1, cs);
    EXPECT_EQ(m.buf, (std::vector<uint8_t>{0, 0, 1, 1, 1, 0, 0})) << column;
  }
  for (const int pad : {0, 2}) {
    Mask m(6, 5, pad);
    m.fill(0, 1, 4, 5, 9);  // touches the left and bottom edges
    auto v = m.view();
    std::vector<cvglue::Contour> cs;
    cvglue::findContours(v, 0, 1, cs);
    EXPECT_EQ(cs.size(), 1u) << pad;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(m.buf[size_t(y) * m.stride + x], (x < 4 && y >= 1) ? 1 : 0) << pad << " " << x << "," << y;
  }
}
