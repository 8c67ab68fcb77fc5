/*
 * Builds colour tables, pictures and whole style files in memory, so tests need only one
 * photograph from disk. Table builders produce raw R, G, B or B, G, R bytes; Png and LookupFile
 * wrap these as file contents, and StylePackage or ZipStyle bundles the files into one byte
 * string. The Style functions chain these steps for one table layout each. Tables come as identity
 * or sepia, so a test can expect either an unchanged picture or a known tint. The sole state kept
 * between calls is the photograph, loaded on first use.
 */
#include "tone_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "model/gx_model.pb.h"
#include "package_writer.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace tone_kit {

namespace {

// The cast drops the fraction, so 93.7 gives 93. Callers wanting the nearest byte pass the value
// through lround first; Sepia does not, and so truncates. Clamping comes before the cast because
// converting an out-of-range double to a byte is undefined.
uint8_t ClampByte(double v) { return static_cast<uint8_t>(std::min(std::max(v, 0.0), 255.0)); }

// Write callback for stb: context is the std::string being built. It appends rather than assigns,
// so the result is right however many pieces the writer delivers.
void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                              static_cast<size_t>(size));
}

// The colour (R, G, B) whose Y, Cr, Cb are the given bytes (kernel
// coefficients, clamped).
void RgbOfYcrcb(double y, double cr, double cb, uint8_t rgb[3]) {
  // Many grid colours lie outside the RGB cube, so clamping matters: Y, Cr, Cb (255, 0, 0) gives R
  // 75, G 390 clamped to 255, and B 28.
  rgb[0] = ClampByte(std::lround(y + (cr - 128) * 22987.0 / 16384.0));
  rgb[1] = ClampByte(std::lround(y - (cr - 128) * 11698.0 / 16384.0 - (cb - 128) * 5636.0 / 16384.0));
  rgb[2] = ClampByte(std::lround(y + (cb - 128) * 29049.0 / 16384.0));
}

}  // namespace

std::string AsString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void Sepia(const uint8_t rgb[3], uint8_t out[3]) {
  // The inputs are copied before anything is written, so out may be the same array as rgb. Grey
  // 100 becomes (135, 120, 93); for grey 200 the red sum is 270.2 and clamps to 255.
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  out[0] = ClampByte(0.393 * r + 0.769 * g + 0.189 * b);
  out[1] = ClampByte(0.349 * r + 0.686 * g + 0.168 * b);
  out[2] = ClampByte(0.272 * r + 0.534 * g + 0.131 * b);
}

const std::vector<uint8_t>& Photo256() {
  // The lambda runs once and later calls return the same vector. If it throws, the static stays
  // uninitialised and the next call tries again.
  static const std::vector<uint8_t> photo = [] {
    int w = 0, h = 0, c = 0;
    const std::string path = std::string(DZ_TEST_DATA_DIR) + "/astronaut.png";
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &c, 3);
    // The crop takes columns 128 to 383 and rows 0 to 255, hence the minimum of 384 x 256. The
    // final argument of stbi_load forces three channels, whatever the file holds.
    if (pixels == nullptr || w < 384 || h < 256) throw std::runtime_error("no test photograph");
    std::vector<uint8_t> out(256 * 256 * 3);
    // The face region: skin, hair and the suit's saturated colours.
    for (int y = 0; y < 256; ++y)
      std::memcpy(&out[y * 256 * 3], pixels + (static_cast<size_t>(y) * w + 128) * 3, 256 * 3);
    stbi_image_free(pixels);
    return out;
  }();
  return photo;
}

std::vector<uint8_t> ToBgr(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out(rgb);
  // Swapping the outer bytes is its own inverse, so this also turns B, G, R back into R, G, B. The
  // size must be a multiple of 3, or the last swap would run past the end.
  for (size_t i = 0; i < out.size(); i += 3) std::swap(out[i], out[i + 2]);
  return out;
}

std::vector<uint8_t> ToRgba(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out(rgb.size() / 3 * 4);
  for (size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
    out[j] = rgb[i];
    out[j + 1] = rgb[i + 1];
    out[j + 2] = rgb[i + 2];
    out[j + 3] = 255;
  }
  return out;
}

std::string Png(int width, int height, const std::vector<uint8_t>& rgb) {
  std::string png;
  stbi_write_png_to_func(AppendBytes, &png, width, height, 3, rgb.data(), width * 3);
  return png;
}

std::vector<uint8_t> SquareTable(int side, bool sepia) {
  // Finds the smallest t, from 2 up, with t^3 >= side. Side 8 gives 2 x 2 tiles of 4 levels, side
  // 64 gives 4 x 4 tiles of 16, and side 512 gives 8 x 8 tiles of 64.
  int tiles = 2;
  while (tiles * tiles * tiles < side) ++tiles;
  const int levels = tiles * tiles;
  std::vector<uint8_t> table(static_cast<size_t>(side) * side * 3);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Red grows along x within a tile, green along y, and blue from tile to tile in reading
      // order. With side 8, x = 5, y = 2 falls in tile 1 and holds (85, 170, 85).
      const int tile = (y / levels) * tiles + x / levels;
      uint8_t rgb[3] = {ClampByte(std::lround((x % levels) * 255.0 / (levels - 1))),
                        ClampByte(std::lround((y % levels) * 255.0 / (levels - 1))),
                        ClampByte(std::lround(tile * 255.0 / (levels - 1)))};
      uint8_t* out = &table[(static_cast<size_t>(y) * side + x) * 3];
      if (sepia) Sepia(rgb, out);
      else std::memcpy(out, rgb, 3);
    }
  return table;
}

std::vector<uint8_t> Table1d(int space, bool sepia) {
  std::vector<uint8_t> table(256 * 3);
  for (int v = 0; v < 256; ++v) {
    uint8_t* e = &table[v * 3];
    // The identity entry, which stands as it is unless sepia is asked for.
    e[0] = e[1] = e[2] = static_cast<uint8_t>(v);
    if (!sepia) continue;
    if (space == 0) {
      const uint8_t grey[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v),
                               static_cast<uint8_t>(v)};
      uint8_t rgb[3];
      Sepia(grey, rgb);
      e[0] = rgb[2];  // B, G, R
      e[1] = rgb[1];
      e[2] = rgb[0];
    } else {
      // The tint differs per channel, so mixed-up channels show. Level 200 becomes (190, 212,
      // 186); at 250 the second value, 262, clamps to 255, and at 5 the third, -9, clamps to 0.
      e[0] = ClampByte(v * 0.9 + 10);
      e[1] = ClampByte(v + 12);
      e[2] = ClampByte(v - 14);
    }
  }
  return table;
}

std::vector<std::string> Slices(int n, bool sepia) {
  std::vector<std::string> files;
  for (int k = 0; k < n; ++k) {
    std::vector<uint8_t> rgb(static_cast<size_t>(n) * n * 3);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Spreads n levels over 0..255 with both ends included, so n must be at least 2. For n =
        // 17 the step is 15.9375.
        const double step = 255.0 / (n - 1);
        uint8_t colour[3];
        RgbOfYcrcb(k * step, x * step, y * step, colour);
        uint8_t* out = &rgb[(static_cast<size_t>(y) * n + x) * 3];
        if (sepia) Sepia(colour, out);
        else std::memcpy(out, colour, 3);
      }
    files.push_back(Png(n, n, rgb));
  }
  return files;
}

std::string LookupFile(int32_t n, int32_t space, const std::string& data) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 4; ++i) {
    // Both header numbers are written low byte first whatever the host's byte order: 256 becomes
    // 00 01 00 00. The unsigned cast keeps the shifts well defined for negative values too.
    bytes[i] = static_cast<char>((static_cast<uint32_t>(n) >> (8 * i)) & 0xff);
    bytes[4 + i] = static_cast<char>((static_cast<uint32_t>(space) >> (8 * i)) & 0xff);
  }
  return bytes + data;
}

std::string StylePackage(const std::vector<StyleEntry>& entries, int major, int minor,
                         const std::string& name, bool container) {
  std::vector<gx_model::ModelFile> files;
  std::vector<dz_test::TarMember> members;
  int index = 0;
  for (const StyleEntry& entry : entries) {
    std::vector<std::string> names;
    for (const std::string& file : entry.files) {
      // The index runs on across entries instead of restarting, so two entries with the same name
      // still get distinct member paths.
      names.push_back("custom/" + entry.name + "_" + std::to_string(index++));
      members.push_back({names.back(), file});
    }
    files.push_back(dz_test::MakeEntry(entry.name, gx_model::Custom, names));
  }
  gx_model::ModelMeta meta = dz_test::MakeMeta(name, files);
  meta.mutable_version()->set_major(major);
  meta.mutable_version()->set_minor(minor);
  meta.mutable_version()->set_patch(0);
  if (!container) return dz_test::WritePackage(meta, members);
  // Each insert goes to the front, so the later one ends up first: GXEF.pad, then meta.conf.bin,
  // then the custom files. Swapping the two lines would lose the leading GXEF name.
  members.insert(members.begin(), {"meta.conf.bin", meta.SerializePartialAsString()});
  members.insert(members.begin(), {"GXEF.pad", "x"});
  return dz_test::WriteTar(members);
}

std::string Style1d(int space, bool sepia, const std::string& maskPng, bool container) {
  const std::vector<uint8_t> table = Table1d(space, sepia);
  std::vector<StyleEntry> entries = {
      {"Lookuptable", {LookupFile(256, space, AsString(table))}}};
  // An empty mask string means no Mask entry at all, not an entry with an empty file.
  if (!maskPng.empty()) entries.push_back({"Mask", {maskPng}});
  return StylePackage(entries, 1, 0, "style_test", container);
}

std::string Style3d(int n, bool sepia, const std::string& maskPng) {
  // The table file is a bare 8-byte header giving n and colour space 5; the colours follow in
  // entries Lookuptable0 to Lookuptable(n-1), one PNG each.
  std::vector<StyleEntry> entries = {{"Lookuptable", {LookupFile(n, 5)}}};
  const std::vector<std::string> slices = Slices(n, sepia);
  for (int k = 0; k < n; ++k) entries.push_back({"Lookuptable" + std::to_string(k), {slices[k]}});
  if (!maskPng.empty()) entries.push_back({"Mask", {maskPng}});
  return StylePackage(entries);
}

std::string StyleSquare(int side, bool sepia) {
  return StylePackage({{"Lookuptable", {LookupFile(side, 6)}},
                       {"LookuptablePNG", {Png(side, side, SquareTable(side, sepia))}}});
}

std::string ZipStyle(const std::string& filterPartsJson,
                     const std::vector<std::pair<std::string, std::string>>& members,
                     bool store) {
  // The description is pasted in unescaped, so the argument must itself be a valid JSON value.
  std::vector<std::pair<std::string, std::string>> all = {
      {"style/style.json", "{\"filterParts\":" + filterPartsJson + "}"}};
  for (const auto& m : members) all.push_back({"style/" + m.first, m.second});
  return dz_test::WriteZip(all, store);
}

std::string MaskPng(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // The divisor is at least 1, so a picture one pixel wide or high gets 0 here instead of
      // dividing by zero. The third channel is a checkerboard of 16-pixel squares, which gives the
      // mask sharp edges beside the smooth ramps.
      p[0] = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
      p[2] = static_cast<uint8_t>(((x / 16 + y / 16) % 2) ? 200 : 40);
    }
  return Png(width, height, rgb);
}

}  // namespace tone_kit
