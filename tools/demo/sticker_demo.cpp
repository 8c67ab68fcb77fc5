// A generated 2D sticker on the demo photograph through the sticker calls: a
// ring around each face found by the open face networks (demo_face.h),
// anchored at the mean of the face's 106 points and scaled by the
// width between contour points 0 and 32, loaded as an effect package into a
// sticker handle and drawn over the photograph's texture (sticker.png).
#include <GLES3/gl3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_face.h"
#include "demo_gl.h"
#include "du_zadero_sticker.h"
#include "sticker_ring.h"

int main(int argc, char** argv) {
  Demo demo({"sticker.png"});
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  DemoFace face;
  if (!StartFaceDemo(argc, argv, demo, photo, W, H, face)) return 1;
  AppContext context;
  if (!ReadyToDraw(context, W, H, PictureName(argc, argv))) return 1;
  // Every face found, as an application hands its detection over.
  du_zadero_human_action_t faces = face.detection();

  const std::string package = RingPackage();
  du_zadero_sticker_handle_t handle = nullptr;
  int packageId = -1;
  if (package.empty() || !demo.Check(du_zadero_sticker_create(&handle), "du_zadero_sticker_create"))
    return 1;
  // A still picture: the package's images load before its first frame draws.
  demo.Check(du_zadero_sticker_set_waiting_material_loaded(handle, true),
             "du_zadero_sticker_set_waiting_material_loaded");
  const GLuint input = MakeRgbaTexture(W, H, photo.data()), output = MakeRgbaTexture(W, H, nullptr);
  if (demo.Check(du_zadero_sticker_add_package_from_buffer(handle, package.data(),
                                                           static_cast<int>(package.size()), &packageId),
                 "du_zadero_sticker_add_package_from_buffer") &&
      demo.Check(du_zadero_sticker_process_texture(handle, input, W, H, 0, 0, false, &faces, nullptr,
                                                   output),
                 "du_zadero_sticker_process_texture")) {
    const std::vector<unsigned char> out = ReadTexture(output, W, H);
    demo.Write("sticker.png", out.data(), W, H, 4, W * 4, "2D sticker ring around the tracked face");
    size_t changed = 0;
    for (size_t i = 0; i < out.size(); ++i) changed += out[i] != photo[i];
    std::printf("sticker: %zu channel values changed\n", changed);
    if (changed == 0) ++demo.failures;
  }
  du_zadero_sticker_destroy(handle);
  glDeleteTextures(1, &input);
  glDeleteTextures(1, &output);
  return demo.failures == 0 ? 0 : 1;
}
