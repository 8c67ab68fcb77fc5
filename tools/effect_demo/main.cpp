// The sticker engine with no package: one frame of the photograph through
// the engine writes it back unchanged to effect_passthrough.png.
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "app_context.h"
#include "demo.h"
#include "effect/sticker/sticker_manager.h"

int main() {
  Demo demo;
  demo.out_dir = DZ_DEMO_OUT_DIR;
  int width = 0, height = 0, channels = 0;
  // The final 4 forces RGBA output, while channels receives the file's own count; sizes below
  // therefore use 4, not channels.
  stbi_uc* photo =
      stbi_load(DZ_DEMO_DATA_DIR "/astronaut.png", &width, &height, &channels, 4);
  if (!photo) {
    std::fprintf(stderr, "cannot read the photograph\n");
    return 1;
  }
  const std::vector<unsigned char> input(photo, photo + static_cast<size_t>(width) * height * 4);
  stbi_image_free(photo);

  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return 1;
  }
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    // The default minifying filter needs mipmaps; with only level 0 uploaded, the texture would be
    // incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Texture 0 holds the photograph; texture 1 gets storage of the same size but undefined
    // contents until the engine draws into it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 i == 0 ? input.data() : nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, 0);

  std::vector<unsigned char> output(input.size());
  {
    // The inner scope destroys the manager before the textures are deleted and while the context
    // still exists.
    dovoradad::ar::effect::GXStickerManager manager;
    du_zadero_human_action_t none{};
    demo.Check(manager.processFrame(textures[0], width, height, 0, 0, false, &none, nullptr,
                                    textures[1], nullptr, nullptr),
               "processFrame");
    demo.Check(manager.readPixels(textures[1], width, height, output.data(), 6), "readPixels");
  }
  glDeleteTextures(2, textures);
  demo.Write("effect_passthrough.png", output.data(), width, height, 4, width * 4,
             "empty sticker engine frame");
  // The comparison is exact, alpha included: one channel value off by one makes the run exit with
  // 1, even if both calls passed their checks.
  const bool same = output == input;
  std::printf("output %s the photograph\n", same ? "equals" : "DIFFERS FROM");
  return demo.failures == 0 && same ? 0 : 1;
}
