/*
 * Compares the effect package's archive code with the bare libraries on two jobs: opening a zip of
 * 2001 small members and decoding 60 PNG images. Both sides of a pair use the same generated
 * input, built in memory on first use, kept in a function-local static and fetched before the
 * timed loop starts. The image pair differs in how the work is issued: ours requests all images
 * from the manager and then waits for each, while the peer decodes them one after another on the
 * calling thread.
 */
#include <zip.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "effect/package/zip_manager.h"
#include "effect/package/zip_parse.h"
#include "package_writer.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using dovoradad::ZipManager;
using dovoradad::ZipParse;
using Members = std::vector<std::pair<std::string, std::string>>;

// Copies the bytes, so the buffer does not depend on the string and may outlive a temporary one,
// as in the decode benchmark.
std::shared_ptr<dovoradad::ar::GXMemoryBuffer> ToBuffer(const std::string& bytes) {
  auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(bytes.size());
  std::memcpy(buffer->data, bytes.data(), bytes.size());
  return buffer;
}

const std::string& LargeArchive() {
  static const std::string zip = [] {
    Members members = {{"pkg/pkg.json", R"({"stickerType":"2D"})"}};
    // Each member holds 64 copies of one letter, cycling through the alphabet: member 25 is all z
    // and member 26 all a again.
    for (int i = 0; i < 2000; ++i)
      members.push_back({"pkg/frames/frame_" + std::to_string(i) + ".png", std::string(64, 'a' + i % 26)});
    return dz_test::WriteZip(members);
  }();
  return zip;
}

void OpenArchiveOurs(benchmark::State& state) {
  const auto buffer = ToBuffer(LargeArchive());
  for (auto _ : state) {
    // A new parser per iteration puts its construction and destruction inside the time, as the
    // peer does with its archive handle.
    ZipParse parser;
    if (parser.LoadZipBuffer(buffer, -1.0f, true) != 0) state.SkipWithError("load");
    benchmark::DoNotOptimize(parser.GetFileList().data());
  }
}

void OpenArchivePeer(benchmark::State& state) {
  const std::string& zip = LargeArchive();
  for (auto _ : state) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes, which belong to the static string. Once the open
    // succeeds the archive owns the source, so zip_discard releases both.
    zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) state.SkipWithError("open");
    benchmark::DoNotOptimize(zip_get_num_entries(archive, 0));
    zip_discard(archive);
    zip_error_fini(&error);
  }
}

void Append(void* context, void* data, int size) {
  // Appending gives the whole PNG whether the writer delivers it in one piece or in several.
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// 60 camera-like frames: gradients with noise, so the files are real work.
const std::vector<std::string>& Frames() {
  static const std::vector<std::string> frames = [] {
    std::vector<std::string> out;
    // The fixed seed makes the noise, and with it the files, the same in every run.
    std::mt19937 rng(5);
    std::vector<unsigned char> pixels(512 * 512 * 4);
    for (int f = 0; f < 60; ++f) {
      for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
          unsigned char* p = &pixels[(static_cast<size_t>(y) * 512 + x) * 4];
          // The cast wraps modulo 256: x = 511 in frame 59 gives 255 + 59 = 314, stored as 58.
          p[0] = static_cast<unsigned char>(x / 2 + f);
          p[1] = static_cast<unsigned char>(y / 2);
          p[2] = static_cast<unsigned char>((x + y) / 4 + (rng() & 7));
          p[3] = 255;
        }
      std::string png;
      stbi_write_png_to_func(Append, &png, 512, 512, 4, pixels.data(), 512 * 4);
      out.push_back(png);
    }
    return out;
  }();
  return frames;
}

void DecodeFramesOurs(benchmark::State& state) {
  Members members = {{"seq/seq.json", R"({"stickerType":"2D"})"}};
  std::vector<std::string> paths;
  for (size_t i = 0; i < Frames().size(); ++i) {
    paths.push_back("seq/f_" + std::to_string(i) + ".png");
    members.push_back({paths.back(), Frames()[i]});
  }
  ZipManager manager;
  std::string name;
  if (manager.LoadPackageFromBuffer(ToBuffer(dz_test::WriteZip(members, true)), name, 1, -1.0f) != 0)
    state.SkipWithError("load");
  for (auto _ : state) {
    // All requests go out before the first wait, so the manager has the full list while the caller
    // blocks on the first image.
    for (const std::string& path : paths) manager.RequestImage(path, false);
    for (const std::string& path : paths) {
      dovoradad::ar::GXImagePtr image;
      if (!manager.WaitForImage(path, image, 10000, -1.0f)) state.SkipWithError("decode");
    }
    // Each image requested above is released once per iteration, outside the measured time.
    state.PauseTiming();
    for (const std::string& path : paths) manager.ReleaseImage(path, true);
    state.ResumeTiming();
  }
}

void DecodeFramesPeer(benchmark::State& state) {
  const std::vector<std::string>& frames = Frames();
  for (auto _ : state) {
    for (const std::string& png : frames) {
      int w = 0, h = 0, c = 0;
      // The last argument forces four channels per pixel; c only receives the count stored in the
      // file.
      unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                    static_cast<int>(png.size()), &w, &h, &c, 4);
      if (!pixels) state.SkipWithError("decode");
      benchmark::DoNotOptimize(pixels);
      stbi_image_free(pixels);
    }
  }
}

}  // namespace

DZ_BENCH_PAIR("open_archive_2000_entries", OpenArchiveOurs, OpenArchivePeer);
DZ_BENCH_PAIR("decode_60_png_512x512", DecodeFramesOurs, DecodeFramesPeer);
