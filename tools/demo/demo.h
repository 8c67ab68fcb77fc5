// The demo's shared bookkeeping: where results go and how many steps failed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

struct Demo {
  std::string out_dir;
  int failures = 0;

  // Writes an RGBA (4) or grey (1) picture with rows `stride` bytes apart.
  void Write(const std::string& name, const unsigned char* pixels, int width, int height,
             int channels, int stride, const char* what) {
    const std::string path = out_dir + "/" + name;
    if (!stbi_write_png(path.c_str(), width, height, channels, pixels, stride)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      ++failures;
      return;
    }
    std::printf("wrote %s (%dx%d, %s)\n", path.c_str(), width, height, what);
  }

  bool Check(int result, const char* call) {
    if (result == 0) return true;
    std::fprintf(stderr, "%s failed with %d\n", call, result);
    ++failures;
    return false;
  }
};

// Reads an RGBA picture; false after a message.
inline bool LoadPhoto(const std::string& path, std::vector<unsigned char>& rgba, int& width,
                      int& height) {
  int channels = 0;
  unsigned char* decoded = stbi_load(path.c_str(), &width, &height, &channels, 4);
  if (decoded == nullptr) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), stbi_failure_reason());
    return false;
  }
  rgba.assign(decoded, decoded + static_cast<size_t>(width) * height * 4);
  stbi_image_free(decoded);
  return true;
}

// The GPU part: an application-owned EGL context, the picture's NV21 frame
// drawn into RGBA textures at every rotation and mirrored, and an RGBA
// texture converted back to NV21 on the GPU.
void RunGpuDemo(Demo& demo, const std::vector<unsigned char>& rgba,
                const std::vector<unsigned char>& nv21, int width, int height);
