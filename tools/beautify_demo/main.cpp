// The beautify stages on the photograph through
// du_zadero_beautify_process_buffer: the tone stages (redden, whiten,
// saturation, contrast) -> beautify_tone.png; whole-frame smoothing,
// whitening, sharpening and clarity -> beautify_filters.png.
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include <stb/stb_image.h>

#include "app_context.h"
#include "demo.h"
#include "du_zadero_beautify.h"

// Two pictures come from one handle and one output buffer. The EGL context is made and checked
// before the handle is created, and it outlives the handle because it goes away only when main
// returns. A missing photograph, context or handle ends the run with 1.
int main() {
  Demo demo;
  demo.out_dir = DZ_DEMO_OUT_DIR;
  // The result goes unchecked because a folder left by an earlier run makes mkdir fail harmlessly.
  mkdir(DZ_DEMO_OUT_DIR, 0755);
  int width = 0, height = 0, channels = 0;
  // The last argument makes stb deliver four bytes per pixel whatever the file holds, while
  // channels receives the file's own count. Hence the sizes and strides below use 4.
  stbi_uc* photo = stbi_load(DZ_DEMO_DATA_DIR "/astronaut.png", &width, &height, &channels, 4);
  if (!photo) {
    std::fprintf(stderr, "cannot read the photograph\n");
    return 1;
  }
  // Widening width first keeps the byte count out of int arithmetic. The copy has to come before
  // the free, and both passes read it.
  const std::vector<unsigned char> input(photo, photo + static_cast<size_t>(width) * height * 4);
  stbi_image_free(photo);
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return 1;
  }
  du_zadero_beautify_handle_t handle = nullptr;
  if (!demo.Check(du_zadero_beautify_create(&handle), "du_zadero_beautify_create")) return 1;
  // Only the tone stages: smoothing off, redden, whiten (strongest table),
  // saturation and contrast.
  const std::pair<int, float> settings[] = {{GX_BEAUTIFY_SMOOTH_STRENGTH, 0.0f},
                                            {GX_BEAUTIFY_REDDEN_STRENGTH, 0.6f},
                                            {GX_BEAUTIFY_WHITEN3_STRENGTH, 0.5f},
                                            {GX_BEAUTIFY_SATURATION_STRENGTH, 0.4f},
                                            {GX_BEAUTIFY_CONTRAST_STRENGTH, 0.4f}};
  for (const auto& setting : settings)
    demo.Check(du_zadero_beautify_setparam(handle, setting.first, setting.second),
               "du_zadero_beautify_setparam");
  // Both passes write here, so the tone picture has to be saved before the second call replaces
  // it.
  std::vector<unsigned char> output(input.size());
  demo.Check(du_zadero_beautify_process_buffer(handle, input.data(), 6, width, height, width * 4, 0,
                                               nullptr, output.data(), 6, nullptr),
             "du_zadero_beautify_process_buffer");
  demo.Write("beautify_tone.png", output.data(), width, height, 4, width * 4,
             "redden, whiten, saturation, contrast");

  // No faces are passed: smoothing mode 1 (the whole frame, sampling scale 1).
  const std::pair<int, float> filters[] = {{GX_BEAUTIFY_REDDEN_STRENGTH, 0.0f},
                                           {GX_BEAUTIFY_WHITEN3_STRENGTH, 0.0f},
                                           {GX_BEAUTIFY_SATURATION_STRENGTH, 0.0f},
                                           {GX_BEAUTIFY_CONTRAST_STRENGTH, 0.0f},
                                           {GX_BEAUTIFY_SMOOTH_MODE, 1.0f},
                                           {GX_BEAUTIFY_SMOOTH_STRENGTH, 0.8f},
                                           {GX_BEAUTIFY_WHITEN_STRENGTH, 0.4f},
                                           {GX_BEAUTIFY_SHARPEN_STRENGTH, 0.4f},
                                           {GX_BEAUTIFY_CLEAR_STRENGTH, 0.5f}};
  // The same handle is reused, so this list first sets the four tone strengths to zero before
  // turning the filters on.
  for (const auto& setting : filters)
    demo.Check(du_zadero_beautify_setparam(handle, setting.first, setting.second),
               "du_zadero_beautify_setparam");
  demo.Check(du_zadero_beautify_process_buffer(handle, input.data(), 6, width, height, width * 4, 0,
                                               nullptr, output.data(), 6, nullptr),
             "du_zadero_beautify_process_buffer");
  // The result already lies in output, which main owns, so the handle can go before the picture is
  // written.
  du_zadero_beautify_destroy(handle);
  demo.Write("beautify_filters.png", output.data(), width, height, 4, width * 4,
             "smoothing (whole frame), whitening, sharpening, clarity");
  return demo.failures == 0 ? 0 : 1;
}
