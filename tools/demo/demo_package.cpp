/*
 * Builds zip archives and PNG pictures as byte strings, without touching the disk. SepiaStyle
 * chains the rest: SepiaTable's pixels become a PNG through PngBytes, and ZipPackage stores it
 * beside the JSON that names it.
 */
#include "demo_package.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <stb/stb_image_write.h>

std::string ZipPackage(const std::vector<std::pair<std::string, std::string>>& members) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive is written into a memory source kept past zip_close, then
  // read back from it.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = target ? zip_open_from_source(target, ZIP_TRUNCATE, &error) : nullptr;
  std::string out;
  if (archive) {
    // Closing or discarding the archive gives up its reference to the source; this extra one keeps
    // the written bytes readable.
    zip_source_keep(target);
    bool added = true;
    for (const auto& [name, bytes] : members) {
      // The 0 means libzip neither copies nor frees the bytes. It reads them in zip_close, so
      // `members` must stay unchanged until then.
      zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      if (!data || zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
        // Once added, the source belongs to the archive; only after a failure is it freed here.
        zip_source_free(data);
        added = false;
        break;
      }
    }
    if (!added) {
      zip_discard(archive);
    } else if (zip_close(archive) == 0 && zip_source_open(target) == 0) {
      zip_source_seek(target, 0, SEEK_END);
      const zip_int64_t size = zip_source_tell(target);
      zip_source_seek(target, 0, SEEK_SET);
      if (size > 0) {
        out.resize(static_cast<size_t>(size));
        // A short read empties the string, so a caller gets the whole archive or nothing.
        if (zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size)) != size) out.clear();
      }
      zip_source_close(target);
    }
  }
  // Releases the kept reference, or the original one when the archive could not be opened.
  if (target) zip_source_free(target);
  zip_error_fini(&error);
  if (out.empty()) std::fprintf(stderr, "cannot write a zip package\n");
  return out;
}

std::string PngBytes(int width, int height, int channels, const unsigned char* pixels) {
  std::string png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // The writer may deliver the picture in several pieces, hence the append.
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
      },
      &png, width, height, channels, pixels, width * channels);
  return png;
}

std::vector<unsigned char> SepiaTable() {
  std::vector<unsigned char> table(static_cast<size_t>(kSepiaSide) * kSepiaSide * 3);
  for (int y = 0; y < kSepiaSide; ++y)
    for (int x = 0; x < kSepiaSide; ++x) {
      // For x = 70, y = 130 the tile is 2 * 8 + 1 = 17, with red level 6 and green level 2. That
      // is about (24.3, 8.1, 68.8), and the sepia red comes out as 29.
      const int tile = (y / kSepiaLevels) * kSepiaTiles + x / kSepiaLevels;
      const double step = 255.0 / (kSepiaLevels - 1);
      const double r = (x % kSepiaLevels) * step, g = (y % kSepiaLevels) * step, b = tile * step;
      unsigned char* out = &table[(static_cast<size_t>(y) * kSepiaSide + x) * 3];
      // The red weights add up to 1.351, so white would give about 344; the cap keeps the cast
      // within a byte.
      out[0] = static_cast<unsigned char>(std::min(255.0, std::round(0.393 * r + 0.769 * g + 0.189 * b)));
      out[1] = static_cast<unsigned char>(std::min(255.0, std::round(0.349 * r + 0.686 * g + 0.168 * b)));
      out[2] = static_cast<unsigned char>(std::min(255.0, std::round(0.272 * r + 0.534 * g + 0.131 * b)));
    }
  return table;
}

std::string SepiaStyle() {
  const std::vector<unsigned char> table = SepiaTable();
  // The name here must match the picture's member name inside the style folder below.
  const std::string json = "{\"filterParts\":{\"a\":{\"colorTable\":\"t.png\"}}}";
  return ZipPackage({{"style/style.json", json},
                     {"style/t.png", PngBytes(kSepiaSide, kSepiaSide, 3, table.data())}});
}
