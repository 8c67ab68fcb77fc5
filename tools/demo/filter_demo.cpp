// A sepia colour filter on the demo photograph: on the GPU through the
// du_zadero_gl_filter_ family (process_buffer, filter_sepia_gl.png), and for
// comparison the same table looked up here on the CPU, interpolated between
// its 64 levels per channel (filter_sepia_cpu.png). The style is a zip
// colour-filter style made here: a 512 x 512 square table in the classic
// layout (8 x 8 tiles of 64 levels) holding the sepia of every colour.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_package.h"
#include "du_zadero_gl_filter.h"

namespace {

// The table's colour for an RGB pixel, interpolated between the 8 table
// entries around it (red, green and blue each between two levels).
void LookUp(const std::vector<unsigned char>& table, const unsigned char* rgb, unsigned char* out) {
  double position[3], weight[3];
  int level[3];
  for (int c = 0; c < 3; ++c) {
    position[c] = rgb[c] * (kSepiaLevels - 1) / 255.0;
    level[c] = std::min(static_cast<int>(position[c]), kSepiaLevels - 2);
    weight[c] = position[c] - level[c];
  }
  double sum[3] = {0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    const int r = level[0] + (corner & 1), g = level[1] + ((corner >> 1) & 1), b = level[2] + (corner >> 2);
    const double w = ((corner & 1) ? weight[0] : 1 - weight[0]) * (((corner >> 1) & 1) ? weight[1] : 1 - weight[1]) *
                     ((corner >> 2) ? weight[2] : 1 - weight[2]);
    const int x = (b % kSepiaTiles) * kSepiaLevels + r, y = (b / kSepiaTiles) * kSepiaLevels + g;
    for (int c = 0; c < 3; ++c) sum[c] += w * table[(static_cast<size_t>(y) * kSepiaSide + x) * 3 + c];
  }
  for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>(std::lround(std::clamp(sum[c], 0.0, 255.0)));
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo({"filter_sepia_gl.png", "filter_sepia_cpu.png"});
  if (!demo_photo::ArgumentsFit(argc, argv, 2, "[output folder] [picture]")) return 1;
  demo.out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  const std::string input = argc > 2 ? argv[2] : std::string(DZ_DEMO_DATA_DIR) + "/astronaut.png";
  if (!demo.Open()) return 1;
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
  if (!LoadPhoto(input, rgba, w, h)) return 1;
  const std::string style = SepiaStyle();
  if (style.empty()) return 1;
  const auto* style_bytes = reinterpret_cast<const unsigned char*>(style.data());

  // GPU: the filter handle on the application's context, RGBA in and out.
  std::vector<unsigned char> gl_out(rgba.size());
  bool gl_done = false;
  {
    AppContext context;
    if (!ReadyToDraw(context, w, h, input)) return 1;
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

  // CPU: the same table looked up here.
  demo.Begin();
  const std::vector<unsigned char> table = SepiaTable();
  std::vector<unsigned char> cpu_rgba(rgba.size());
  for (size_t j = 0; j < rgba.size(); j += 4) {
    LookUp(table, &rgba[j], &cpu_rgba[j]);
    cpu_rgba[j + 3] = 255;
  }
  demo.Write("filter_sepia_cpu.png", cpu_rgba.data(), w, h, 4, w * 4, "sepia, the table looked up on the CPU");
  if (gl_done) {
    // The two interpolate the same table; they agree within a few levels.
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
  return demo.failures == 0 ? 0 : 1;
}
