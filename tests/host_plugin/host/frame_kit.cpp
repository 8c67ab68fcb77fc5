/*
 * Makes I420 input frames, writes the sepia as a zipped lookup table, and works out on the CPU
 * what a frame should become under it. Inputs and expected output share the same luma and chroma
 * helpers, and the table and the expected output share Sepia, so a difference found by
 * MaxDifference comes from the rendered path or from rounding. Failures come back as an empty
 * frame or an empty name, which callers must check before use.
 */
#include "frame_kit.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "yuv_oracle.h"

namespace host_test {
namespace {

// The PNG writer may deliver its output in several pieces, so each is appended to the string
// behind context.
void AppendPng(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Rounds and limits before the cast, as a double outside the byte's range must not be converted:
// 127.6 gives 128, -3 gives 0.
uint8_t Clamp8(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::round(v)))); }

}  // namespace

namespace {

// width x height pixels of an RGB (3) or RGBA (4 channels) picture from
// (x0, y0) as I420; pixels past the picture's last row or column repeat it.
I420Frame ToI420(const unsigned char* pixels, int channels, int w, int h, int x0, int y0, int width,
                 int height) {
  I420Frame frame;
  frame.width = width;
  frame.height = height;
  // Width and height must be even here: a 4 x 4 frame takes 16 + 4 + 4 = 24 bytes, with one U and
  // one V byte for each 2x2 block.
  const size_t area = static_cast<size_t>(width) * height;
  frame.bytes.resize(area * 3 / 2);
  uint8_t* u = frame.bytes.data() + area;
  uint8_t* v = u + area / 4;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      // Only the far edges are limited, so x0 and y0 must not be negative.
      const int sy = std::min(y0 + r, h - 1), sx = std::min(x0 + c, w - 1);
      const unsigned char* p = pixels + (static_cast<size_t>(sy) * w + sx) * channels;
      // Limited range, as the library writes I420.
      frame.bytes[static_cast<size_t>(r) * width + c] = LumaOf(p);
      // Takes the block's top-left pixel rather than an average, the same choice ExpectedSepia
      // makes.
      if (r % 2 == 0 && c % 2 == 0) {
        const size_t k = static_cast<size_t>(r / 2) * (width / 2) + c / 2;
        u[k] = UOf(p);
        v[k] = VOf(p);
      }
    }
  return frame;
}

}  // namespace

I420Frame PhotoFrame(int x0, int y0, int width, int height) {
  int w = 0, h = 0, channels = 0;
  // The last argument forces three bytes per pixel whatever the file holds; channels receives the
  // file's own count and is not used.
  unsigned char* rgb = stbi_load(DZ_TEST_DATA_DIR "/astronaut.png", &w, &h, &channels, 3);
  I420Frame frame;
  // The whole rectangle must lie inside the photograph; otherwise the frame stays empty, and
  // ToI420's edge repeat is not reached from here.
  if (rgb != nullptr && x0 + width <= w && y0 + height <= h) frame = ToI420(rgb, 3, w, h, x0, y0, width, height);
  stbi_image_free(rgb);
  return frame;
}

I420Frame PictureFrame(const std::vector<unsigned char>& rgba, int width, int height) {
  if (width < 1 || height < 1 || rgba.size() != static_cast<size_t>(width) * height * 4) return {};
  // Rounds odd sizes up to even: 5 becomes 6 and 4 stays 4, and ToI420 fills the added column or
  // row.
  return ToI420(rgba.data(), 4, width, height, 0, 0, (width + 1) & ~1, (height + 1) & ~1);
}

I420Frame FlatFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  I420Frame frame;
  frame.width = width;
  frame.height = height;
  const size_t area = static_cast<size_t>(width) * height;
  frame.bytes.assign(area, y);
  // resize fills only the bytes it adds, so each plane keeps its value: for 4 x 4 the size grows
  // from 16 to 20 to 24.
  frame.bytes.resize(area + area / 4, u);
  frame.bytes.resize(area + area / 2, v);
  return frame;
}

void Sepia(const uint8_t rgb[3], uint8_t out[3]) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  // Bright colours pass the range and are cut off: white sums to about 344 for red and becomes
  // 255, while its blue comes to 239.
  out[0] = Clamp8(std::min(255.0, 0.393 * r + 0.769 * g + 0.189 * b));
  out[1] = Clamp8(std::min(255.0, 0.349 * r + 0.686 * g + 0.168 * b));
  out[2] = Clamp8(std::min(255.0, 0.272 * r + 0.534 * g + 0.131 * b));
}

std::string WriteSepiaStyle() {
  constexpr int side = 512, tiles = 8, levels = 64;
  std::vector<uint8_t> table(static_cast<size_t>(side) * side * 3);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Red runs across a tile, green down it, and blue picks the tile. Pixel (130, 70) lies in
      // tile 1 * 8 + 2 = 10 at red level 2 and green level 6, so its input colour is (8, 24, 40).
      const int tile = (y / levels) * tiles + x / levels;
      const uint8_t in[3] = {Clamp8((x % levels) * 255.0 / (levels - 1)),
                             Clamp8((y % levels) * 255.0 / (levels - 1)),
                             Clamp8(tile * 255.0 / (levels - 1))};
      Sepia(in, &table[(static_cast<size_t>(y) * side + x) * 3]);
    }
  std::string png;
  stbi_write_png_to_func(AppendPng, &png, side, side, 3, table.data(), side * 3);
  const std::string json = "{\"filterParts\":{\"a\":{\"colorTable\":\"t.png\"}}}";

  // The temporary folder the environment names, as the other test kits
  // take it; a file that could not be written whole is not left there.
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder != nullptr ? folder : "/tmp") + "/host_plugin_sepia_XXXXXX.zip";
  // Creates the file and writes the chosen name back into the string; 4 is the length of the
  // ".zip" suffix to keep.
  const int fd = mkstemps(&name[0], 4);
  if (fd < 0) return std::string();
  close(fd);
  int error = 0;
  zip_t* archive = zip_open(name.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive != nullptr) {
    // The 0 leaves the buffer with this function. libzip reads it only in zip_close, so json and
    // png must live until then.
    zip_source_t* description = zip_source_buffer(archive, json.data(), json.size(), 0);
    zip_source_t* picture = zip_source_buffer(archive, png.data(), png.size(), 0);
    zip_file_add(archive, "style/style.json", description, ZIP_FL_OVERWRITE);
    zip_file_add(archive, "style/t.png", picture, ZIP_FL_OVERWRITE);
    if (zip_close(archive) == 0) return name;
    // A failed zip_close leaves the archive open, so it is discarded before the file is removed.
    zip_discard(archive);
  }
  std::remove(name.c_str());
  return std::string();
}

I420Frame ExpectedSepia(const I420Frame& in) {
  I420Frame out = in;
  const int w = in.width, h = in.height;
  const size_t area = static_cast<size_t>(w) * h;
  const uint8_t* y = in.bytes.data();
  const uint8_t* u = y + area;
  const uint8_t* v = u + area / 4;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const size_t k = static_cast<size_t>(r / 2) * (w / 2) + c / 2;
      uint8_t rgb[3], toned[3];
      // Four neighbouring pixels share one chroma pair but keep their own luma, so each is
      // converted and toned separately.
      YuvToRgb(y[static_cast<size_t>(r) * w + c], u[k], v[k], rgb);
      Sepia(rgb, toned);
      out.bytes[static_cast<size_t>(r) * w + c] = LumaOf(toned);
      // Chroma comes from the top-left pixel of each 2x2 block.
      if (r % 2 == 0 && c % 2 == 0) {
        out.bytes[area + k] = UOf(toned);
        out.bytes[area + area / 4 + k] = VOf(toned);
      }
    }
  return out;
}

int MaxDifference(const I420Frame& a, const I420Frame& b, int tolerance, int* over) {
  int most = 0;
  *over = 0;
  if (a.bytes.size() != b.bytes.size()) {
    *over = -1;
    // One more than two bytes can differ by, so frames of unequal size cannot pass for a close
    // match.
    return 256;
  }
  for (size_t i = 0; i < a.bytes.size(); ++i) {
    const int d = std::abs(int(a.bytes[i]) - int(b.bytes[i]));
    most = std::max(most, d);
    // A difference equal to the tolerance still passes: with 3, a byte off by 3 is accepted and
    // one off by 4 is counted.
    if (d > tolerance) ++*over;
  }
  return most;
}

}  // namespace host_test
