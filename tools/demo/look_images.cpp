/*
 * Reads floats out of the sectioned face record and paints flat-coloured RGBA layers whose alpha
 * carries a shape. Sections are reached by walking the record from its start, and StandardFace
 * gathers three of them into face points, open-mouth points and eyeball centres. PaintLayer turns
 * any coverage function over face coordinates into a layer; SoftEllipse and InsideRing are
 * building blocks for such functions. LipsLayer joins the two halves, taking open-mouth points as
 * StandardFace returns them. Nothing is cached, so each section request reads the file again.
 */
#include "look_images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// One section of the standard face record: a 32-bit count, then that many
// floats (sections 0, 3, 5 and 7) or 16-bit indices (the others).
bool ReadSection(const std::string& bytes, size_t& at, size_t element, std::vector<float>* floats) {
  int32_t count = 0;
  if (bytes.size() - at < sizeof(count)) return false;
  std::memcpy(&count, bytes.data() + at, sizeof(count));
  at += sizeof(count);
  // The size is computed in 64 bits and compared with what is left, so a damaged count can't move
  // the offset past the end; the subtractions here rely on that. An empty section counts as a
  // failure too.
  const uint64_t size = static_cast<uint64_t>(count) * element;
  if (count <= 0 || size > bytes.size() - at) return false;
  if (floats) {
    floats->resize(static_cast<size_t>(count));
    std::memcpy(floats->data(), bytes.data() + at, static_cast<size_t>(size));
  }
  at += static_cast<size_t>(size);
  return true;
}

}  // namespace

// Pass only a float section (0, 3, 5 or 7). A file that can't be opened yields no bytes, so the
// first read fails and floats stays untouched.
bool StandardRecordSection(int section, std::vector<float>& floats) {
  // The library's standard face record as the source tree keeps it
  // (du_zadero/resources/2DFaceKeyPoints.bin): the face's 240 points, two
  // triangle lists, the open-mouth face's points, its triangles, the eyeball
  // mesh (its last two points the centres), its triangles and the face
  // stretch's texture coordinates.
  std::ifstream in(DZ_DEMO_FACE_RECORD, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 0;
  for (int k = 0; k <= section; ++k) {
    const bool isFloat = k == 0 || k == 3 || k == 5 || k == 7;
    if (!ReadSection(bytes, at, isFloat ? sizeof(float) : sizeof(uint16_t), k == section ? &floats : nullptr))
      return false;
  }
  return true;
}

bool StandardFace(std::vector<float>& points, std::vector<float>& openMouth,
                  std::vector<float>& eyeballCentres) {
  std::vector<float> eyeball;
  if (!StandardRecordSection(0, points) || !StandardRecordSection(3, openMouth) ||
      !StandardRecordSection(5, eyeball) || points.size() < 480 || openMouth.size() < 480 ||
      eyeball.size() < 80)
    return false;
  // Values are x, y pairs, so floats 76 to 79 are points 38 and 39.
  eyeballCentres.assign(eyeball.begin() + 76, eyeball.begin() + 80);
  return true;
}

LayerImage PaintLayer(int x0, int y0, int width, int height, int scale, const unsigned char rgb[3],
                      const std::function<double(double, double)>& coverage) {
  LayerImage image{width, height, x0, y0, scale, {}};
  image.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double sum = 0.0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          sum += coverage(x0 + (x + (sx + 0.5) / 4.0) * scale, y0 + (y + (sy + 0.5) / 4.0) * scale);
      unsigned char* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
      std::copy_n(rgb, 3, p);
      p[3] = static_cast<unsigned char>(std::lround(std::clamp(sum / 16.0, 0.0, 1.0) * 255.0));
    }
  return image;
}

double SoftEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  const double d = ((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry);
  // Squaring lets the fade reach zero without a visible rim; halfway out, d is 0.25 and the result
  // 0.5625.
  return d >= 1.0 ? 0.0 : (1.0 - d) * (1.0 - d);
}

bool InsideRing(const std::vector<float>& p, const std::vector<int>& ring, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const double xi = p[2 * ring[i]], yi = p[2 * ring[i] + 1];
    const double xj = p[2 * ring[j]], yj = p[2 * ring[j] + 1];
    // Even-odd rule: each edge crossed to the right of the point flips the answer. The first test
    // also skips level edges, which would divide by zero.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

LayerImage LipsLayer(const std::vector<float>& openMouth, const unsigned char rgb[3]) {
  std::vector<int> outer, inner;
  // One lip edge runs forwards and the other backwards, so the indices form a closed loop.
  for (int i = 176; i <= 192; ++i) outer.push_back(i);
  for (int i = 239; i >= 225; --i) outer.push_back(i);
  for (int i = 193; i <= 209; ++i) inner.push_back(i);
  for (int i = 224; i >= 210; --i) inner.push_back(i);
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  for (int i : outer) {
    left = std::min(left, double(openMouth[2 * i]));
    right = std::max(right, double(openMouth[2 * i]));
    top = std::min(top, double(openMouth[2 * i + 1]));
    bottom = std::max(bottom, double(openMouth[2 * i + 1]));
  }
  const int x0 = static_cast<int>(left) - 8, y0 = static_cast<int>(top) - 8;
  return PaintLayer(x0, y0, static_cast<int>(right - left) + 16, static_cast<int>(bottom - top) + 16, 1, rgb,
                    [&](double x, double y) {
                      return InsideRing(openMouth, outer, x, y) && !InsideRing(openMouth, inner, x, y) ? 1.0 : 0.0;
                    });
}
