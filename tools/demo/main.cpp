// du_zadero_demo: drives the public library on its bundled sample photograph.
// It converts the picture to an NV21 camera frame and back, resizes and
// rotates it through the exported calls, runs the GPU conversions on its own
// GL context, and writes every result as PNG.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "du_zadero_color_convert.h"
#include "du_zadero_image_utils.h"
#include "du_zadero_utils.h"
#include "demo.h"


int main(int argc, char** argv) {
  Demo demo({"nv21_luma.png", "nv21_roundtrip.png", "resize_half_bilinear.png",
              "resize_320x180_nearest.png", "nv21_resize_half.png", "rotate_90.png",
              "rotate_180.png", "rotate_270.png", "nv21_rotate_270.png", "gpu_nv21_to_rgba.png",
              "gpu_nv21_rotate1.png", "gpu_nv21_rotate2.png", "gpu_nv21_rotate3.png",
              "gpu_nv21_mirror.png", "gpu_rgba_to_nv21.png"});
  if (!demo_photo::ArgumentsFit(argc, argv, 2, "[output folder] [picture]")) return 1;
  demo.out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  const std::string input = argc > 2 ? argv[2] : std::string(DZ_DEMO_DATA_DIR) + "/astronaut.png";
  if (!demo.Open()) return 1;

  std::printf("du_zadero version: %s\n", du_zadero_get_version());

  du_zadero_set_log_level(0);
  const std::string log_path = demo.out_dir + "/du_zadero_demo.log";
  if (du_zadero_redirect_log_to_file(log_path.c_str(), 1) != 0) {
    std::fprintf(stderr, "cannot write the log file %s\n", log_path.c_str());
    return 1;
  }
  std::printf("log redirected to %s\n", log_path.c_str());

  int w = 0, h = 0;
  std::vector<unsigned char> decoded;
  if (!LoadPhoto(input, decoded, w, h)) {
    du_zadero_redirect_log_to_file(nullptr, 0);
    return 1;
  }
  std::printf("read %s (%dx%d)\n", input.c_str(), w, h);
  // 4:2:0 frames need even sizes: an odd last row or column is repeated
  // once, so every pixel of the picture stays and a picture of one pixel, or
  // of one row, still makes a frame.
  const int fw = (w + 1) & ~1, fh = (h + 1) & ~1;
  std::vector<unsigned char> rgba(static_cast<size_t>(fw) * fh * 4);
  for (int y = 0; y < fh; ++y) {
    const unsigned char* row = decoded.data() + static_cast<size_t>(std::min(y, h - 1)) * w * 4;
    unsigned char* out = rgba.data() + static_cast<size_t>(y) * fw * 4;
    std::copy(row, row + static_cast<size_t>(w) * 4, out);
    if (fw > w) {
      const unsigned char* last = row + static_cast<size_t>(w - 1) * 4;
      std::copy(last, last + 4, out + static_cast<size_t>(w) * 4);
    }
  }
  decoded = {};

  // RGBA -> NV21 camera frame -> RGBA.
  std::vector<unsigned char> nv21(static_cast<size_t>(fw) * fh * 3 / 2);
  std::vector<unsigned char> back(rgba.size());
  const bool framed = demo.Check(du_zadero_color_convert(rgba.data(), nv21.data(), fw, fh, GX_RGBA_NV21),
                                 "du_zadero_color_convert RGBA -> NV21");
  if (framed &&
      demo.Check(du_zadero_color_convert(nv21.data(), back.data(), fw, fh, GX_NV21_RGBA),
                 "du_zadero_color_convert NV21 -> RGBA")) {
    demo.Write("nv21_luma.png", nv21.data(), fw, fh, 1, fw, "NV21 luma plane");
    demo.Write("nv21_roundtrip.png", back.data(), fw, fh, 4, fw * 4, "RGBA -> NV21 -> RGBA");
  }

  // Resize: half size bilinear, and a 320 x 180 nearest-neighbour thumbnail.
  const gx_image_t src = {rgba.data(), GX_PIX_FMT_RGBA8888, fw, fh, fw * 4, 0.0};
  struct Size {
    int width, height, flag;
    const char* name;
    const char* what;
  };
  for (const Size& s : {Size{fw / 2, fh / 2, 1, "resize_half_bilinear.png", "bilinear resize"},
                        Size{320, 180, 0, "resize_320x180_nearest.png", "nearest resize"}}) {
    demo.Begin();
    std::vector<unsigned char> pixels(static_cast<size_t>(s.width) * s.height * 4);
    gx_image_t dst = {pixels.data(), GX_PIX_FMT_RGBA8888, s.width, s.height, s.width * 4, 0.0};
    if (demo.Check(du_zadero_image_resize(&src, &dst, s.flag), "du_zadero_image_resize")) {
      demo.Write(s.name, pixels.data(), s.width, s.height, 4, s.width * 4, s.what);
    }
  }

  // Resize of the NV21 frame itself, shown through the colour conversion.
  if (framed) {
    demo.Begin();
    // Half size, kept even and at least 2 x 2.
    const int rw = std::max(2, fw / 2 & ~1), rh = std::max(2, fh / 2 & ~1);
    std::vector<unsigned char> small(static_cast<size_t>(rw) * rh * 3 / 2);
    std::vector<unsigned char> shown(static_cast<size_t>(rw) * rh * 4);
    const gx_image_t frame = {nv21.data(), GX_PIX_FMT_NV21, fw, fh, fw, 0.0};
    gx_image_t dst = {small.data(), GX_PIX_FMT_NV21, rw, rh, rw, 0.0};
    if (demo.Check(du_zadero_image_resize(&frame, &dst, 1), "du_zadero_image_resize NV21") &&
        demo.Check(du_zadero_color_convert(small.data(), shown.data(), rw, rh, GX_NV21_RGBA),
                   "du_zadero_color_convert NV21 -> RGBA")) {
      demo.Write("nv21_resize_half.png", shown.data(), rw, rh, 4, rw * 4, "NV21 bilinear resize");
    }
  }

  // Clockwise rotations of the RGBA picture and of the NV21 frame.
  const char* const angles[4] = {"0", "90", "180", "270"};
  for (int type = GX_CLOCKWISE_ROTATE_90; type <= GX_CLOCKWISE_ROTATE_270; ++type) {
    const bool swap = type != GX_CLOCKWISE_ROTATE_180;
    const int rw = swap ? fh : fw, rh = swap ? fw : fh;
    demo.Begin();
    std::vector<unsigned char> turned(rgba.size());
    if (demo.Check(du_zadero_image_rotate(rgba.data(), turned.data(), fw, fh, fw * 4,
                                          GX_PIX_FMT_RGBA8888, type),
                   "du_zadero_image_rotate")) {
      const std::string name = std::string("rotate_") + angles[type] + ".png";
      demo.Write(name, turned.data(), rw, rh, 4, rw * 4, "RGBA clockwise rotation");
    }
  }
  if (framed) {
    demo.Begin();
    std::vector<unsigned char> turned(nv21.size()), shown(rgba.size());
    if (demo.Check(du_zadero_image_rotate(nv21.data(), turned.data(), fw, fh, fw,
                                          GX_PIX_FMT_NV21, GX_CLOCKWISE_ROTATE_270),
                   "du_zadero_image_rotate NV21") &&
        demo.Check(du_zadero_color_convert(turned.data(), shown.data(), fh, fw, GX_NV21_RGBA),
                   "du_zadero_color_convert NV21 -> RGBA")) {
      demo.Write("nv21_rotate_270.png", shown.data(), fh, fw, 4, fh * 4,
                 "NV21 clockwise rotation");
    }
  }

  // The GPU part draws the NV21 frame.
  if (framed) RunGpuDemo(demo, rgba, nv21, fw, fh);

  du_zadero_redirect_log_to_file(nullptr, 0);
  if (demo.failures != 0) {
    std::fprintf(stderr, "%d step(s) failed\n", demo.failures);
    return 1;
  }
  std::printf("all results in %s\n", demo.out_dir.c_str());
  return 0;
}
