// The demo's shared bookkeeping: where results go and how many steps failed.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "demo_arguments.h"
#include "photo_orientation.h"
#include "picture_file.h"

inline bool MakeOutputFolder(const std::string& path);

struct Demo {
  // The pictures the demo writes, by file name. Open removes those of an
  // earlier run: a demo that stops before it gets to one (no face found, a
  // failed create, a call that failed before the picture's result began)
  // leaves no file that would pass for this run's result.
  explicit Demo(std::vector<std::string> names = {}) : pictures(std::move(names)) {}

  std::vector<std::string> pictures;
  std::string out_dir;
  int failures = 0;
  // The first call that failed since the calls of the current result began
  // (Begin), or empty. A picture is not written over a failed call: the
  // buffer the call should have filled would pass for its result (the
  // beautify demo wrote its untouched output buffer and exited with 1).
  std::string failed_call;

  // The calls of a result that needs none of the calls before it begin
  // here: a failure before it stops no picture of this one.
  void Begin() { failed_call.clear(); }

  // Makes the output folder (any folder above it too) and removes the
  // demo's pictures from an earlier run there; false after a message.
  bool Open() {
    if (!MakeOutputFolder(out_dir)) return false;
    for (const std::string& name : pictures) std::remove((out_dir + "/" + name).c_str());
    return true;
  }

  // Writes an RGBA (4) or grey (1) picture with rows `stride` bytes apart,
  // unless a call of its result failed. A picture not written this time is
  // removed, since one of an earlier run under its name would pass for this
  // run's result.
  void Write(const std::string& name, const unsigned char* pixels, int width, int height,
             int channels, int stride, const char* what) {
    const std::string path = out_dir + "/" + name;
    if (!pictures.empty() && std::find(pictures.begin(), pictures.end(), name) == pictures.end()) {
      // Open would leave an earlier run's copy of it in place.
      std::fprintf(stderr, "%s is not among the demo's pictures\n", name.c_str());
      ++failures;
      return;
    }
    std::string why;
    if (failed_call.empty() && demo_photo::WritePng(path, pixels, width, height, channels, stride, why)) {
      std::printf("wrote %s (%dx%d, %s)\n", path.c_str(), width, height, what);
      return;
    }
    std::remove(path.c_str());
    if (!failed_call.empty()) {
      std::fprintf(stderr, "%s not written: %s failed\n", path.c_str(), failed_call.c_str());
      return;
    }
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), why.c_str());
    ++failures;
  }

  bool Check(int result, const char* call) {
    if (result == 0) return true;
    std::fprintf(stderr, "%s failed with %d\n", call, result);
    Fail(call);
    return false;
  }

  // Counts a failed step of the current result, told already: its picture
  // is then not written.
  void Fail(const std::string& step) {
    ++failures;
    if (failed_call.empty()) failed_call = step;
  }
};

// Makes the output folder and any folder above it that is missing (as
// mkdir -p); false after a message. Made one level only, a folder under a
// missing one failed every write later with no word of why.
inline bool MakeOutputFolder(const std::string& path) {
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "cannot make the output folder %s: %s\n", part.c_str(), std::strerror(errno));
      return false;
    }
    if (at == std::string::npos) break;
  }
  struct stat made {};
  if (::stat(path.c_str(), &made) != 0 || !S_ISDIR(made.st_mode)) {
    std::fprintf(stderr, "the output folder %s is not a folder\n", path.c_str());
    return false;
  }
  return true;
}

// Reads an RGBA picture, turned as its Exif orientation says it is shown;
// false after a message.
inline bool LoadPhoto(const std::string& path, std::vector<unsigned char>& rgba, int& width,
                      int& height) {
  std::vector<unsigned char> bytes;
  std::string why;
  if (!demo_photo::ReadPictureFile(path, bytes, why)) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  int channels = 0;
  unsigned char* decoded = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                                 &height, &channels, 4);
  if (decoded == nullptr) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), stbi_failure_reason());
    return false;
  }
  rgba.assign(decoded, decoded + static_cast<size_t>(width) * height * 4);
  stbi_image_free(decoded);
  const int orientation = demo_photo::ExifOrientation(bytes.data(), bytes.size());
  if (orientation != 1) {
    demo_photo::TurnUpright(rgba, width, height, orientation);
    std::printf("%s is stored turned: shown upright as its Exif orientation %d says (%dx%d)\n", path.c_str(),
                orientation, width, height);
  }
  return true;
}

// Why the converted models are missing (their ERROR.txt), or which of the
// `packages` the folder does not hold (a mistyped models folder made each
// demo fail later with a bare error code), or empty.
inline std::string ModelsProblem(const std::string& models, std::initializer_list<const char*> packages) {
  std::ifstream in(models + "/ERROR.txt", std::ios::binary);
  if (in) return std::string(std::istreambuf_iterator<char>(in), {});
  for (const char* package : packages) {
    const std::string path = models + "/" + package;
    struct stat held {};
    if (::stat(path.c_str(), &held) != 0 || !S_ISREG(held.st_mode))
      return "no " + std::string(package) + " in the models folder " + models +
             ": the build converts the networks into its real_models folder (run scripts/setup-deps.sh, then "
             "build dz_real_models)\n";
  }
  return std::string();
}

// The enlarged view of a face: a square of the picture `side` pixels wide,
// shown four times enlarged so its points can be told apart, but at most
// kCloseUpSide pixels a side. Enlarged four times, a face filling a
// 48-megapixel photograph made a view 36584 pixels a side (5.4 GB, 28 times
// the photograph) that the PNG encoder then refused.
constexpr int kCloseUpSide = 4096;
struct CloseUp {
  double scale;      // view pixels per picture pixel
  int side;          // of the view
  std::string what;  // how the view shows the face
};
inline CloseUp FaceCloseUp(double side) {
  CloseUp view{std::min(4.0, kCloseUpSide / std::max(side, 1.0)), 0, "the face enlarged four times"};
  view.side = view.scale < 4.0 ? kCloseUpSide : static_cast<int>(side * 4.0);
  if (view.scale < 4.0) {
    char what[96];
    std::snprintf(what, sizeof what, "the face at %.2f times its size, the view at most %d pixels a side",
                  view.scale, kCloseUpSide);
    view.what = what;
  }
  return view;
}

// The view of the picture region from (x0, y0), `scale` view pixels per
// picture pixel, `w` x `h` RGBA (each view pixel the picture pixel under its
// centre). Where the region runs off the picture (a face near an edge or a
// corner, or filling the frame) the view is kOffPicture: the edge pixels
// repeated there passed for picture.
constexpr unsigned char kOffPicture[4] = {128, 128, 128, 255};
inline std::vector<unsigned char> PictureView(const std::vector<unsigned char>& rgba, int pw, int ph, double x0,
                                              double y0, double scale, int w, int h) {
  std::vector<unsigned char> view(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const double sy = std::floor(y0 + (y + 0.5) / scale);
    for (int x = 0; x < w; ++x) {
      const double sx = std::floor(x0 + (x + 0.5) / scale);
      const bool inside = sx >= 0 && sy >= 0 && sx < pw && sy < ph;
      const unsigned char* from =
          inside ? &rgba[(static_cast<size_t>(sy) * pw + static_cast<size_t>(sx)) * 4] : kOffPicture;
      std::copy_n(from, 4, &view[(static_cast<size_t>(y) * w + x) * 4]);
    }
  }
  return view;
}

// The arguments of the demos on a picture and the converted models.
constexpr const char* kPhotoDemoPlaces = "[output folder] [picture] [models folder]";

// The start of the demos on the photograph and the converted models:
// arguments [output folder] [photograph] [models folder] (defaults: the
// build's demo_out, the bundled photograph, `default_models`); the output
// folder made, the photograph read and the models folder holding
// `packages`. False after a message.
inline bool StartPhotoDemo(int argc, char** argv, const std::string& default_models, Demo& demo,
                           std::vector<unsigned char>& rgba, int& width, int& height, std::string& models,
                           std::initializer_list<const char*> packages = {}) {
  if (!demo_photo::ArgumentsFit(argc, argv, 3, kPhotoDemoPlaces)) return false;
  demo.out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  const std::string input = argc > 2 ? argv[2] : std::string(DZ_DEMO_DATA_DIR) + "/astronaut.png";
  models = argc > 3 ? argv[3] : default_models;
  if (!demo.Open() || !LoadPhoto(input, rgba, width, height)) return false;
  const std::string problem = ModelsProblem(models, packages);
  if (!problem.empty()) std::fprintf(stderr, "%s", problem.c_str());
  return problem.empty();
}

// How the demos name their picture in messages: its path, or the bundled
// photograph.
inline std::string PictureName(int argc, char** argv) {
  return argc > 2 ? std::string(argv[2]) : std::string("the bundled photograph");
}

// The GPU part: an application-owned EGL context, the picture's NV21 frame
// drawn into RGBA textures at every rotation and mirrored, and an RGBA
// texture converted back to NV21 on the GPU.
void RunGpuDemo(Demo& demo, const std::vector<unsigned char>& rgba,
                const std::vector<unsigned char>& nv21, int width, int height);
