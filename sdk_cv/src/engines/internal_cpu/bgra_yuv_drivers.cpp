// BGRA <-> 4:2:0 drivers and the BGRA/ARGB re-packings of the image base
// library. Towards YUV the rows go in pairs (an odd last row pairs with
// itself); I420 runs through an ARGB scratch image, NV12/NV21 straight from
// the source rows with two scratch chroma rows.
#include <cstdint>
#include <cstdlib>

#include "ColorRowKernels.h"
#include "internal_cpu/imgbase_extras.h"

namespace imgbase {

namespace {

// Rounds up so that an odd last column or row still gets a chroma sample: 5 gives 3, 4 gives 2.
inline size_t HalfUp(int v) { return static_cast<size_t>(v + 1) / 2; }

// A W x H ARGB image owned for one driver call.
struct ArgbScratch {
  // Must stay declared before ok, whose initialiser allocates through it.
  CRGBAImageRef<Pixel_ARGB_8888> view;
  bool ok;
  ArgbScratch(int w, int h) : view(w, h), ok(view.Allocate()) {}
  ~ArgbScratch() { view.Free(); }
};

// U and V rows of ceil(W/2) bytes each, 64-byte aligned.
struct ChromaRows {
  unsigned char* block = nullptr;
  unsigned char* u = nullptr;
  unsigned char* v = nullptr;
  explicit ChromaRows(int w) {
    const size_t c = HalfUp(w);
    // Room for two rows rounded up to 32 bytes plus up to 63 bytes lost to alignment: c = 33 needs
    // 64 + 64 + 63 = 191, and (64 * 2) | 63 is 191.
    block = static_cast<unsigned char*>(std::malloc(((c + 31) * 2) | 63));
    if (block == nullptr) return;
    u = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(block) + 63) &
                                         ~static_cast<uintptr_t>(63));
    // V starts at c rounded up to a multiple of 32, so for c = 3 it lies at u + 32, sure of
    // 32-byte alignment only.
    v = u + ((c + 31) & ~static_cast<size_t>(31));
  }
  ~ChromaRows() { std::free(block); }
};

template <bool kUFirst>
int BgraToNV(const CImageRef<Pixel_BGRA_8888>& src, unsigned char* dst) {
  const int w = src.Width(), h = src.Height();
  if (dst == nullptr || src.IsNull() || w < 1 || h < 1) return 0;
  ChromaRows rows(w);
  if (rows.block == nullptr) return 0;
  const int c = static_cast<int>(HalfUp(w));
  unsigned char* y = dst;
  unsigned char* uv = dst + static_cast<size_t>(w) * h;
  // Each call writes one chroma row and moves uv on, so calls must run from top to bottom. step is
  // the distance to the second row of the pair; 0 makes the row its own partner.
  auto chroma = [&](const uint8_t* row, int step) {
    bgra_to_uv_row(row, step, rows.u, rows.v, w);
    if (kUFirst) merge_uv_row(rows.u, rows.v, uv, c);
    else merge_uv_row(rows.v, rows.u, uv, c);
    uv += 2 * static_cast<size_t>(c);
  };
  int r = 0;
  // With h = 5 the pairs start at rows 0 and 2, and row 4 is left for the branch below; with h = 1
  // the loop does not run.
  for (; r < h - 1; r += 2) {
    chroma(src.RowBytes(r), src.Stride());
    bgra_to_y_row(src.RowBytes(r), y, w);
    bgra_to_y_row(src.RowBytes(r + 1), y + w, w);
    y += 2 * static_cast<size_t>(w);
  }
  if (r < h) {
    chroma(src.RowBytes(r), 0);
    bgra_to_y_row(src.RowBytes(r), y, w);
  }
  return 1;
}

}  // namespace

int bgraToARGB(const CImageRef<Pixel_BGRA_8888>& src, CImageRef<Pixel_ARGB_8888>& dst) {
  return copyPixels(src, dst);
}

int argbToBGRA(const CImageRef<Pixel_ARGB_8888>& src, CImageRef<Pixel_BGRA_8888>& dst) {
  return copyPixels(src, dst);
}

int bgraToI420(const CImageRef<Pixel_BGRA_8888>& src, unsigned char* dst) {
  const int w = src.Width(), h = src.Height();
  if (dst == nullptr || src.IsNull() || w < 1 || h < 1) return 0;
  ArgbScratch tmp(w, h);
  if (!tmp.ok) return 0;
  bgraToARGB(src, tmp.view);
  // The planes follow each other without padding: for 5 x 3, Y takes 15 bytes, U starts at 15 with
  // 3 x 2 bytes, V starts at 21 and the image ends at 27.
  const size_t cw = HalfUp(w), ch = HalfUp(h);
  unsigned char* y = dst;
  unsigned char* u = dst + static_cast<size_t>(w) * h;
  unsigned char* v = u + cw * ch;
  const int stride = tmp.view.Stride();
  int r = 0;
  for (; r < h - 1; r += 2) {
    argb_to_uv_row(tmp.view.RowBytes(r), stride, u, v, w);
    argb_to_y_row(tmp.view.RowBytes(r), y, w);
    argb_to_y_row(tmp.view.RowBytes(r + 1), y + w, w);
    y += 2 * static_cast<size_t>(w);
    u += cw;
    v += cw;
  }
  if (r < h) {
    // Stride 0 keeps the kernel on the last row instead of reading past the scratch image.
    argb_to_uv_row(tmp.view.RowBytes(r), 0, u, v, w);
    argb_to_y_row(tmp.view.RowBytes(r), y, w);
  }
  return 1;
}

int bgraToNV12(const CImageRef<Pixel_BGRA_8888>& src, unsigned char* dst) {
  return BgraToNV<true>(src, dst);
}

int bgraToNV21(const CImageRef<Pixel_BGRA_8888>& src, unsigned char* dst) {
  return BgraToNV<false>(src, dst);
}

int i420ToBGRA(const unsigned char* src, CImageRef<Pixel_BGRA_8888>& dst) {
  const int w = dst.Width(), h = dst.Height();
  if (src == nullptr || dst.IsNull() || w < 1 || h < 1) return 0;
  ArgbScratch tmp(w, h);
  if (!tmp.ok) return 0;
  const size_t cw = HalfUp(w), ch = HalfUp(h);
  const unsigned char* u = src + static_cast<size_t>(w) * h;
  const unsigned char* v = u + cw * ch;
  for (int r = 0; r < h; ++r) {
    i420_to_argb_row(src + static_cast<size_t>(r) * w, u, v, tmp.view.RowBytes(r), w);
    // Chroma moves on only after an odd row, so rows 0 and 1 share the first chroma row and rows 2
    // and 3 the second.
    if (r & 1) {
      u += cw;
      v += cw;
    }
  }
  // dst is first written here, so a failed scratch allocation leaves it as it was.
  argbToBGRA(tmp.view, dst);
  return 1;
}

}  // namespace imgbase
