/*
 * Copies an image into the middle of a larger one and fills the margins from its own pixels. One
 * index function maps any position outside a row or column back inside it, and serves both axes.
 * Image rows are padded left and right first; the top and bottom margins then copy those finished
 * rows, which also fills the corners.
 */
#include "CopyMakeBorder.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace imgbase {

// Gives -1 for an empty axis or an unknown border type, so callers must rule these out before
// indexing with the result.
int borderSourceIndex(int64_t p, int len, int borderType) {
  if (len <= 0) return -1;
  if (p >= 0 && p < len) return static_cast<int>(p);
  const int64_t n = len;
  switch (borderType) {
    case BORDER_TYPE_REPLICATE:
      return p < 0 ? 0 : len - 1;
    case BORDER_TYPE_REFLECT: {
      // Repeated reflections have the period 2 len.
      int64_t q = p % (2 * n);
      if (q < 0) q += 2 * n;
      // The edge pixel is repeated: with len 4, p = -1 becomes q = 7 and gives 0, and p = 4 gives
      // 3.
      return static_cast<int>(q < n ? q : 2 * n - 1 - q);
    }
    case BORDER_TYPE_REFLECT_101: {
      // The period 2 len - 2 would be 0 here, and the modulo below would divide by zero.
      if (len == 1) return 0;
      int64_t q = p % (2 * n - 2);
      if (q < 0) q += 2 * n - 2;
      // The edge pixel is not repeated: with len 4, p = -1 becomes q = 5 and gives 1.
      return static_cast<int>(q < n ? q : 2 * n - 2 - q);
    }
    case BORDER_TYPE_WRAP: {
      int64_t q = p % n;
      return static_cast<int>(q < 0 ? q + n : q);
    }
    default:
      return -1;
  }
}

bool CopyMakeBorder(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int top,
                    int bottom, int left, int right, int borderType) {
  IMGBASE_ASSERT(top >= 0 && bottom >= 0 && left >= 0 && right >= 0,
                 "top >= 0 && bottom >= 0 && left >= 0 && right >= 0");
  const int w = src.Width();
  const int h = src.Height();
  // Summed in 64 bits so that large margins cannot overflow before the range test.
  const int64_t dw = int64_t{w} + left + right;
  const int64_t dh = int64_t{h} + top + bottom;
  if (w < 0 || h < 0 || dw > INT32_MAX || dh > INT32_MAX) return false;
  // A null dst is allocated to fit; an existing one must already have exactly the padded size.
  if (dst.IsNull()) {
    dst = CImageRef<unsigned char>(static_cast<int>(dw), static_cast<int>(dh));
    if (!dst.Allocate()) return false;
  }
  if (dst.Width() != dw || dst.Height() != dh) return false;
  if (top == 0 && bottom == 0 && left == 0 && right == 0) {
    dst.CopyFrom(src);
    return true;
  }
  const bool known = borderType >= BORDER_TYPE_REPLICATE && borderType <= BORDER_TYPE_WRAP;
  if (!known) {
    std::fprintf(stderr, "WARNING [%s:%d]: Unknown/unsupported border type\n", __FILE__, __LINE__);
  }
  if (!known || w == 0 || h == 0) {
    // Nothing to mirror: margins (and everything else) become 0.
    for (int r = 0; r < dh; ++r) std::memset(dst.RowBytes(r), 0, static_cast<size_t>(dw));
    for (int r = 0; r < h && w > 0; ++r) {
      std::memcpy(dst.RowBytes(top + r) + left, src.RowBytes(r), static_cast<size_t>(w));
    }
    return true;
  }
  // Column sources are the same for every row, so they are worked out once.
  std::vector<int> leftMap(static_cast<size_t>(left)), rightMap(static_cast<size_t>(right));
  for (int i = 0; i < left; ++i) leftMap[i] = borderSourceIndex(int64_t{i} - left, w, borderType);
  for (int i = 0; i < right; ++i) rightMap[i] = borderSourceIndex(int64_t{w} + i, w, borderType);
  for (int r = 0; r < h; ++r) {
    const unsigned char* s = src.RowBytes(r);
    unsigned char* d = dst.RowBytes(top + r);
    for (int i = 0; i < left; ++i) d[i] = s[leftMap[i]];
    std::memcpy(d + left, s, static_cast<size_t>(w));
    unsigned char* tail = d + left + w;
    for (int i = 0; i < right; ++i) tail[i] = s[rightMap[i]];
  }
  // Margin rows copy whole padded rows, their own margins included.
  for (int i = 0; i < top; ++i) {
    const int from = top + borderSourceIndex(int64_t{i} - top, h, borderType);
    std::memcpy(dst.RowBytes(i), dst.RowBytes(from), static_cast<size_t>(dw));
  }
  for (int i = 0; i < bottom; ++i) {
    const int from = top + borderSourceIndex(int64_t{h} + i, h, borderType);
    std::memcpy(dst.RowBytes(top + h + i), dst.RowBytes(from), static_cast<size_t>(dw));
  }
  return true;
}

}  // namespace imgbase
