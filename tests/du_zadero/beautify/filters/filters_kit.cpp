/*
 * Predicts on the CPU what a GL pass should draw: bytes become float images, are sampled and
 * rounded as an 8-bit target would, and go back to bytes for comparison. FromPixels and ToPixels
 * are the two ends of that path, and the shader transcriptions call Sample and Mix per pixel in
 * between. The rest supplies inputs: textures, decoded built-in images, scaled faces and the
 * left-right pairs of the standard layout. The functions share no variables, so their order is
 * free, but MakeLinearTexture needs a current GL context.
 */
#include "filters_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace filters_test {

// rgba must hold at least 4 * width * height bytes; a shorter vector is read past its end.
Image FromPixels(int width, int height, const Pixels& rgba) {
  Image image;
  image.width = width, image.height = height;
  image.texels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < image.texels.size(); ++i)
    for (int c = 0; c < 4; ++c) image.texels[i][c] = rgba[4 * i + c] / 255.0f;
  return image;
}

Pixels ToPixels(const Image& image) {
  Pixels out(image.texels.size() * 4);
  // Rounds to nearest: 0.5 gives 127.5 and is stored as 128, where a bare cast would store 127.
  for (size_t i = 0; i < image.texels.size(); ++i)
    for (int c = 0; c < 4; ++c)
      out[4 * i + c] = static_cast<uint8_t>(std::lround(Clamp01(image.texels[i][c]) * 255.0f));
  return out;
}

void Store(Image& image) {
  for (Rgba& t : image.texels)
    for (float& v : t) v = std::round(Clamp01(v) * 255.0f) / 255.0f;
}

Rgba Sample(const Image& image, float u, float v) {
  // Texel centres lie at half pixels: with width 4, u = 0.5 gives x = 1.5, an equal mix of texels
  // 1 and 2.
  const float x = u * image.width - 0.5f, y = v * image.height - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const float ax = x - fx, ay = y - fy;
  auto texel = [&](int tx, int ty) -> const Rgba& {
    // At u = 0, x is -0.5 and x0 is -1, so both taps fall on texel 0.
    tx = std::min(std::max(tx, 0), image.width - 1);
    ty = std::min(std::max(ty, 0), image.height - 1);
    return image.at(tx, ty);
  };
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  Rgba out{};
  for (int c = 0; c < 4; ++c) {
    const float top = Mix(texel(x0, y0)[c], texel(x0 + 1, y0)[c], ax);
    const float bottom = Mix(texel(x0, y0 + 1)[c], texel(x0 + 1, y0 + 1)[c], ax);
    out[c] = Mix(top, bottom, ay);
  }
  return out;
}

Rgba SampleLanczos3(const Image& image, float u, float v) {
  auto weight = [](double x) {
    x = std::fabs(x);
    // The formula below is 0 / 0 at the centre; its limit there is 1.
    if (x < 1e-4) return 1.0;
    if (x >= 3.0) return 0.0;
    const double a = M_PI * x;
    return 3.0 * std::sin(a) * std::sin(a / 3.0) / (a * a);
  };
  const double x = static_cast<double>(u) * image.width - 0.5;
  const double y = static_cast<double>(v) * image.height - 0.5;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  double sum[4] = {0, 0, 0, 0}, total = 0.0;
  // Offsets -2 to 3 around the floor reach every texel nearer than 3, beyond which the weight is
  // 0.
  for (int j = -2; j <= 3; ++j)
    for (int i = -2; i <= 3; ++i) {
      const double w = weight(x0 + i - x) * weight(y0 + j - y);
      const Rgba& t = image.at(std::min(std::max(x0 + i, 0), image.width - 1),
                               std::min(std::max(y0 + j, 0), image.height - 1));
      for (int c = 0; c < 4; ++c) sum[c] += w * t[c];
      total += w;
    }
  Rgba out{};
  // The weights do not sum exactly to 1, hence the division; the negative lobes can overshoot at
  // edges, hence the clamp.
  for (int c = 0; c < 4; ++c) out[c] = Clamp01(static_cast<float>(sum[c] / total));
  return out;
}

GLuint MakeLinearTexture(int width, int height, const Pixels& rgba) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // With no pixels the storage is allocated but its contents are undefined until something draws
  // into it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.empty() ? nullptr : rgba.data());
  // The default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

int MaxDifference(const Pixels& a, const Pixels& b, int width, int height, int channels) {
  // 256 is more than two bytes can differ by, so a size mismatch fails any tolerance.
  int worst = a.size() == b.size() ? 0 : 256;
  if (worst != 0) return worst;
  for (int i = 0; i < width * height; ++i)
    for (int c = 0; c < channels; ++c)
      worst = std::max(worst, std::abs(a[4 * i + c] - b[4 * i + c]));
  return worst;
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }
float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

}  // namespace filters_test

#include "utils/package/memory_buffer.h"

namespace filters_test {

Image BuiltinImage(const char* name) {
  std::shared_ptr<dovoradad::ar::GXMemoryBuffer> bytes;
  dovoradad::ar::GXImagePtr image;
  if (!dovoradad::ar::LoadBuiltinResource(name, bytes) ||
      !dovoradad::ar::DecodePackageImage(bytes, image) || !image)
    return {};
  return FromPixels(image->width, image->height,
                    Pixels(image->data, image->data + static_cast<size_t>(image->width) * image->height * 4));
}

}  // namespace filters_test

#include "face_geometry/standard_face.h"

namespace filters_test {

SyntheticFace::SyntheticFace(float cx, float cy, float scale, bool withExtras, float yaw) {
  std::vector<float> points;
  std::vector<uint16_t> first, second;
  dovoradad::getFaceKeypoints(points, first, second);
  // 240 points of two floats, so that place(239) stays in range; absent ones count as (0, 0).
  points.resize(480, 0.0f);
  auto place = [&](int k) {
    return gx_pointf_t{cx + (points[2 * k] - 375.0f) * scale, cy + (points[2 * k + 1] - 600.0f) * scale};
  };
  for (int k = 0; k < 106; ++k) face.face106.points_array[k] = place(k);
  face.face106.yaw = yaw;
  face.face106.ID = 1;
  if (withExtras) {
    for (int k = 106; k < 240; ++k) extras.push_back(place(k));
    // Taken after the last push_back, which could have moved the array. Copies of the record point
    // here too, so this object must outlive them.
    face.p_extra_face_points = extras.data();
    face.extra_face_points_count = static_cast<int>(extras.size());
  }
}

}  // namespace filters_test

namespace filters_test {

Rgba SquareLookup(const Image& table, const Rgba& c) {
  const float blue = c[2] * 63.0f;
  auto tile = [](float n) { return std::array<float, 2>{n - 8.0f * std::floor(n * 0.125f), std::floor(n * 0.125f)}; };
  // The 64 blue slices form an 8 x 8 grid: blue 0.5 gives 31.5, so slices 31 at (7, 3) and 32 at
  // (0, 4) are mixed half and half.
  const auto q1 = tile(std::floor(blue)), q2 = tile(std::ceil(blue));
  const float tx = 0.123f * c[0] + 0.000976563f, ty = 0.123f * c[1] + 0.000976563f;
  const Rgba a = Sample(table, q1[0] * 0.125f + tx, q1[1] * 0.125f + ty);
  const Rgba b = Sample(table, q2[0] * 0.125f + tx, q2[1] * 0.125f + ty);
  const float f = blue - std::floor(blue);
  return {Mix(a[0], b[0], f), Mix(a[1], b[1], f), Mix(a[2], b[2], f), 1.0f};
}

}  // namespace filters_test

namespace filters_test {

std::vector<int> StandardMirror(int first, int count) {
  std::vector<float> s;
  std::vector<uint16_t> a, b;
  dovoradad::getFaceKeypoints(s, a, b);
  std::vector<int> mirror(static_cast<size_t>(std::max(count, 0)), 0);
  // With no points asked for, or a layout too short, the result is all zeros.
  if (count <= 0 || s.size() < 2 * static_cast<size_t>(first + count)) return mirror;
  const auto x = [&](int k) { return static_cast<double>(s[2 * static_cast<size_t>(first + k)]); };
  const auto y = [&](int k) { return static_cast<double>(s[2 * static_cast<size_t>(first + k) + 1]); };
  double axis = 0;
  for (int k = 0; k < count; ++k) axis += x(k);
  axis /= count;
  for (int k = 0; k < count; ++k) {
    double best = 1e30;
    for (int j = 0; j < count; ++j) {
      const double d = std::hypot(x(j) - (2 * axis - x(k)), y(j) - y(k));
      // On a tie the lowest index stays. Two points may pick the same partner, so the result need
      // not be a permutation.
      if (d < best) best = d, mirror[static_cast<size_t>(k)] = j;
    }
  }
  return mirror;
}

}  // namespace filters_test
