/*
 * Builds zip and PNG bytes in memory and runs them, with textures and made-up face detections,
 * through sticker or effect handles. A handle is first made with a package, then passed to the
 * frame helpers, which fill the library's structs on the stack and return its code unchanged. The
 * log reader stands apart from the handles and keeps its own position in a file.
 */
#include "outside_kit.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"
#include "du_zadero_utils.h"

namespace dz_exports {

namespace {

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
// Low half first, so the result is little-endian as zip requires: 0x04034b50 becomes the bytes 50
// 4b 03 04.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}

}  // namespace

// Fills two buffers in one pass: out takes each local header with its data, while central collects
// the matching directory entries, appended once all members are written. Names and data are copied
// as given, and an empty list yields just the end record.
std::string StoredZip(const Members& members) {
  std::string out, central;
  for (const auto& member : members) {
    const std::string& name = member.first;
    const std::string& data = member.second;
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const uint32_t size = static_cast<uint32_t>(data.size());
    // Taken before the header is appended, since the directory must point at the header's first
    // byte. A first member with a 1-byte name and 4 bytes of data takes 30 + 1 + 4 bytes, so the
    // second one's offset is 35.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034b50);
    for (uint32_t v : {20u, 0u, 0u, 0u, 0u}) Put16(out, v);
    // Stored data is not compressed, so the compressed and uncompressed sizes are the same number.
    for (uint32_t v : {crc, size, size}) Put32(out, v);
    Put16(out, static_cast<uint32_t>(name.size()));
    Put16(out, 0);
    out += name + data;
    Put32(central, 0x02014b50);
    for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0u}) Put16(central, v);
    for (uint32_t v : {crc, size, size}) Put32(central, v);
    for (uint32_t v : {static_cast<uint32_t>(name.size()), 0u, 0u, 0u, 0u}) Put16(central, v);
    Put32(central, 0);
    Put32(central, offset);
    central += name;
  }
  // Must be read before central is appended, because the end record gives the position where the
  // directory begins.
  const uint32_t start = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  // Two disk numbers, then the entry count for this disk and in total. These are 16-bit fields, so
  // the list must stay within 65535 members.
  for (uint32_t v : {0u, 0u, static_cast<uint32_t>(members.size()),
                     static_cast<uint32_t>(members.size())})
    Put16(out, v);
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, start);
  Put16(out, 0);
  return out;
}

std::string ColourPng(int side, unsigned char r, unsigned char g, unsigned char b) {
  // PNG integers are big-endian, the reverse of Put32, hence a separate writer.
  auto word = [](std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xff));
  };
  auto chunk = [&](std::string& png, const char* type, const std::string& body) {
    word(png, static_cast<uint32_t>(body.size()));
    // The checksum covers the type and the body but not the length, so those two are joined before
    // it is computed.
    const std::string tagged = std::string(type, 4) + body;
    png += tagged;
    word(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(tagged.data()),
                                          static_cast<uInt>(tagged.size()))));
  };
  std::string rows;
  for (int y = 0; y < side; ++y) {
    // Each PNG row starts with a filter byte, 0 for unfiltered. With side 8 a row is 1 + 8 * 4 =
    // 33 bytes and the image 264.
    rows.push_back('\0');
    for (int x = 0; x < side; ++x) rows += {static_cast<char>(r), static_cast<char>(g),
                                            static_cast<char>(b), '\xff'};
  }
  // compressBound gives the worst-case size for the buffer; compress2 then overwrites size with
  // the length really used, and the resize drops the unused tail.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &size,
            reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 9);
  packed.resize(size);
  std::string header;
  word(header, static_cast<uint32_t>(side));
  word(header, static_cast<uint32_t>(side));
  // Bit depth 8 and colour type 6 (RGBA), then default compression, filter and no interlacing. The
  // explicit length 5 keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

const std::string& ScreenAndSoundPackage() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const std::string zip = StoredZip({
      {"pkg/pkg.json", R"({"version":"3.0",
        "parts":{"s":{"positionType":65536,"width":8,"height":8,"frameCount":1,"targetFPS":30,
          "fire_frame_events":[0],"position":{"positionX":[{"x":0,"y":0,"index":106}]}}},
        "soundParts":{"tune":{"name":"tune.mp3"}},
        "transitions":{
          "show":{"triggers":"C.1",
                  "targets":[{"targetPart":"s","targetState":"playing","loop":0},
                             {"targetPart":"tune","targetState":"playing","loop":0}]},
          "pause":{"triggers":"C.2",
                   "targets":[{"targetPart":"tune","targetState":"paused","lastingFrame":2}]},
          "hide":{"triggers":"C.4",
                  "targets":[{"targetPart":"s","targetState":"invisible"},
                             {"targetPart":"tune","targetState":"invisible"}]}}})"},
      {"pkg/s/s_000.png", ColourPng(8, 255, 0, 0)},
      {"pkg/tune.mp3", "TUNE"}});
  return zip;
}

du_zadero_face_t CentredFace(uint64_t actions) {
  du_zadero_face_t face{};
  face.face106.rect = {8, 8, 24, 24};
  face.face106.score = 1.0f;
  for (int k = 0; k < 106; ++k) {
    // Twelve points to a row, one pixel apart: k = 105 lands at (10 + 9, 10 + 8) = (19, 18).
    face.face106.points_array[k] = {10.0f + (k % 12), 10.0f + (k / 12)};
    face.face106.visibility_array[k] = 1.0f;
  }
  // Has to follow the loop, which put point 46 at (20, 13); this moves it to the centre of the
  // 32-pixel frame.
  face.face106.points_array[46] = {16.0f, 16.0f};
  face.face106.eye_dist = 8.0f;
  face.face_action = actions;
  return face;
}

int StickerFaceFrame(void* h, du_zadero_human_action_t* detection, unsigned int in,
                     unsigned int out) {
  return du_zadero_sticker_process_texture(h, in, kFaceSide, kFaceSide, 0, 0, false, detection,
                                           nullptr, out);
}

int EffectFaceFrame(void* h, du_zadero_human_action_t* detection, unsigned int in,
                    unsigned int out) {
  gx_effect_texture_t source{in, kFaceSide, kFaceSide, 0}, target{out, kFaceSide, kFaceSide, 0};
  gx_effect_render_in_param_t input{};
  input.p_human = detection;
  input.p_tex = &source;
  gx_effect_render_out_param_t output{};
  output.p_tex = &target;
  return du_zadero_effect_render(h, &input, &output);
}

// On success the caller owns the handle and must destroy it. The package id is dropped, so a test
// that needs it has to add the package itself.
void* StickerWithPackage(const std::string& zip) {
  void* h = nullptr;
  int id = 0;
  if (du_zadero_sticker_create(&h) != 0) return nullptr;
  if (du_zadero_sticker_add_package_from_buffer(h, zip.data(), static_cast<int>(zip.size()), &id) == 0)
    return h;
  du_zadero_sticker_destroy(h);
  return nullptr;
}

void* EffectWithPackage(const std::string& zip) {
  du_zadero_effect_handle_t h = nullptr;
  // The buffer only points at the bytes of zip, which must stay alive through the add call.
  const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
  int id = 0;
  if (du_zadero_effect_create_handle(0, &h) != 0) return nullptr;
  if (du_zadero_effect_add_package_from_buffer(h, &buffer, &id) == 0) return h;
  du_zadero_effect_destroy_handle(h);
  return nullptr;
}

int StickerFrame(void* h, int event, unsigned int in, unsigned int out) {
  // The sticker call gets a zeroed detection with no faces, whereas the effect helper for the same
  // frame leaves its detection pointer null.
  du_zadero_human_action_t detection{};
  du_zadero_input_params custom{};
  custom.custom_event = event;
  return du_zadero_sticker_process_texture(h, in, 16, 16, 0, 0, false, &detection, &custom, out);
}

int EffectFrame(void* h, int event, unsigned int in, unsigned int out) {
  return EffectFrameAt(h, event, 0.0, in, out);
}

int EffectTextures(void* h, unsigned int in, unsigned int out, int width, int height) {
  gx_effect_texture_t source{in, width, height, 0}, target{out, width, height, 0};
  gx_effect_render_in_param_t input{};
  input.p_tex = &source;
  gx_effect_render_out_param_t output{};
  output.p_tex = &target;
  return du_zadero_effect_render(h, &input, &output);
}

int EffectFrameAt(void* h, int event, double timeMs, unsigned int in, unsigned int out) {
  gx_effect_texture_t source{in, 16, 16, 0}, target{out, 16, 16, 0};
  gx_effect_custom_param_t custom{};
  custom.custom_event = event;
  gx_effect_render_in_param_t input{};
  input.p_tex = &source;
  input.p_custom_param = &custom;
  input.time_stamp_ms = timeMs;
  gx_effect_render_out_param_t output{};
  output.p_tex = &target;
  return du_zadero_effect_render(h, &input, &output);
}

// The process id in the path keeps test processes running side by side from sharing a file. The
// closing Fresh() skips text already there, so the first call by a test returns only later lines.
// A failed redirect is reported as a test failure, but construction goes on.
LogFile::LogFile(const char* name)
    : path_(testing::TempDir() + "dz_" + name + "_" + std::to_string(::getpid()) + ".log") {
  EXPECT_EQ(du_zadero_redirect_log_to_file(path_.c_str(), 1), 0);
  Fresh();
}

LogFile::~LogFile() {
  du_zadero_redirect_log_to_file(nullptr, 0);
  std::remove(path_.c_str());
}

// Rereads the whole file and returns what lies past seen_: with 100 bytes seen and 130 in the
// file, the last 30. A file that cannot be opened reads as empty, which gives an empty string and
// sets seen_ back to 0.
std::string LogFile::Fresh() {
  std::ifstream in(path_);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::string fresh = all.size() > seen_ ? all.substr(seen_) : "";
  seen_ = all.size();
  return fresh;
}

}  // namespace dz_exports
