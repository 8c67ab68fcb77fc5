// A generated 2D sticker on the demo photograph: a ring around the face
// tracked by the open face networks (the makeup demos' face), anchored at the
// mean of the face's 106 points and scaled by the width between contour
// points 0 and 32, drawn by the 2D sticker renderer over the photograph
// (sticker.png).
#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "app_context.h"
#include "demo.h"
#include "demo_face.h"
#include "demo_gl.h"
#include "effect/material/material_package.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "sticker2d/sticker2d_module.h"
#include "sticker2d/sticker2d_renderer.h"
#include "sticker_ring.h"

namespace {

using namespace dovoradad::ar::effect;

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  DemoFace face;
  if (!StartFaceDemo(argc, argv, demo, photo, W, H, face)) return 1;
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return 1;
  }
  du_zadero_human_action_t faces{};
  faces.p_face = &face.face;
  faces.face_count = 1;

  dovoradad::ar::GXZipWriter writer;
  const std::string json = "{}", ring = RingPng();
  writer.addFile("ring/ring.json", json.data(), json.size(), 0);
  writer.addFile("ring/halo/halo_000.png", ring.data(), ring.size(), 0);
  const std::shared_ptr<dovoradad::ar::GXMemoryBuffer> archive = writer.finishToBuffer();
  dovoradad::ZipManager zip;
  std::string name;
  if (!archive || !demo.Check(zip.LoadPackageFromBuffer(archive, name, 1, -1.0f), "LoadPackageFromBuffer"))
    return 1;
  GXPackageManager manager(nullptr, &zip, nullptr);
  manager.setWaitingMaterialLoaded(true);
  GXInside2DStickerModule sticker(&zip, &manager);
  sticker.setName("halo");
  sticker.setPackageName("ring");
  if (!demo.Check(sticker.parseBaseJson(Json::parse(RingPartDescription()), "3.0", true), "parseJson")) return 1;
  GXEventList events;
  sticker.updateInstances(&faces);
  GXPlayingParam play;
  sticker.setInstanceState(GX_STATE_PLAYING, &play, events, -1);
  sticker.update(0, W, H, &faces, events, 0, 0.0f);

  Sticker2DRenderer renderer;
  const GLuint frame = MakeRgbaTexture(W, H, photo.data());
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&sticker, face.face.face106.ID));
  GXRenderFrameContext frameContext;
  frameContext.inputTexture = frameContext.outputTexture = frame;  // NORMAL draws in place
  frameContext.width = W;
  frameContext.height = H;
  instance->update(frameContext);
  demo.Check(instance->render(frameContext), "GX2DInstance::render");
  const std::vector<unsigned char> out = ReadTexture(frame, W, H);
  demo.Write("sticker.png", out.data(), W, H, 4, W * 4, "2D sticker ring around the tracked face");
  size_t changed = 0;
  for (size_t i = 0; i < out.size(); ++i) changed += out[i] != photo[i];
  std::printf("sticker: %zu channel values changed\n", changed);
  if (changed == 0) ++demo.failures;
  instance.reset();
  glDeleteTextures(1, &frame);
  return demo.failures == 0 ? 0 : 1;
}
