/*
 * Applies a loaded style to 8-bit B, G, R pixels on the CPU. tone_map_process checks the images,
 * prepares a table for the strength where the colour space uses one, lets bands of rows convert
 * and look up their pixels, and then runs ToneMapFinish over the whole output for the alpha image
 * and the masks. tone_map_process_table does the look-up alone, in place. The bands share one
 * ToneMapJob and write pixels only in their own rows. Resized images are kept in the style record,
 * so one record must not be processed by two calls at the same time.
 */
#include "tone_filter/tone_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Parallelizer.h"
#include "utils/log.h"
#include "velrix_colorspace.h"
#include "velrix_convert.h"
#include "velrix_image.h"
#include "velrix_resize.h"

namespace dovoradad {

namespace {

// Upper limit that tone_map_band_count puts on the thread count asked for.
constexpr int kToneMapMaxWorkers = 16;

#define TONE_MAP_FAILED() DZ_LOGE("error: %s, %d\n", __FILE__, __LINE__)

// An owned intermediate image from uniARMMalloc (64-byte aligned).
struct ToneMapBuffer {
  // mat may be used only when ok is true, which callers test first. The object must not be copied,
  // as both destructors would release the same memory.
  FastImageMat mat{};
  bool ok = false;
  ToneMapBuffer(int channels, uint64_t elem, int cols, int rows) {
    ok = velrix_mat_alloc(&mat, channels, elem, cols, rows) == 0;
  }
  ~ToneMapBuffer() {
    if (ok) velrix_mat_release(&mat);
  }
};

// The one-dimensional table as used for strength s: 256 entries x 3.
void BlendedTable1d(const tone::ToneTableData& d, float s, uint8_t* out) {
  // Mixes each entry with its own index, which is the unchanged value. For l = 100, t = 200 and s
  // = 0.25 the entry becomes 0.75 * 100 + 0.25 * 200 = 125. At s = 1 the style's entry is taken as
  // it is, and at s = 0 the table changes nothing.
  const float w = 1.0f - s;
  for (int l = 0; l < 256; ++l)
    for (int c = 0; c < 3; ++c) {
      const uint8_t t = d.table[static_cast<size_t>(l) * 3 + c];
      out[l * 3 + c] = s < 1.0f ? static_cast<uint8_t>(static_cast<int>(w * l + s * t)) : t;
    }
}

// count is in bytes and must be a multiple of 3. The table interleaves three columns, one per
// channel: a value of 10 in the second channel reads table[31].
void Apply1d(uint8_t* pixels, size_t count, const uint8_t* table) {
  for (size_t i = 0; i < count; i += 3) {
    pixels[i] = table[pixels[i] * 3];
    pixels[i + 1] = table[pixels[i + 1] * 3 + 1];
    pixels[i + 2] = table[pixels[i + 2] * 3 + 2];
  }
}

// The three-dimensional table for strength s: mixed with the identity, whose
// entry i along an axis is i * 255 / (N - 1), rounded.
const uint8_t* Table3d(const tone::ToneTableData& d, float s, std::vector<uint8_t>& blended) {
  // At full strength the style's own table is returned without a copy; otherwise the result points
  // into blended. Either owner has to outlive the use of the pointer.
  if (s >= 1.0f) return d.table.data();
  const int n = d.n;
  const float w = 1.0f - s;
  // For n = 33 the step is 255 / 32 = 7.96875, so entry 16 stands for 127.5. A table with one
  // entry per axis gets step 0 in place of a division by zero.
  const float step = n > 1 ? 255.0f / static_cast<float>(n - 1) : 0.0f;
  blended.resize(d.table.size());
  size_t e = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k, e += 3) {
        const float identity[3] = {i * step, j * step, k * step};
        for (int c = 0; c < 3; ++c)
          blended[e + c] = static_cast<uint8_t>(
              static_cast<int>(w * identity[c] + s * d.table[e + c] + 0.5f));
      }
  return blended.data();
}

// Square table of side t^3: bilinear inside a tile, two tiles mixed by blue.
void ApplySquare(const tone::ToneTableData& d, const uint8_t* in, uint8_t* out, size_t count,
                 float s) {
  // A side of 512 gives 8 x 8 tiles of 64 x 64 entries, and scale = 63 / 255 takes a byte to a
  // position from 0 to 63.
  const int side = d.n;
  const int tiles = tone::SquareTableTiles(side);
  const int levels = tiles * tiles;
  const float scale = static_cast<float>(levels - 1) / 255.0f;
  const float w = 1.0f - s;
  const uint8_t* table = d.table.data();
  // Reads one tile at a fractional position. With 8 tiles in a row, tile 10 lies in row 1, column
  // 2, so fx = 2 * 64 + x and fy = 64 + y.
  auto sample = [&](int tile, float x, float y, float rgb[3]) {
    const int tileRow = tile / tiles, tileColumn = tile - tileRow * tiles;
    const float fx = tileColumn * levels + x, fy = tileRow * levels + y;
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    // The neighbour stays inside the tile: with 64 levels, x0 = 63 keeps x1 = 63. One step further
    // would mix in the next tile, which belongs to another blue level, or leave the table after
    // the last one.
    const int x1 = x0 % levels == levels - 1 ? x0 : x0 + 1;
    const int y1 = y0 % levels == levels - 1 ? y0 : y0 + 1;
    const float dx = fx - x0, dy = fy - y0;
    const uint8_t* p00 = table + (static_cast<size_t>(y0) * side + x0) * 3;
    const uint8_t* p01 = table + (static_cast<size_t>(y0) * side + x1) * 3;
    const uint8_t* p10 = table + (static_cast<size_t>(y1) * side + x0) * 3;
    const uint8_t* p11 = table + (static_cast<size_t>(y1) * side + x1) * 3;
    for (int c = 0; c < 3; ++c)
      rgb[c] = (p00[c] * (1.0f - dx) + p01[c] * dx) * (1.0f - dy) +
               (p10[c] * (1.0f - dx) + p11[c] * dx) * dy;
  };
  for (size_t i = 0; i < count; i += 3) {
    // Byte 0 is blue and picks the tiles. B = 100 at 64 levels gives z = 24.7, so tiles 24 and 25
    // are mixed with weights of about 0.3 and 0.7.
    const float z = in[i] * scale;
    const int lower = static_cast<int>(std::floor(z));
    const int upper = static_cast<int>(std::ceil(z));
    const float x = in[i + 2] * scale, y = in[i + 1] * scale;
    float a[3], b[3];
    sample(lower, x, y, a);
    sample(upper, x, y, b);
    const float f = z - lower;
    for (int c = 0; c < 3; ++c) {
      // Output byte c (B, G, R) comes from table channel 2 - c (R, G, B).
      const int value = static_cast<int>(a[2 - c] * (1.0f - f) + b[2 - c] * f);
      out[i + c] = static_cast<uint8_t>(static_cast<int>(w * in[i + c] + s * value));
    }
  }
}

// State shared by the bands of one run. Of the prepared tables, the 1D and 3D ones already contain
// the strength, so ToneMapRows passes strength on for the square table only. table stays null for
// the curve and square spaces, and failed is read once the run is over.
struct ToneMapJob {
  ToneMapStyle* style;
  const uint8_t* in;
  uint8_t* out;
  size_t inStride;
  size_t outStride;
  int width;
  int rows;
  int bands;
  float strength;
  const uint8_t* table;  // prepared table (1D 256 x 3 or 3D)
  bool failed;
};

bool ConvertRows(mvr_status (*convert)(const FastImageMat*, const FastImageMat*),
                 const FastImageMat& src, const FastImageMat& dst) {
  if (convert(&src, &dst) != 0) {
    TONE_MAP_FAILED();
    return false;
  }
  return true;
}

// Takes a band from B, G, R to HSV or Lab bytes, scales these to floats in 0..1, replaces each by
// its channel's curve value and goes the same way back. The strength plays no part in it.
bool MapCurves(ToneMapJob& job, int start, int count, const uint8_t* in, uint8_t* out) {
  const tone::ToneTableData& d = job.style->data;
  const bool hsv = d.colourSpace == tone::kToneSpaceHsvCurves;
  const int w = job.width;
  // Made per band, so that no two workers share an intermediate image.
  ToneMapBuffer converted(3, 1, w, count), floats(3, 4, w, count);
  if (!converted.ok || !floats.ok) {
    TONE_MAP_FAILED();
    return false;
  }
  const FastImageMat src = velrix_mat_u8(3, w, count, job.inStride, const_cast<uint8_t*>(in));
  const FastImageMat dst = velrix_mat_u8(3, w, count, job.outStride, out);
  if (!ConvertRows(hsv ? velrix_bgr24_to_hsv : velrix_bgr24_to_lab, src, converted.mat)) return false;
  if (velrix_u8_to_f32_c3(&converted.mat, &floats.mat, 0.003921569f) != 0) {
    TONE_MAP_FAILED();
    return false;
  }
  const int n = d.n;
  float* f = static_cast<float*>(floats.mat.data);
  const size_t values = static_cast<size_t>(w) * count * 3;
  for (size_t i = 0; i < values; ++i) {
    // The clamp keeps the index within 0..n - 1. With n = 1024 a byte of 128 becomes 0.502 and
    // reads entry 513; the fraction is dropped, not interpolated.
    const float v = std::min(std::max(f[i], 0.0f), 1.0f);
    f[i] = d.curves[i % 3][static_cast<size_t>(static_cast<int>((n - 1) * v))];
  }
  if (velrix_f32_to_u8_c3(&floats.mat, &converted.mat, 255.0f) != 0) {
    TONE_MAP_FAILED();
    return false;
  }
  (void)start;
  return ConvertRows(hsv ? velrix_hsv_to_bgr24 : velrix_lab_to_bgr24, converted.mat, dst);
}

// One band of tone_map_process.
void ToneMapRows(int task, void* user) {
  auto& job = *static_cast<ToneMapJob*>(user);
  int start = 0, count = 0;
  tone_map_band(job.rows, job.bands, task, &start, &count);
  if (count == 0) return;
  const tone::ToneTableData& d = job.style->data;
  const int w = job.width;
  const uint8_t* in = job.in + job.inStride * start;
  uint8_t* out = job.out + job.outStride * start;
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  bool ok = true;
  switch (d.colourSpace) {
    case tone::kToneSpaceBgr:
      // The look-up works in place on the output row, so the input row is copied there first. When
      // both are the same row the copy is left out, as memcpy must not be given overlapping
      // memory. Padding after the row stays untouched.
      for (int r = 0; r < count; ++r) {
        if (in + job.inStride * r != out + job.outStride * r)
          std::memcpy(out + job.outStride * r, in + job.inStride * r, rowBytes);
        Apply1d(out + job.outStride * r, rowBytes, job.table);
      }
      break;
    case tone::kToneSpaceYcrcb:
    case tone::kToneSpace3d: {
      // The look-ups below walk this buffer as one run of w * count * 3 bytes, which relies on its
      // rows lying without gaps.
      ToneMapBuffer ycc(3, 1, w, count);
      if (!ycc.ok) {
        TONE_MAP_FAILED();
        ok = false;
        break;
      }
      const FastImageMat src = velrix_mat_u8(3, w, count, job.inStride, const_cast<uint8_t*>(in));
      const FastImageMat dst = velrix_mat_u8(3, w, count, job.outStride, out);
      if (!ConvertRows(velrix_bgr24_to_ycrcb, src, ycc.mat)) {
        ok = false;
        break;
      }
      uint8_t* p = static_cast<uint8_t*>(ycc.mat.data);
      if (d.colourSpace == tone::kToneSpaceYcrcb) Apply1d(p, rowBytes * count, job.table);
      else tone_map_trilinear(p, w, count, job.table, d.n);
      ok = ConvertRows(velrix_ycrcb_to_bgr24, ycc.mat, dst);
      break;
    }
    case tone::kToneSpaceHsvCurves:
    case tone::kToneSpaceLabCurves:
      ok = MapCurves(job, start, count, in, out);
      break;
    case tone::kToneSpaceSquare:
      for (int r = 0; r < count; ++r)
        ApplySquare(d, in + job.inStride * r, out + job.outStride * r, rowBytes, job.strength);
      break;
    default:
      break;
  }
  if (!ok) job.failed = true;
}

// Look-up without any colour conversion: the pixels are taken to be in the table's own space
// already. It works in place on job.out and does not read job.in.
void ToneMapTableRows(int task, void* user) {
  auto& job = *static_cast<ToneMapJob*>(user);
  int start = 0, count = 0;
  tone_map_band(job.rows, job.bands, task, &start, &count);
  if (count == 0) return;
  uint8_t* p = job.out + job.outStride * start;
  const tone::ToneTableData& d = job.style->data;
  if (d.colourSpace == tone::kToneSpace3d) tone_map_trilinear(p, job.width, count, job.table, d.n);
  else Apply1d(p, job.outStride * count, job.table);
}

bool RunToneMapBands(ToneMapJob& job, int threads, void (*function)(int, void*)) {
  // Set before the run because every band derives its rows from job.bands.
  job.bands = tone_map_band_count(job.rows, threads);
  // A single band runs on the calling thread, without making a pool.
  if (job.bands == 1) {
    function(0, &job);
  } else {
    Parallelizer pool(job.bands);
    Parallelizer::Job work;
    work.function = function;
    work.user = &job;
    pool.run(work);
  }
  return !job.failed;
}

// Resizes src into dst (width x height) when dst is not that size yet.
bool ResizeToneImage(const tone::ToneImage& src, tone::ToneImage& dst, int width, int height) {
  if (src.empty()) return false;
  if (dst.width == width && dst.height == height && !dst.empty()) return true;
  dst.width = width;
  dst.height = height;
  dst.pixels.assign(static_cast<size_t>(width) * height * 3, 0);
  const FastImageMat s =
      velrix_mat_u8(3, src.width, src.height, 0, const_cast<uint8_t*>(src.pixels.data()));
  const FastImageMat d = velrix_mat_u8(3, width, height, 0, dst.pixels.data());
  if (velrix_resize_bilinear_u8_c3(&s, &d) != 0) {
    TONE_MAP_FAILED();
    // Dropped again, or the next call would take the zero-filled image for a finished one of the
    // right size.
    dst.clear();
    return false;
  }
  return true;
}

void ToneMapFinish(ToneMapStyle& style, int width, int height, uint8_t* out, size_t stride,
                   float s) {
  tone::ToneTableData& d = style.data;
  const bool pos = ResizeToneImage(d.positiveMask, style.resizedPositive, width, height);
  const bool neg = ResizeToneImage(d.negativeMask, style.resizedNegative, width, height);
  const bool alpha = ResizeToneImage(d.alphaImage, style.resizedAlpha, width, height);
  // The resized images are packed, so their rows advance by rowBytes while the output advances by
  // its own stride.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  if (alpha && d.alphaTable.size() == 256) {
    for (int y = 0; y < height; ++y) {
      uint8_t* p = out + stride * y;
      const uint8_t* q = style.resizedAlpha.pixels.data() + rowBytes * y;
      for (size_t i = 0; i < rowBytes; i += 3) {
        const int a = d.alphaTable[(p[i] + p[i + 1] + p[i + 2]) / 3];
        for (int c = 0; c < 3; ++c)
          p[i + c] = static_cast<uint8_t>(p[i + c] * a + q[i + c] * (1 - a));
      }
    }
  }
  // The masks work as a pair; with one of them missing, neither is applied.
  if (pos && neg) {
    for (int y = 0; y < height; ++y) {
      uint8_t* p = out + stride * y;
      const uint8_t* a = style.resizedPositive.pixels.data() + rowBytes * y;
      const uint8_t* b = style.resizedNegative.pixels.data() + rowBytes * y;
      for (size_t i = 0; i < rowBytes; ++i) {
        // Adds the difference of the masks, scaled by the strength: 100 + (50 - 10) * 0.5 = 120.
        // The clamp matters at the ends, since 250 + 60 = 310 would otherwise wrap to 54 in a
        // byte.
        const int v = static_cast<int>(p[i] + (a[i] - b[i]) * s);
        p[i] = static_cast<uint8_t>(std::min(std::max(v, 0), 255));
      }
    }
  }
}

bool LoadToneMapStyle(ToneMapStyle& style, int code) {
  if (code != 0) {
    DZ_LOGE("failed to load filter style model: %d\n", code);
    return false;
  }
  return tone::ReadToneTables(style, style.data);
}

}  // namespace

bool tone_map_create_from_file(ToneMapStyle** out, const char* path) {
  if (out == nullptr) return false;
  *out = new ToneMapStyle();
  if (path == nullptr) return false;
  if ((*out)->data.hasTable()) return true;
  return LoadToneMapStyle(**out, (*out)->LoadFromFile(path));
}

bool tone_map_create_from_buffer(ToneMapStyle** out, const uint8_t* data, uint64_t length) {
  if (out == nullptr) return false;
  *out = new ToneMapStyle();
  if (data == nullptr || length == 0) return false;
  const bool ok = LoadToneMapStyle(**out, (*out)->LoadFromMemory(data, data + length));
  return ok;
}

// The caller's pointer is set to null, so a second call does nothing.
void tone_map_destroy(ToneMapStyle** style) {
  if (style == nullptr) return;
  delete *style;
  *style = nullptr;
}

int tone_map_band_count(int rows, int threads) {
  // 40 threads become 16 and 0 becomes 1; 8 threads on 5 rows give 5. Zero rows still give one
  // band, which keeps tone_map_band from dividing by zero.
  int k = std::min(std::max(threads, 1), kToneMapMaxWorkers);
  if (rows < k) k = std::max(rows, 1);
  return k;
}

void tone_map_band(int rows, int bands, int index, int* start, int* count) {
  // 10 rows in 4 bands give starts 0, 2, 4 and 6 with counts 2, 2, 2 and 4, so the bands cover
  // each row exactly once.
  const int each = rows / bands;
  *start = index * each;
  *count = index == bands - 1 ? rows - *start : each;
}

void tone_map_trilinear(uint8_t* pixels, int width, int rows, const uint8_t* table, int n) {
  const size_t count = static_cast<size_t>(width) * rows * 3;
  const float scale = static_cast<float>(n - 1) / 255.0f;
  // The first channel is the slowest axis. For n = 33 one step along the axes moves 1089, 33 and 1
  // entries.
  const size_t stepOf[3] = {static_cast<size_t>(n) * n, static_cast<size_t>(n), 1};
  for (size_t p = 0; p < count; p += 3) {
    int index[3];
    float frac[3];
    size_t base = 0, step[3];
    for (int c = 0; c < 3; ++c) {
      // With n = 33 a value of 100 lands at 12.55: index 12, fraction 0.55.
      const float f = pixels[p + c] * scale;
      index[c] = static_cast<int>(f);
      frac[c] = f - index[c];
      base += index[c] * stepOf[c];
      // At the last index the step is 0, so the upper corner reads the same entry again and not
      // one past the table. This is the case of the value 255.
      step[c] = index[c] == n - 1 ? 0 : stepOf[c];
    }
    // The indices and fractions of all three channels were taken before this loop, so overwriting
    // a channel does not disturb those that follow.
    for (int c = 0; c < 3; ++c) {
      float sum = 0.0f;
      for (int corner = 0; corner < 8; ++corner) {
        size_t e = base;
        float weight = 1.0f;
        for (int axis = 0; axis < 3; ++axis) {
          // Bit 2 of corner belongs to axis 0 and bit 0 to axis 2. Corner 5 (binary 101) is up on
          // axes 0 and 2 and weighs f0 * (1 - f1) * f2; the eight weights add up to 1.
          const bool up = (corner >> (2 - axis)) & 1;
          e += up ? step[axis] : 0;
          weight *= up ? frac[axis] : 1.0f - frac[axis];
        }
        sum += table[e * 3 + c] * weight;
      }
      // Rounded: truncating darkened every pixel by up to a level per
      // channel, several levels in B and R after the conversion back.
      pixels[p + c] = static_cast<uint8_t>(static_cast<int>(sum + 0.5f));
    }
  }
}

int tone_map_process(ToneMapStyle* style, const gx_image_t* input, gx_image_t* output,
                     int threads, float strength) {
  if (style == nullptr || input == nullptr || output == nullptr || input->data == nullptr ||
      output->data == nullptr)
    return -1;
  if (input->pixel_format != GX_PIX_FMT_BGR888 || output->pixel_format != GX_PIX_FMT_BGR888 ||
      input->width != output->width || input->height != output->height || input->width < 1 ||
      input->height < 1)
    return -1;
  // In 64 bits, so that width * 3 cannot overflow. A stride of 0 means packed rows, and a negative
  // one fails the comparison below before it is cast to size_t.
  const int64_t rowBytes = static_cast<int64_t>(input->width) * 3;
  const int64_t inStride = input->stride == 0 ? rowBytes : input->stride;
  const int64_t outStride = output->stride == 0 ? rowBytes : output->stride;
  if (inStride < rowBytes || outStride < rowBytes) return -1;
  if (!(strength >= 0.0f && strength <= 1.0f)) return -1;
  const tone::ToneTableData& d = style->data;
  // The bands index the table without checks of their own, so an unfit table has to be turned away
  // before they start.
  if (!tone::ToneTableServesBytes(d)) return -1;
  // This array and blended live here because the job holds only a pointer to the table, which has
  // to last until the bands are done.
  uint8_t table1d[256 * 3];
  std::vector<uint8_t> blended;
  ToneMapJob job{style, input->data, output->data, static_cast<size_t>(inStride),
                 static_cast<size_t>(outStride), input->width, input->height, 1, strength,
                 nullptr, false};
  if (d.colourSpace == tone::kToneSpaceBgr || d.colourSpace == tone::kToneSpaceYcrcb) {
    BlendedTable1d(d, strength, table1d);
    job.table = table1d;
  } else if (d.colourSpace == tone::kToneSpace3d) {
    try {
      job.table = Table3d(d, strength, blended);
    } catch (const std::bad_alloc&) {
      return -3;
    }
  }
  if (!RunToneMapBands(job, threads, &ToneMapRows)) return -3;
  // Has to follow the bands, as it works on the pixels they have written.
  ToneMapFinish(*style, input->width, input->height, output->data,
                static_cast<size_t>(outStride), strength);
  return 0;
}

int tone_map_process_table(ToneMapStyle* style, uint8_t* pixels, int width, int rows,
                           int threads, float strength) {
  if (style == nullptr || pixels == nullptr || width < 1 || rows < 1) return -1;
  if (!(strength >= 0.0f && strength <= 1.0f)) return -1;
  const tone::ToneTableData& d = style->data;
  const int space = d.colourSpace;
  // Curve and square styles count as success with the pixels left as they are.
  if (space != tone::kToneSpaceBgr && space != tone::kToneSpaceYcrcb &&
      space != tone::kToneSpace3d)
    return 0;
  if (!tone::ToneTableServesBytes(d)) return -1;
  uint8_t table1d[256 * 3];
  std::vector<uint8_t> blended;
  // Input and output are the same packed pixels.
  ToneMapJob job{style, pixels, pixels, static_cast<size_t>(width) * 3,
                 static_cast<size_t>(width) * 3, width, rows, 1, strength, nullptr, false};
  if (space == tone::kToneSpace3d) {
    job.table = Table3d(d, strength, blended);
  } else {
    BlendedTable1d(d, strength, table1d);
    job.table = table1d;
  }
  RunToneMapBands(job, threads, &ToneMapTableRows);
  return 0;
}

}  // namespace dovoradad
