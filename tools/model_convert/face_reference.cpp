/*
 * Runs the detector and the mesh network over one photograph and returns the best face with its
 * mesh. MeshOnPhoto drives the rest: the image is loaded, resized into a detector blob, run
 * through the engine and decoded into boxes, and the top box is cut out as the patch the mesh
 * network reads. The scale that DetectorInput reports must reach DecodeDetector unchanged, because
 * it leads from input pixels back to image pixels. An unreadable image, a missing photograph or an
 * empty detection list ends in a ConvertError.
 */
#include "face_reference.h"

#include <glob.h>

#include <algorithm>
#include <cmath>

// stb_image compiled into this unit only, with internal linkage.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace model_convert {

namespace {

// Bilinear sample of channel c at (x, y); false outside the image.
bool Sample(const RgbImage& im, double x, double y, int c, double* v) {
  if (x < 0 || y < 0 || x > im.width - 1 || y > im.height - 1) return false;
  // Held one short of the last column so that a right neighbour exists: in a row of 100 pixels x =
  // 99 gives x0 = 98, x1 = 99 and fx = 1. A side of one pixel gives x0 = x1 = 0.
  const int x0 = std::min(static_cast<int>(x), im.width - 2 < 0 ? 0 : im.width - 2);
  const int y0 = std::min(static_cast<int>(y), im.height - 2 < 0 ? 0 : im.height - 2);
  const int x1 = std::min(x0 + 1, im.width - 1), y1 = std::min(y0 + 1, im.height - 1);
  const double fx = x - x0, fy = y - y0;
  auto at = [&](int xx, int yy) { return static_cast<double>(im.rgb[(static_cast<size_t>(yy) * im.width + xx) * 3 + c]); };
  *v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
  return true;
}

}  // namespace

RgbImage LoadPng(const std::string& path) {
  int w = 0, h = 0, n = 0;
  stbi_uc* px = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (px == nullptr) throw ConvertError("cannot read image " + path);
  // The 3 passed to stbi_load forces three channels whatever the file holds, so the length is w x
  // h x 3 and not w x h x n. The pixels are copied before stb's buffer is freed.
  RgbImage im{w, h, std::vector<unsigned char>(px, px + static_cast<size_t>(w) * h * 3)};
  stbi_image_free(px);
  return im;
}

std::string DlibExamplePhoto(const std::string& file) {
  // The name is pasted into a glob pattern, so a slash or a wildcard in it could match files
  // outside the faces folder or more than one name.
  if (file.empty() || file.find_first_of("/*?[") != std::string::npos)
    throw ConvertError("bad photograph name");
  const std::string pattern = "/usr/share/doc/libdlib[0-9]*/examples/faces/" + file;
  glob_t found{};
  std::string path;
  // Several versions installed side by side: the last in name order.
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
    path = found.gl_pathv[found.gl_pathc - 1];
  }
  globfree(&found);
  if (path.empty()) {
    throw ConvertError("no " + pattern +
                       ": install libdlib-dev (its library package holds the photograph) "
                       "with scripts/setup-deps.sh");
  }
  return path;
}

std::vector<float> DetectorInput(const RgbImage& image, int long_side, int* input_w, int* input_h, double* scale,
                                 int planes) {
  *scale = static_cast<double>(long_side) / std::max(image.width, image.height);
  // A 300 x 200 image with a long side of 128 has scale 0.4267, so rw = 128 and rh = 85, and the
  // input becomes 128 x 96. Rows 85 to 95 stay zero, which is the value of mid-grey 127.5.
  const int rw = std::max(1, static_cast<int>(std::lround(image.width * *scale)));
  const int rh = std::max(1, static_cast<int>(std::lround(image.height * *scale)));
  *input_w = (rw + 15) / 16 * 16;
  *input_h = (rh + 15) / 16 * 16;
  std::vector<float> blob(static_cast<size_t>(planes) * *input_w * *input_h, 0.0f);
  static constexpr double kLuma[3] = {0.114, 0.587, 0.299};  // B, G, R
  for (int y = 0; y < rh; ++y) {
    for (int x = 0; x < rw; ++x) {
      double grey = 0.0;
      for (int c = 0; c < 3; ++c) {
        double v = 127.5;
        // Pixel centres are mapped, hence the two halves. When the image is enlarged, the border
        // centres fall outside it; Sample then leaves v at 127.5, which becomes 0. The index 2 - c
        // turns the stored R, G, B into B, G, R.
        Sample(image, (x + 0.5) / *scale - 0.5, (y + 0.5) / *scale - 0.5, 2 - c, &v);
        grey += kLuma[c] * v;
        if (planes == 3) blob[(static_cast<size_t>(c) * *input_h + y) * *input_w + x] = static_cast<float>((v - 127.5) / 127.5);
      }
      if (planes == 1) blob[static_cast<size_t>(y) * *input_w + x] = static_cast<float>((grey - 127.5) / 127.5);
    }
  }
  return blob;
}

std::vector<Detection> DecodeDetector(const std::map<std::string, std::vector<float>>& out, int input_w,
                                      int input_h, double scale, double threshold) {
  std::vector<Detection> found;
  for (const auto& [stride, anchors] : {std::pair<int, int>{8, 2}, {16, 6}}) {
    const std::string g = "_s" + std::to_string(stride);
    const std::vector<float>& score = out.at("score" + g);
    const std::vector<float>& delta = out.at("delta" + g);
    const int gw = input_w / stride, gh = input_h / stride, cells = gw * gh;
    for (int a = 0; a < anchors; ++a) {
      for (int y = 0; y < gh; ++y) {
        for (int x = 0; x < gw; ++x) {
          const double s = score.at(static_cast<size_t>(a) * cells + y * gw + x);
          if (s < threshold) continue;
          auto d = [&](int k) { return delta.at(static_cast<size_t>(4 * a + k) * cells + y * gw + x); };
          // With stride 8 and x = 3 the cell centre is 4 + 24 = 28; d(0) = 0.1 moves it by 12.8 to
          // 40.8, and d(2) = 0 keeps the anchor's width of 128. Overlapping boxes are not merged,
          // so one face can give several detections.
          const double cx = stride / 2.0 + stride * x + kAnchorSide * d(0);
          const double cy = stride / 2.0 + stride * y + kAnchorSide * d(1);
          const double w = kAnchorSide * std::exp(d(2)), h = kAnchorSide * std::exp(d(3));
          found.push_back({{(cx - w / 2) / scale, (cy - h / 2) / scale, (cx + w / 2) / scale, (cy + h / 2) / scale}, s});
        }
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const Detection& a, const Detection& b) { return a.score > b.score; });
  return found;
}

std::vector<float> AlignerPatch(const RgbImage& image, const std::array<double, 4>& box, std::array<double, 4>* map) {
  // Squared integer box, widened by a quarter of its side on every side.
  int l = static_cast<int>(box[0]), t = static_cast<int>(box[1]), r = static_cast<int>(box[2]), b = static_cast<int>(box[3]);
  const int w = r - l, h = b - t;
  if (w > h) {
    const int d = w - h;
    // The shorter side grows to the longer one, with the odd pixel going to the top or left. Box
    // (10, 20, 111, 100) has d = 21, so t = 9 and b = 110. The margin is 25.25, and truncation
    // towards zero gives x0 = -15 and x1 = 136, a step of 151 / 192.
    t -= d / 2 + d % 2;
    b += d / 2;
  } else if (h > w) {
    const int d = h - w;
    l -= d / 2 + d % 2;
    r += d / 2;
  }
  const float dx = static_cast<float>(r - l) * 0.25f, dy = static_cast<float>(b - t) * 0.25f;
  const int x0 = static_cast<int>(l - dx), x1 = static_cast<int>(r + dx);
  const int y0 = static_cast<int>(t - dy), y1 = static_cast<int>(b + dy);
  *map = {static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1 - x0) / kAlignSide,
          static_cast<double>(y1 - y0) / kAlignSide};
  std::vector<float> patch(static_cast<size_t>(3) * kAlignSide * kAlignSide);
  for (int y = 0; y < kAlignSide; ++y) {
    for (int x = 0; x < kAlignSide; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Patch pixels beyond the image keep this grey. Samples inside are rounded to whole 8-bit
        // levels before the division.
        double v = 127.0;
        if (Sample(image, (*map)[0] + x * (*map)[2], (*map)[1] + y * (*map)[3], 2 - c, &v)) {
          v = std::floor(v + 0.5);
        }
        patch[(static_cast<size_t>(c) * kAlignSide + y) * kAlignSide + x] = static_cast<float>(v / 255.0);
      }
    }
  }
  return patch;
}

ReferenceFace MeshOnPhoto(const OpenModels& models, const std::string& photo) {
  const RgbImage image = LoadPng(photo);
  int iw = 0, ih = 0;
  double scale = 0;
  const std::vector<float> blob = DetectorInput(image, kDetectorSide, &iw, &ih, &scale);
  const auto det = RunOnEngine(ConvertDetector(models), blob, 1, 3, ih, iw,
                               {"score_s8", "delta_s8", "score_s16", "delta_s16"});
  const std::vector<Detection> found = DecodeDetector(det, iw, ih, scale, 0.5);
  if (found.empty()) throw ConvertError("no face found on " + photo);
  ReferenceFace face;
  // DecodeDetector sorts by falling score, so the first entry is the strongest.
  face.box = found[0].box;
  face.box_score = found[0].score;
  std::array<double, 4> map{};
  const std::vector<float> patch = AlignerPatch(image, face.box, &map);
  const auto mesh = RunOnEngine(ConvertMesh(models), patch, 1, 3, kAlignSide, kAlignSide, {"mesh", "faceflag"});
  face.face_flag = mesh.at("faceflag").at(0);
  for (int i = 0; i < kMeshPoints; ++i) {
    const std::vector<float>& m = mesh.at("mesh");
    face.mesh.push_back({m[3 * i], m[3 * i + 1], m[3 * i + 2]});
  }
  return face;
}

}  // namespace model_convert
