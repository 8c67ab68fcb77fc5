// The GPU conversions as an application uses them: it owns the GL context
// (here a surfaceless EGL one, no display needed), makes it current, and
// hands the library texture names.
#include <GLES3/gl3.h>

#include <string>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_gl.h"
#include "du_zadero_color_convert.h"

void RunGpuDemo(Demo& demo, const std::vector<unsigned char>& rgba,
                const std::vector<unsigned char>& nv21, int width, int height) {
  demo.Begin();
  AppContext context;
  if (!ReadyToDraw(context, width, height, "the picture")) {
    std::fprintf(stderr, "the GPU conversions did not run\n");
    ++demo.failures;
    return;
  }
  du_zadero_handle_t handle = nullptr;
  if (!demo.Check(du_zadero_color_convert_create(&handle), "du_zadero_color_convert_create"))
    return;
  demo.Check(du_zadero_color_convert_set_size(handle, width, height),
             "du_zadero_color_convert_set_size");

  // The camera frame drawn into RGBA at each "rotate" value (clockwise
  // quarter turns, as the CPU rotation's), then mirrored.
  struct Pass {
    int rotate, mirror;
    const char* name;
  };
  for (const Pass& pass : {Pass{0, 0, "gpu_nv21_to_rgba.png"}, Pass{1, 0, "gpu_nv21_rotate1.png"},
                           Pass{2, 0, "gpu_nv21_rotate2.png"},
                           Pass{3, 0, "gpu_nv21_rotate3.png"},
                           Pass{0, 1, "gpu_nv21_mirror.png"}}) {
    const bool swap = pass.rotate == 1 || pass.rotate == 3;
    const int tw = swap ? height : width, th = swap ? width : height;
    const GLuint texture = MakeRgbaTexture(tw, th, nullptr);
    if (demo.Check(du_zadero_nv21_buffer_to_rgba_tex(handle, width, height, pass.rotate,
                                                      pass.mirror, nv21.data(),
                                                      static_cast<int>(texture)),
                   "du_zadero_nv21_buffer_to_rgba_tex")) {
      const std::vector<unsigned char> pixels = ReadTexture(texture, tw, th);
      demo.Write(pass.name, pixels.data(), tw, th, 4, tw * 4, "GPU NV21 -> RGBA texture");
    }
    glDeleteTextures(1, &texture);
  }

  // The picture as an RGBA texture, converted to NV21 on the GPU and shown
  // through the CPU conversion.
  const GLuint source = MakeRgbaTexture(width, height, rgba.data());
  std::vector<unsigned char> frame(nv21.size());
  std::vector<unsigned char> shown(rgba.size());
  if (demo.Check(du_zadero_rgba_tex_to_nv21_buffer(handle, static_cast<int>(source), width,
                                                    height, frame.data()),
                 "du_zadero_rgba_tex_to_nv21_buffer") &&
      demo.Check(du_zadero_color_convert(frame.data(), shown.data(), width, height,
                                         GX_NV21_RGBA),
                 "du_zadero_color_convert NV21 -> RGBA")) {
    demo.Write("gpu_rgba_to_nv21.png", shown.data(), width, height, 4, width * 4,
               "GPU RGBA texture -> NV21, shown as RGBA");
  }
  glDeleteTextures(1, &source);
  demo.Check(du_zadero_color_convert_destroy(handle), "du_zadero_color_convert_destroy");
}
