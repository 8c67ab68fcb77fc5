// A sepia colour filter on the demo photograph, twice: on the GPU through the
// du_zadero_gl_filter_ family (process_buffer, filter_sepia_gl.png) and on
// the CPU through tone_map_process (filter_sepia_cpu.png). The style is a
// colour-filter style package made here: a 512 x 512 square table in the
// classic layout (8 x 8 tiles of 64 levels) holding the sepia of every
// colour ("LookuptablePNG"), announced by a "Lookuptable" header of colour
// space 6.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "app_context.h"
#include "demo.h"
#include "du_zadero_gl_filter.h"
#include "package_writer.h"
#include "tone_filter/tone_map.h"

namespace {

constexpr int kSide = 512, kTiles = 8, kLevels = 64;

uint8_t ClampToByte(double v) { return static_cast<uint8_t>(std::min(std::max(v, 0.0), 255.0)); }

// The square table, R, G, B entries: column x picks red, row y green, the
// tile blue.
std::vector<uint8_t> SepiaSquare() {
  std::vector<uint8_t> table(static_cast<size_t>(kSide) * kSide * 3);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double step = 255.0 / (kLevels - 1);
      const double r = std::lround((x % kLevels) * step), g = std::lround((y % kLevels) * step);
      const double b = std::lround(((y / kLevels) * kTiles + x / kLevels) * step);
      uint8_t* out = &table[(static_cast<size_t>(y) * kSide + x) * 3];
      out[0] = ClampToByte(0.393 * r + 0.769 * g + 0.189 * b);
      out[1] = ClampToByte(0.349 * r + 0.686 * g + 0.168 * b);
      out[2] = ClampToByte(0.272 * r + 0.534 * g + 0.131 * b);
    }
  return table;
}

std::string PngBytes(int width, int height, const std::vector<uint8_t>& rgb) {
  std::string png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                    static_cast<size_t>(size));
      },
      &png, width, height, 3, rgb.data(), width * 3);
  return png;
}

// The "Lookuptable" file of a square table: side and colour space
// (little-endian int32); the table itself is the PNG entry.
std::string LookupTableHeader() {
  std::string bytes(8, '\0');
  const uint32_t head[2] = {static_cast<uint32_t>(kSide), 6u};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) bytes[4 * k + i] = static_cast<char>((head[k] >> (8 * i)) & 0xff);
  return bytes;
}

std::string SepiaStylePackage() {
  const std::vector<uint8_t> table = SepiaSquare();
  const std::vector<dz_test::TarMember> members = {
      {"custom/Lookuptable_0", LookupTableHeader()},
      {"custom/LookuptablePNG_1", PngBytes(kSide, kSide, table)}};
  gx_model::ModelMeta meta = dz_test::MakeMeta(
      "style_sepia", {dz_test::MakeEntry("Lookuptable", gx_model::Custom, {members[0].name}),
                      dz_test::MakeEntry("LookuptablePNG", gx_model::Custom, {members[1].name})});
  meta.mutable_version()->set_major(1);
  meta.mutable_version()->set_minor(0);
  meta.mutable_version()->set_patch(0);
  return dz_test::WritePackage(meta, members);
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  demo.out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  const std::string input = argc > 2 ? argv[2] : std::string(DZ_DEMO_DATA_DIR) + "/astronaut.png";
  ::mkdir(demo.out_dir.c_str(), 0755);
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
  if (!LoadPhoto(input, rgba, w, h)) return 1;
  const std::string style = SepiaStylePackage();
  const auto* style_bytes = reinterpret_cast<const unsigned char*>(style.data());

  // GPU: the filter handle on the application's context, RGBA in and out.
  std::vector<unsigned char> gl_out(rgba.size());
  bool gl_done = false;
  {
    AppContext context;
    if (!context.ready()) {
      std::fprintf(stderr, "no surfaceless EGL context\n");
      return 1;
    }
    du_zadero_gl_filter_handle_t filter = nullptr;
    if (demo.Check(du_zadero_gl_filter_create(&filter), "du_zadero_gl_filter_create")) {
      gl_done =
          demo.Check(du_zadero_gl_filter_set_style_from_buffer(filter, style_bytes,
                                                               static_cast<unsigned>(style.size())),
                     "du_zadero_gl_filter_set_style_from_buffer") &&
          demo.Check(du_zadero_gl_filter_set_param(filter, GX_GL_FILTER_PARAM_STRENGTH, 1.0f),
                     "du_zadero_gl_filter_set_param") &&
          demo.Check(du_zadero_gl_filter_process_buffer(filter, rgba.data(), GX_PIX_FMT_RGBA8888,
                                                        w, h, w * 4, gl_out.data(),
                                                        GX_PIX_FMT_RGBA8888),
                     "du_zadero_gl_filter_process_buffer");
      du_zadero_gl_filter_destroy(filter);
    }
  }
  if (gl_done) demo.Write("filter_sepia_gl.png", gl_out.data(), w, h, 4, w * 4, "sepia, GL filter");

  // CPU: the same style through the table application, B, G, R bytes.
  std::vector<unsigned char> bgr(static_cast<size_t>(w) * h * 3), cpu_bgr(bgr.size());
  for (size_t i = 0, j = 0; i < bgr.size(); i += 3, j += 4) {
    bgr[i] = rgba[j + 2];
    bgr[i + 1] = rgba[j + 1];
    bgr[i + 2] = rgba[j];
  }
  dovoradad::ToneMapStyle* record = nullptr;
  const bool loaded = dovoradad::tone_map_create_from_buffer(
      &record, reinterpret_cast<const uint8_t*>(style.data()), style.size());
  gx_image_t in{bgr.data(), GX_PIX_FMT_BGR888, w, h, w * 3, 0.0};
  gx_image_t out{cpu_bgr.data(), GX_PIX_FMT_BGR888, w, h, w * 3, 0.0};
  bool cpu_done = loaded && demo.Check(dovoradad::tone_map_process(record, &in, &out, 4, 1.0f),
                                       "tone_map_process");
  if (!loaded) {
    std::fprintf(stderr, "tone_map_create_from_buffer refused the style\n");
    ++demo.failures;
  }
  dovoradad::tone_map_destroy(&record);
  if (cpu_done) {
    std::vector<unsigned char> cpu_rgba(rgba.size());
    for (size_t i = 0, j = 0; i < cpu_bgr.size(); i += 3, j += 4) {
      cpu_rgba[j] = cpu_bgr[i + 2];
      cpu_rgba[j + 1] = cpu_bgr[i + 1];
      cpu_rgba[j + 2] = cpu_bgr[i];
      cpu_rgba[j + 3] = 255;
    }
    demo.Write("filter_sepia_cpu.png", cpu_rgba.data(), w, h, 4, w * 4, "sepia, tone_map_process");
    if (gl_done) {
      // The two paths interpolate the same table; they agree within a few
      // levels.
      int worst = 0;
      double sum = 0;
      for (size_t j = 0; j < cpu_rgba.size(); j += 4)
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(int(cpu_rgba[j + c]) - int(gl_out[j + c]));
          worst = std::max(worst, d);
          sum += d;
        }
      std::printf("GL vs CPU: mean |difference| %.3f, largest %d (of 255)\n",
                  sum / (static_cast<double>(w) * h * 3), worst);
    }
  }
  return demo.failures == 0 ? 0 : 1;
}
