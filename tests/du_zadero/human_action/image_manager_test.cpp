// The input frame manager: every derived image equals the landed conversion,
// resize and rotation calls chained by hand, for every format, layout,
// rotation and mode; the reduction sizes; the refusals; the scales that bring
// points back to the frame.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cv_common_image_ops.h"
#include "dz/sanitizers.h"
#include "du_zadero_color_convert.h"
#include "human_action/GXImage.h"
#include "human_action/restore_points.h"
#include "log_capture.h"
#include "utils/image/utils_image.h"
#include "velrix_photo.h"
#include "velrix_resize.h"

namespace {

using dovoradad::GXImageManager;

// A frame as a caller hands it in: one buffer, or planes apart, rows padded
// or packed.
struct Frame {
  std::vector<uint8_t> luma, chroma_a, chroma_b;  // planes apart (a = U or UV, b = V)
  std::vector<uint8_t> one;                       // one buffer
  int format = 0, width = 0, height = 0, stride = 0;
  int strides[3] = {0, 0, 0};
  bool apart = false;

  gx_multiplane_image_t Planes() {
    gx_multiplane_image_t m{};
    m.planes[0] = luma.data();
    m.planes[1] = chroma_a.empty() ? nullptr : chroma_a.data();
    m.planes[2] = chroma_b.empty() ? nullptr : chroma_b.data();
    for (int i = 0; i < 3; ++i) m.strides[i] = strides[i];
    m.width = width;
    m.height = height;
    m.pixel_format = format;
    return m;
  }
};

int Bpp(int format) { return format == 4 || format == 6 ? 4 : (format == 5 || format == 7 ? 3 : 1); }

// Packed pixels of the photograph in an exported format, made by the landed
// converters from BGR.
std::vector<uint8_t> PackedPhoto(int format, int w, int h) {
  static std::vector<uint8_t> rgb;
  static int rgb_w = 0, rgb_h = 0;
  if (rgb_w != w || rgb_h != h) {
    rgb = velrix_test::photo_rgb(w, h);
    rgb_w = w;
    rgb_h = h;
  }
  std::vector<uint8_t> bgr(rgb.size());
  EXPECT_EQ(du_zadero_color_convert(rgb.data(), bgr.data(), w, h, GX_BGR_RGB), 0);
  const size_t px = static_cast<size_t>(w) * h;
  const size_t sizes[8] = {px, px * 3 / 2, px * 3 / 2, px * 3 / 2, px * 4, px * 3, px * 4, px * 3};
  const int codes[8] = {GX_BGR_GRAY, GX_BGR_YUV420P, GX_BGR_NV12, GX_BGR_NV21,
                        GX_BGR_BGRA, -1,             GX_BGR_RGBA, GX_BGR_RGB};
  if (format == 5) return bgr;
  std::vector<uint8_t> out(sizes[format]);
  EXPECT_EQ(du_zadero_color_convert(bgr.data(), out.data(), w, h, codes[format]), 0);
  return out;
}

// The photograph as a frame; `pad` extra bytes end every row (chroma rows of
// I420 get half of it).
Frame MakeFrame(int format, int w, int h, int pad, bool apart) {
  const std::vector<uint8_t> packed = PackedPhoto(format, w, h);
  Frame f;
  f.format = format;
  f.width = w;
  f.height = h;
  f.apart = apart;
  const int row = w * Bpp(format);
  f.stride = row + pad;
  auto copy_rows = [](std::vector<uint8_t>& dst, size_t at, const uint8_t* src, int row_bytes,
                      int stride, int rows) {
    for (int y = 0; y < rows; ++y) {
      std::memcpy(dst.data() + at + static_cast<size_t>(stride) * y, src + static_cast<size_t>(row_bytes) * y, row_bytes);
    }
  };
  const bool yuv = format >= 1 && format <= 3;
  const size_t luma_bytes = static_cast<size_t>(f.stride) * h;
  const uint8_t* chroma = packed.data() + static_cast<size_t>(w) * h;
  if (!apart) {
    f.one.assign(yuv ? luma_bytes * 3 / 2 : luma_bytes, 0x5a);
    copy_rows(f.one, 0, packed.data(), row, f.stride, h);
    if (format == 1) {
      copy_rows(f.one, luma_bytes, chroma, w / 2, f.stride / 2, h / 2);
      copy_rows(f.one, luma_bytes * 5 / 4, chroma + w / 2 * (h / 2), w / 2, f.stride / 2, h / 2);
    } else if (yuv) {
      copy_rows(f.one, luma_bytes, chroma, w, f.stride, h / 2);
    }
    return f;
  }
  f.strides[0] = f.stride;
  f.luma.assign(luma_bytes, 0x5a);
  copy_rows(f.luma, 0, packed.data(), row, f.stride, h);
  if (format == 1) {
    f.strides[1] = f.strides[2] = w / 2 + pad / 2;
    f.chroma_a.assign(static_cast<size_t>(f.strides[1]) * (h / 2), 0x33);
    f.chroma_b.assign(f.chroma_a.size(), 0x44);
    copy_rows(f.chroma_a, 0, chroma, w / 2, f.strides[1], h / 2);
    copy_rows(f.chroma_b, 0, chroma + w / 2 * (h / 2), w / 2, f.strides[2], h / 2);
  } else {
    f.strides[1] = f.stride;
    f.chroma_a.assign(static_cast<size_t>(f.strides[1]) * (h / 2), 0x33);
    copy_rows(f.chroma_a, 0, chroma, w, f.strides[1], h / 2);
  }
  return f;
}

// A packed image the test owns, as a record.
struct Owned {
  std::vector<uint8_t> pixels;
  cv_image_t record{};
  Owned() = default;
  Owned(int format, int w, int h) {
    const size_t px = static_cast<size_t>(w) * h;
    pixels.assign(format >= 1 && format <= 3 ? px * 3 / 2 : px * Bpp(format), 0);
    record.data = pixels.data();
    record.pixel_format = format;
    record.width = w;
    record.height = h;
    record.stride = w * Bpp(format);
  }
};

void ExpectSameImage(const cv_image_t& got, const cv_image_t& want, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_NE(got.data, nullptr);
  ASSERT_EQ(got.pixel_format, want.pixel_format);
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  const int row = got.width * Bpp(got.pixel_format);
  const int rows = got.pixel_format >= 1 && got.pixel_format <= 3 ? got.height * 3 / 2 : got.height;
  for (int y = 0; y < rows; ++y) {
    ASSERT_EQ(std::memcmp(got.data + static_cast<size_t>(got.stride) * y,
                          want.data + static_cast<size_t>(want.stride) * y, row),
              0)
        << "row " << y;
  }
}

// The compact image the manager must start from: the caller's rows where
// they already are one packed buffer of 4:2:0 or grey, else a packed copy.
Owned ExpectedCompact(const Frame& f, bool copy_yuv) {
  const bool yuv_or_grey = f.format <= 3;
  const int w = yuv_or_grey && !copy_yuv ? f.stride : f.width;
  Owned c(f.format, w, f.height);
  if (yuv_or_grey && !copy_yuv) {
    std::memcpy(c.pixels.data(), f.one.data(), c.pixels.size());
    return c;
  }
  const std::vector<uint8_t> packed = PackedPhoto(f.format, f.width, f.height);
  std::memcpy(c.pixels.data(), packed.data(), c.pixels.size());
  return c;
}

Owned Converted(const cv_image_t& src, int format, int code) {
  Owned out(format, src.width, src.height);
  EXPECT_EQ(du_zadero_color_convert(src.data, out.pixels.data(), src.width, src.height, code), 0);
  return out;
}

const int kGreyCodes[8] = {-1, -1, -1, -1, GX_BGRA_GRAY, GX_BGR_GRAY, GX_RGBA_GRAY, GX_RGB_GRAY};
const int kBgrCodes[4] = {GX_GRAY_BGR, GX_YUV420P_BGR, GX_NV12_BGR, GX_NV21_BGR};

struct Layout {
  int pad;
  bool apart;
  bool segmentation;
};

TEST(ImageManager, DerivedImagesEqualTheLandedCallsChained) {
  // Video mode reduces towards a long side of 160 here (the default 320 needs
  // frames four times larger for the same steps); image mode keeps the frame.
  const int w = 320, h = 240;
  const Layout layouts[] = {{0, false, false}, {64, false, false}, {64, false, true},
                            {0, true, false},  {64, true, false}};
  for (int format = 0; format <= 7; ++format) {
    for (const Layout& layout : layouts) {
      const bool yuv = format >= 1 && format <= 3;
      if (layout.apart && !yuv) continue;
      Frame f = MakeFrame(format, w, h, layout.pad, layout.apart);
      // Padded rows are copied to the frame's width; planes apart are copied
      // because the colour image is asked for.
      const bool copy_yuv = layout.apart || layout.pad > 0;
      if (layout.apart) {
        // The reference needs the frame in one buffer, as the copy holds it.
        f.one = PackedPhoto(format, w, h);
      }
      const Owned compact = ExpectedCompact(f, copy_yuv || (format <= 3 && layout.pad == 0));
      for (int mode = 0; mode <= 1; ++mode) {
        for (int rotation = 0; rotation <= (mode == 0 ? 3 : 1); ++rotation) {
          const std::string what = "format " + std::to_string(format) + " pad " +
                                   std::to_string(layout.pad) + " apart " +
                                   std::to_string(layout.apart) + " seg " +
                                   std::to_string(layout.segmentation) + " image mode " +
                                   std::to_string(mode) + " rotation " + std::to_string(rotation);
          SCOPED_TRACE(what);
          GXImageManager manager(mode == 1);
          if (mode == 0) manager.setDetectLongSide(160.0f);
          manager.setSegmentationWanted(layout.segmentation);
          if (layout.apart) {
            ASSERT_EQ(manager.setMultiPlaneImage(f.Planes(), rotation), 0);
          } else {
            ASSERT_EQ(manager.setImage(f.one.data(), format, w, h, f.stride, rotation), 0);
          }
          cv_image_t grey{}, colour{}, full{};
          ASSERT_EQ(manager.prepare(true, true, true, &grey, &colour, &full), 0);

          const cv_image_t& c = compact.record;
          const Owned want_grey =
              format >= 4 ? Converted(c, 0, kGreyCodes[format]) : ExpectedCompact(f, true);
          if (format >= 4) {
            ExpectSameImage(grey, want_grey.record, "grey");
          } else {
            // The grey image is the luma plane of the compact image, I420's
            // limited-range luma (16 to 235) stretched to the full range the
            // other formats hold: read as it was, a dim face found in NV12 or
            // BGR was missed in I420.
            Owned luma(0, c.width, c.height);
            std::memcpy(luma.pixels.data(), c.data, luma.pixels.size());
            if (format == 1) {
              for (uint8_t& v : luma.pixels) {
                v = static_cast<uint8_t>(std::clamp(std::lround((v - 16) * 255.0 / 219.0), 0L, 255L));
              }
            }
            ExpectSameImage(grey, luma.record, "grey");
          }

          // Colour: reduced (video mode halves these sizes), turned, converted;
          // a packed upright frame is used as it is.
          cv_image_t want_colour = c;
          Owned reduced, upright, bgr;
          float want_scale = 1.0f;
          if (rotation != 0 || format <= 3) {
            cv_image_t r = c;
            if (mode == 0) {
              reduced = Owned(format, c.width / 2, c.height / 2);
              ASSERT_EQ(cv_common_resize(&c, &reduced.record, 0), 0);
              r = reduced.record;
              want_scale = 2.0f;
            }
            cv_image_t u = r;
            if (rotation != 0) {
              const bool swap = rotation % 2 == 1;
              upright = Owned(format, swap ? r.height : r.width, swap ? r.width : r.height);
              ASSERT_EQ(dovoradad::utils_rotate(&r, &upright.record, rotation), 0);
              u = upright.record;
            }
            want_colour = u;
            if (format <= 3) {
              bgr = Converted(u, 5, kBgrCodes[format]);
              want_colour = bgr.record;
            }
          }
          ExpectSameImage(colour, want_colour, "colour");
          EXPECT_EQ(manager.scaleX(), want_scale);
          EXPECT_EQ(manager.scaleY(), want_scale);

          const Owned full_bgr = format <= 3 ? Converted(c, 5, kBgrCodes[format]) : Owned();
          ExpectSameImage(full, format <= 3 ? full_bgr.record : c, "full-size colour");
          EXPECT_EQ(manager.fullScaleX(), 1.0f);
        }
      }
    }
  }
}

TEST(ImageManager, PackedFramesAreViewedAndBuffersReused) {
  Frame f = MakeFrame(6, 640, 480, 0, false);
  GXImageManager manager(false);
  ASSERT_EQ(manager.setImage(f.one.data(), 6, 640, 480, 640 * 4, 0), 0);
  cv_image_t colour{}, full{};
  ASSERT_EQ(manager.prepare(false, true, true, nullptr, &colour, &full), 0);
  // An upright packed frame is its own colour image: no copy, scales 1.
  EXPECT_EQ(colour.data, f.one.data());
  EXPECT_EQ(colour.pixel_format, 6);
  EXPECT_EQ(full.data, f.one.data());
  EXPECT_EQ(manager.scaleX(), 1.0f);
  // Stride 0 means packed rows: the same view.
  ASSERT_EQ(manager.setImage(f.one.data(), 6, 640, 480, 0, 0), 0);
  ASSERT_EQ(manager.prepare(false, true, true, nullptr, &colour, &full), 0);
  EXPECT_EQ(colour.data, f.one.data());
  EXPECT_EQ(colour.stride, 640 * 4);

  // Turned: reduced, upright, the reduction ratios as scales; the next frame
  // of the same size writes into the same buffer.
  ASSERT_EQ(manager.setImage(f.one.data(), 6, 640, 480, 640 * 4, 1), 0);
  ASSERT_EQ(manager.prepare(false, true, false, nullptr, &colour, nullptr), 0);
  EXPECT_EQ(colour.width, 240);
  EXPECT_EQ(colour.height, 320);
  EXPECT_EQ(manager.scaleX(), 2.0f);
  const unsigned char* first = colour.data;
  ASSERT_EQ(manager.setImage(f.one.data(), 6, 640, 480, 640 * 4, 1), 0);
  ASSERT_EQ(manager.prepare(false, true, false, nullptr, &colour, nullptr), 0);
  EXPECT_EQ(colour.data, first);

  // A contiguous NV12 frame given as two planes is one buffer: its grey image
  // views the caller's luma.
  Frame nv = MakeFrame(2, 640, 480, 0, false);
  gx_multiplane_image_t planes{};
  planes.planes[0] = nv.one.data();
  planes.planes[1] = nv.one.data() + 640 * 480;
  planes.strides[0] = planes.strides[1] = 640;
  planes.width = 640;
  planes.height = 480;
  planes.pixel_format = 2;
  ASSERT_EQ(manager.setMultiPlaneImage(planes, 0), 0);
  cv_image_t grey{};
  ASSERT_EQ(manager.prepare(true, true, false, &grey, &colour, nullptr), 0);
  EXPECT_EQ(grey.data, nv.one.data());
  EXPECT_EQ(colour.width, 320);
}

// Planes apart that no colour request forces into one buffer are reduced
// plane by plane by the fast library before the turn.
TEST(ImageManager, TrackerImageFromPlanesApartReducesPlaneByPlane) {
  for (int format = 1; format <= 3; ++format) {
    SCOPED_TRACE(format);
    // Packed rows: planes apart are viewed as they are (padded ones are
    // copied into one buffer first).
    Frame f = MakeFrame(format, 640, 480, 0, true);
    GXImageManager manager(false);
    ASSERT_EQ(manager.setMultiPlaneImage(f.Planes(), 3), 0);
    cv_image_t colour{};
    ASSERT_EQ(manager.prepareFor(5, &colour), 0);

    const int sw = 640, sh = 480, dw = 320, dh = 240;
    Owned reduced(format, dw, dh);
    uint8_t* d = reduced.pixels.data();
    const FastImageMat sy = velrix_mat_u8(1, sw, sh, f.strides[0], f.luma.data());
    const FastImageMat dy = velrix_mat_u8(1, dw, dh, dw, d);
    if (format == 1) {
      const FastImageMat su = velrix_mat_u8(1, sw / 2, sh / 2, f.strides[1], f.chroma_a.data());
      const FastImageMat sv = velrix_mat_u8(1, sw / 2, sh / 2, f.strides[2], f.chroma_b.data());
      const FastImageMat du = velrix_mat_u8(1, dw / 2, dh / 2, dw / 2, d + dw * dh);
      const FastImageMat dv = velrix_mat_u8(1, dw / 2, dh / 2, dw / 2, d + dw * dh * 5 / 4);
      ASSERT_EQ(velrix_resize_bilinear_i420_planes(&sy, &su, &sv, &dy, &du, &dv), 0);
    } else {
      const FastImageMat suv = velrix_mat_u8(2, sw / 2, sh / 2, f.strides[1], f.chroma_a.data());
      const FastImageMat duv = velrix_mat_u8(2, dw / 2, dh / 2, dw, d + dw * dh);
      ASSERT_EQ(format == 2 ? velrix_resize_bilinear_nv12_planes(&sy, &suv, &dy, &duv)
                            : velrix_resize_bilinear_nv21_planes(&sy, &suv, &dy, &duv),
                0);
    }
    Owned upright(format, dh, dw);
    ASSERT_EQ(dovoradad::utils_rotate(&reduced.record, &upright.record, 3), 0);
    const Owned bgr = Converted(upright.record, 5, kBgrCodes[format]);
    ExpectSameImage(colour, bgr.record, "colour");

    // Not reduced (image mode) the planes cannot be turned or converted.
    GXImageManager still(true);
    ASSERT_EQ(still.setMultiPlaneImage(f.Planes(), 1), 0);
    EXPECT_EQ(still.prepareFor(5, &colour), -6);
    EXPECT_EQ(colour.data, nullptr);
  }
}

TEST(ImageManager, ReductionSizes) {
  struct Case {
    int w, h;
    bool image_mode;
    int want_w, want_h;
  } cases[] = {
      {1280, 720, false, 320, 180},  // exact quarter, not snapped
      {750, 500, false, 376, 250},   // 0.427 snaps to 0.5; sides even, halves up
      {500, 400, false, 500, 400},   // 0.64: within 40 % of 1, kept
      {1000, 800, true, 1000, 800},  // image mode: long side 1000
      {1920, 1080, true, 1000, 562},
      {32000, 2, false, 320, 2},     // elongated: the short side stays 2, not 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::vector<uint8_t> nv21(static_cast<size_t>(c.w) * c.h * 3 / 2, 128);
    GXImageManager manager(c.image_mode);
    ASSERT_EQ(manager.setImage(nv21.data(), 3, c.w, c.h, c.w, 0), 0);
    cv_image_t colour{};
    ASSERT_EQ(manager.prepare(false, true, false, nullptr, &colour, nullptr), 0);
    EXPECT_EQ(colour.width, c.want_w);
    EXPECT_EQ(colour.height, c.want_h);
    EXPECT_EQ(colour.pixel_format, 5);
    EXPECT_FLOAT_EQ(manager.scaleX(), static_cast<float>(c.w) / c.want_w);
    EXPECT_FLOAT_EQ(manager.scaleY(), static_cast<float>(c.h) / c.want_h);
  }
}

TEST(ImageManager, RefusesMalformedFrames) {
  static uint8_t pixels[64];
  struct Case {
    const char* name;
    const uint8_t* data;
    int format, w, h, stride;
    const char* message;
  } cases[] = {
      {"null", nullptr, 5, 4, 4, 12, "input image pointer is null"},
      {"zero width", pixels, 5, 0, 4, 12, "input image size is invalide, width: 0, height: 4"},
      {"tall", pixels, 0, 4, 100001, 4, "input image size is invalide, width: 4, height: 100001"},
      {"odd NV21", pixels, 3, 641, 480, 641,
       "do not support odd width or odd height NV21/NV12/YUV detect"},
      {"BGRA stride 3w", pixels, 4, 8, 8, 24,
       "input image format is not supported: 4, stride: 24, width: 8"},
      {"format 8", pixels, 8, 8, 8, 32, "input image format is not supported: 8, stride: 32, width: 8"},
      {"format -1", pixels, -1, 8, 8, 8, "input image format is not supported: -1, stride: 8, width: 8"},
      // 100000 rows of 40000 bytes: past 2^31 - 1 bytes.
      {"over 2 GiB", pixels, 4, 10000, 100000, 40000,
       "input image size is invalide, width: 10000, height: 100000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dztest::LogCapture log(4);
    GXImageManager manager(false);
    EXPECT_EQ(manager.setImage(c.data, c.format, c.w, c.h, c.stride, 0), -1);
    EXPECT_EQ(manager.inputWidth(), c.w);
    EXPECT_EQ(manager.prepareFor(0, nullptr), -1);  // no frame was taken
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
  }

  // Planes apart: each refusal says what it refuses, in the one-buffer
  // form's words where both forms refuse alike; a chroma plane that cannot
  // be read is named as such, not as plane 0's format or stride.
  gx_multiplane_image_t m{};
  m.planes[0] = m.planes[1] = m.planes[2] = pixels;
  m.width = 8;
  m.height = 8;
  m.pixel_format = 1;
  m.strides[0] = 8;
  m.strides[1] = m.strides[2] = 4;
  GXImageManager manager(false);
  EXPECT_EQ(manager.setMultiPlaneImage(m, 0), 0);
  struct PlanesCase {
    const char* name;
    void (*spoil)(gx_multiplane_image_t&);
    const char* message;
  } planes_cases[] = {
      {"no plane 0", [](gx_multiplane_image_t& i) { i.planes[0] = nullptr; },
       "input image pointer is null"},
      {"zero height", [](gx_multiplane_image_t& i) { i.height = 0; },
       "input image size is invalide, width: 8, height: 0"},
      {"odd width", [](gx_multiplane_image_t& i) { i.width = 7; },
       "do not support odd width or odd height NV21/NV12/YUV detect"},
      {"format 9", [](gx_multiplane_image_t& i) { i.pixel_format = 9; },
       "input image format is not supported: 9, stride: 8, width: 8"},
      // Float has no planes apart, whatever its stride.
      {"format 8",
       [](gx_multiplane_image_t& i) {
         i.pixel_format = 8;
         i.strides[0] = 32;
       },
       "input image format is not supported: 8, stride: 32, width: 8"},
      {"plane 0 short", [](gx_multiplane_image_t& i) { i.strides[0] = 7; },
       "input image format is not supported: 1, stride: 7, width: 8"},
      {"plane 0 past the frame limit", [](gx_multiplane_image_t& i) { i.strides[0] = 1 << 30; },
       "input image size is invalide, width: 8, height: 8"},
      // 12 bytes a stride byte at 8 rows of 4:2:0: the first stride past the limit.
      {"plane 0 just past the frame limit",
       [](gx_multiplane_image_t& i) { i.strides[0] = 178956971; },
       "input image size is invalide, width: 8, height: 8"},
      {"U short", [](gx_multiplane_image_t& i) { i.strides[1] = 3; },
       "chroma strides 3 and 4 for rows of 4 bytes, plane 2 given"},
      {"V short", [](gx_multiplane_image_t& i) { i.strides[2] = 3; },
       "chroma strides 4 and 3 for rows of 4 bytes, plane 2 given"},
      {"V negative", [](gx_multiplane_image_t& i) { i.strides[2] = -4; },
       "chroma strides 4 and -4 for rows of 4 bytes, plane 2 given"},
      {"V past the frame limit", [](gx_multiplane_image_t& i) { i.strides[2] = INT_MAX; },
       "chroma strides 4 and 2147483647 for rows of 4 bytes"},
      {"no V plane", [](gx_multiplane_image_t& i) { i.planes[2] = nullptr; },
       "chroma strides 4 and 4 for rows of 4 bytes, plane 2 null"},
      {"NV12 chroma short",
       [](gx_multiplane_image_t& i) {
         i.pixel_format = 2;
         i.strides[1] = 7;
       },
       "chroma strides 7 and 0 for rows of 8 bytes, plane 2 unused"},
  };
  for (const PlanesCase& c : planes_cases) {
    SCOPED_TRACE(c.name);
    gx_multiplane_image_t bad = m;
    c.spoil(bad);
    dztest::LogCapture log(4);
    EXPECT_EQ(manager.setMultiPlaneImage(bad, 0), -1);
    const auto lines = log.Lines();
    EXPECT_EQ(lines.size(), 1u);
    if (lines.empty()) continue;
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
  }

  // Unknown working-image kinds.
  EXPECT_EQ(manager.setMultiPlaneImage(m, 0), 0);
  cv_image_t out{};
  EXPECT_EQ(manager.prepareFor(3, &out), -4);
}

#if !DZ_ADDRESS_SANITIZER
// The address space this process has mapped, in bytes.
uint64_t MappedBytes() {
  unsigned long long pages = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f != nullptr) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}
#endif

// A grey or 4:2:0 frame within the frame limit whose full-size BGR copy
// would pass it (100000 x 7160: 2.148 x 10^9 bytes) is refused, with a word
// why, before the copy is allocated or a pixel read (64 bytes are handed
// in). The allocation is seen in a child whose address space is capped at
// 1 GiB past what it has mapped: a copy asked for would fail there (-3).
TEST(ImageManager, AFullColourCopyPastTheFrameLimitIsRefusedBeforeAllocating) {
  static uint8_t pixels[64];
  for (const int format : {0, 2}) {
    SCOPED_TRACE(format);
    GXImageManager manager(false);
    ASSERT_EQ(manager.setImage(pixels, format, 100000, 7160, 100000, 0), 0);
    {
      dztest::LogCapture log(4);
      cv_image_t full{};
      EXPECT_EQ(manager.prepare(false, false, true, nullptr, nullptr, &full), -1);
      EXPECT_EQ(full.data, nullptr);
      const auto lines = log.Lines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find("colour copy"), std::string::npos) << lines[0];
    }
#if !DZ_ADDRESS_SANITIZER  // its shadow memory does not run under an address-space cap
    const auto capped = [&] {
      const rlim_t cap = MappedBytes() + (rlim_t{1} << 30);
      const rlimit limit{cap, cap};
      if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
      GXImageManager fresh(false);
      cv_image_t full{};
      if (fresh.setImage(pixels, format, 100000, 7160, 100000, 0) != 0) std::_Exit(3);
      std::_Exit(fresh.prepare(false, false, true, nullptr, nullptr, &full) == -1 ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(capped(), ::testing::ExitedWithCode(0), "");
#endif
  }
}

// Rows of odd length cannot hold a 4:2:0 image of their own: the frame is
// copied to its width and every derived image made from that copy.
TEST(ImageManager, OddRowLengthOf420FrameIsCopied) {
  const int w = 640, h = 480, s = 641;
  const std::vector<uint8_t> packed = PackedPhoto(3, w, h);
  std::vector<uint8_t> frame(static_cast<size_t>(s) * h * 3 / 2, 7);
  for (int y = 0; y < h * 3 / 2; ++y) std::memcpy(&frame[static_cast<size_t>(s) * y], &packed[static_cast<size_t>(w) * y], w);
  GXImageManager manager(false);
  ASSERT_EQ(manager.setImage(frame.data(), 3, w, h, s, 0), 0);
  cv_image_t grey{}, colour{};
  ASSERT_EQ(manager.prepare(true, true, false, &grey, &colour, nullptr), 0);
  Owned luma(0, w, h);
  std::memcpy(luma.pixels.data(), packed.data(), luma.pixels.size());
  ExpectSameImage(grey, luma.record, "grey");
  EXPECT_EQ(colour.width, 320);
  EXPECT_EQ(colour.height, 240);
}

// Points and boxes of the reduced upright image, turned back and multiplied
// by the manager's scales, land where the quarter-turn table of the frame
// puts them.
TEST(ImageManager, ScalesBringUprightPointsBackToTheFrame) {
  const int W = 1280, H = 720;
  std::vector<uint8_t> nv21(static_cast<size_t>(W) * H * 3 / 2, 90);
  for (int r = 0; r <= 3; ++r) {
    SCOPED_TRACE(r);
    GXImageManager manager(false);
    ASSERT_EQ(manager.setImage(nv21.data(), 3, W, H, W, r), 0);
    cv_image_t colour{};
    ASSERT_EQ(manager.prepare(false, true, false, nullptr, &colour, nullptr), 0);
    ASSERT_EQ(manager.scaleX(), 4.0f);
    ASSERT_EQ(manager.scaleY(), 4.0f);
    // A point and a box of the reduced frame (w x h), turned clockwise by r
    // with the table: where they are in the upright image.
    const int w = W / 4, h = H / 4;
    const float x = 100, y = 50;
    const int l = 100, t = 50, rt = 120, b = 80;
    float ux = x, uy = y;
    int box[4] = {l, t, rt, b};
    if (r == 1) {
      ux = h - 1 - y, uy = x;
      const int tb[4] = {h - b, l, h - t, rt};
      std::memcpy(box, tb, sizeof box);
    } else if (r == 2) {
      ux = w - 1 - x, uy = h - 1 - y;
      const int tb[4] = {w - rt, h - b, w - l, h - t};
      std::memcpy(box, tb, sizeof box);
    } else if (r == 3) {
      ux = y, uy = w - 1 - x;
      const int tb[4] = {t, w - rt, b, w - l};
      std::memcpy(box, tb, sizeof box);
    }
    ASSERT_EQ(colour.width, r % 2 == 1 ? h : w);
    gx_pointf_t p{ux, uy};
    gx_rect_t rect{box[0], box[1], box[2], box[3]};
    dovoradad::restore_rect_and_points(&rect, &p, 1, colour.width, colour.height, r,
                                       1.0f / manager.scaleX(), 1.0f / manager.scaleY());
    EXPECT_EQ(p.x, 4 * x);
    EXPECT_EQ(p.y, 4 * y);
    EXPECT_EQ(rect.left, 4 * l);
    EXPECT_EQ(rect.top, 4 * t);
    EXPECT_EQ(rect.right, 4 * rt);
    EXPECT_EQ(rect.bottom, 4 * b);
  }
}

}  // namespace
