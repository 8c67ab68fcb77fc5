/*
 * Writes image bytes into network input blobs as floats or bytes. Each public function first
 * builds a lookup table holding the scaling, and for floats the normalisation, then passes it to a
 * shared template that walks the pixels. Fill keeps the frame's own size and handles several
 * formats, while FillGrey places a grey frame in a larger zeroed area. Both return the end of the
 * written values, or null before writing anything, and the destination must already be large
 * enough.
 */
#include "fillBlob.h"

#include <algorithm>
#include <cmath>

#include "dz/saturate.h"

namespace {

// Per-channel normalisation, indexed by the channel's position in the pixel, so BGR and RGB frames
// use the same entry for their first byte.
struct Norm {
  float mean[3] = {0.f, 0.f, 0.f};
  float std[3] = {1.f, 1.f, 1.f};
};

// Means default to 0 and deviations to 1; a zero deviation divides by 1.
Norm NormOf(const DetectorHunterParam& p) {
  Norm n;
  for (size_t c = 0; c < 3; ++c) {
    if (c < p.image_mean.size()) n.mean[c] = p.image_mean[c];
    if (c < p.image_std.size() && p.image_std[c] != 0.f) n.std[c] = p.image_std[c];
  }
  return n;
}

// A factor of 0 means "not set" and counts as no scaling, the same as 1.
bool Scaled(const DetectorHunterParam& p) {
  return p.image_scale_factor != 0.f && p.image_scale_factor != 1.f;
}

// Value writers of the four variants: every byte's value per channel is
// computed once per call (the same arithmetic, so the same bits), then looked
// up.
struct FloatValue {
  float table[3][256];
  FloatValue(const Norm& n, float factor, bool scaled) {
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) {
        // Scaling comes before the mean is subtracted, so means and deviations are in scaled
        // units: byte 200 with factor 0.5, mean 50 and deviation 25 gives (100 - 50) / 25 = 2.
        const float x = scaled ? static_cast<float>(v) * factor : static_cast<float>(v);
        table[c][v] = (x - n.mean[c]) / n.std[c];
      }
  }
  float operator()(uint8_t v, int c) const { return table[c][v]; }
};
// Byte blobs take the scale factor but no mean or deviation, so one table serves all channels. The
// scaled value keeps its low eight bits: factor 2 turns 200 into 400, stored as 144.
struct ByteValue {
  uint8_t table[256];
  ByteValue(float factor, bool scaled) {
    for (int v = 0; v < 256; ++v)
      table[v] = scaled ? static_cast<uint8_t>(
                              dz::saturate_f32_to_i32(static_cast<float>(v) * factor) & 0xFF)
                        : static_cast<uint8_t>(v);
  }
  uint8_t operator()(uint8_t v, int) const { return table[v]; }
};

// T is the blob's element type and Value the matching table. dst needs width * height values for
// grey and three times that for the other formats.
template <typename T, typename Value>
T* Fill(const DetectorHunterParam& p, const cv_image_t* frame, T* dst, const Value& value) {
  if (frame == nullptr || frame->data == nullptr || frame->width <= 0 || frame->height <= 0)
    return nullptr;
  const int w = frame->width, h = frame->height;
  const int64_t plane = static_cast<int64_t>(w) * h;
  // Rows advance by the stride, which may exceed the pixel bytes of a row; the blob itself has no
  // gaps.
  const int64_t step = cv_image_row_step(frame);
  const bool scaled = Scaled(p);
  switch (frame->pixel_format) {
    case CV_PIX_FMT_GRAY8:
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = frame->data + y * step;
        T* out = dst + static_cast<int64_t>(y) * w;
        for (int x = 0; x < w; ++x) out[x] = value(row[x], 0);
      }
      return dst + plane;
    case CV_PIX_FMT_BGR888:
    case CV_PIX_FMT_RGB888: {
      const bool interleaved = p.input_tensor_type == 1;
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = frame->data + y * step;
        const int64_t base = static_cast<int64_t>(y) * w;
        for (int x = 0; x < w; ++x) {
          for (int c = 0; c < 3; ++c) {
            const T v = value(row[3 * x + c], c);
            // For a 4 x 2 frame, channel 1 of the pixel at x = 2, y = 1 goes to 3 * 6 + 1 = 19
            // interleaved, or to 8 + 6 = 14 planar. Channels keep the frame's order; nothing is
            // swapped here.
            if (interleaved) {
              dst[3 * (base + x) + c] = v;
            } else {
              dst[c * plane + base + x] = v;
            }
          }
        }
      }
      return dst + 3 * plane;
    }
    case CV_PIX_FMT_NV21: {
      // Odd sizes are refused because every chroma pair fills a full 2 x 2 block. This layout is
      // written planar whatever input_tensor_type says.
      if (scaled || (w & 1) != 0 || (h & 1) != 0) return nullptr;
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = frame->data + y * step;
        T* out = dst + static_cast<int64_t>(y) * w;
        for (int x = 0; x < w; ++x) out[x] = value(row[x], 0);
      }
      // The interleaved V, U plane follows the luma rows at the same stride;
      // each chroma byte covers a 2 x 2 block.
      const uint8_t* chroma = frame->data + h * step;
      T* u_plane = dst + plane;
      T* v_plane = dst + 2 * plane;
      for (int y = 0; y < h / 2; ++y) {
        const uint8_t* row = chroma + y * step;
        T* u0 = u_plane + static_cast<int64_t>(2 * y) * w;
        T* v0 = v_plane + static_cast<int64_t>(2 * y) * w;
        for (int x = 0; x < w / 2; ++x) {
          // V comes first in each pair, yet U goes to the second plane and V to the third, so the
          // output is in Y, U, V order with normalisation channels 0, 1 and 2.
          u0[2 * x] = u0[2 * x + 1] = value(row[2 * x + 1], 1);
          v0[2 * x] = v0[2 * x + 1] = value(row[2 * x], 2);
        }
        // The row below gets the same chroma, which completes the 2 x 2 blocks.
        std::copy(u0, u0 + w, u0 + w);
        std::copy(v0, v0 + w, v0 + w);
      }
      return dst + 3 * plane;
    }
    default:
      return nullptr;
  }
}

// The three planes of a grey frame's colour copy, each rows x cols with the
// frame in its top-left corner and zeros around it.
template <typename T, typename Value>
T* FillGrey(const cv_image_t* frame, int planes, int rows, int cols, T* dst, const Value& value) {
  if (frame == nullptr || frame->data == nullptr || frame->pixel_format != CV_PIX_FMT_GRAY8 ||
      (planes != 1 && planes != 3) || frame->width <= 0 || frame->height <= 0 ||
      frame->width > cols || frame->height > rows)
    return nullptr;
  const int w = frame->width, h = frame->height;
  const int64_t step = cv_image_row_step(frame);
  const int64_t plane = static_cast<int64_t>(rows) * cols;
  for (int c = 0; c < planes; ++c) {
    T* out = dst + c * plane;
    for (int y = 0; y < h; ++y, out += cols) {
      const uint8_t* row = frame->data + y * step;
      // Every plane reads the same grey byte but uses its own channel's normalisation, so the
      // planes can differ.
      for (int x = 0; x < w; ++x) out[x] = value(row[x], c);
      // Padding is a literal 0 in blob values, not a normalised black pixel; with a non-zero mean
      // the two differ.
      std::fill(out + w, out + cols, T(0));
    }
    // out now points at the first row below the frame. With 4 rows of 6 columns and a frame height
    // of 3, this clears values 18 to 23 of the plane.
    std::fill(out, dst + (c + 1) * plane, T(0));
  }
  return dst + planes * plane;
}

}  // namespace

float* fillGreyPadded(const DetectorHunterParam& p, const cv_image_t* grey, int planes, int rows,
                      int cols, float* dst) {
  const FloatValue value(NormOf(p), p.image_scale_factor, Scaled(p));
  return FillGrey(grey, planes, rows, cols, dst, value);
}

uint8_t* fillGreyPadded(const DetectorHunterParam& p, const cv_image_t* grey, int planes, int rows,
                        int cols, uint8_t* dst) {
  const ByteValue value(p.image_scale_factor, Scaled(p));
  return FillGrey(grey, planes, rows, cols, dst, value);
}

float* fillBlob(const DetectorHunterParam& p, const cv_image_t* frame, float* dst) {
  const FloatValue value(NormOf(p), p.image_scale_factor, Scaled(p));
  return Fill(p, frame, dst, value);
}

uint8_t* fillBlob(const DetectorHunterParam& p, const cv_image_t* frame, uint8_t* dst) {
  const ByteValue value(p.image_scale_factor, Scaled(p));
  return Fill(p, frame, dst, value);
}
