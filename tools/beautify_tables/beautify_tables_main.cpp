// Writes the beautify lookup tables into a folder as <name>.png.
#include <cstdio>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "beautify_tables_generator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dz_beautify_tables <folder>\n");
    return 1;
  }
  for (const beautify_tables::Table& table : beautify_tables::AllTables()) {
    const std::string path = std::string(argv[1]) + "/" + table.name + ".png";
    // Each table is one row of 256 RGB pixels, so its pixels must hold at least 768 bytes; the
    // writer gets no length to check against. It returns 0 on failure, and the run then stops with
    // the earlier tables already written.
    if (!stbi_write_png(path.c_str(), 256, 1, 3, table.pixels.data(), 256 * 3)) {
      std::fprintf(stderr, "dz_beautify_tables: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
