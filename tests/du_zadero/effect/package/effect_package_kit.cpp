/*
 * Builds effect package fixtures as byte strings: PNG images, ETC2 blocks, named package members
 * and zip archives. Images go into Members lists, ZipOf packs those, and the With functions then
 * overwrite header fields in a finished zip so that it states sizes or flags its data doesn't
 * have. ToBuffer and TempFolder hand the bytes on in memory or on disk. Failures in encoding,
 * compressing, linking or making the temp folder are thrown as runtime_error.
 */
#include "effect_package_kit.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <zlib.h>

#include "package_writer.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace dz_test {

namespace {

// Callback for the PNG writer, which passes the output string back as context. It appends because
// the output may come in more than one call.
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<size_t>(size));
}

// Makes each folder above the last slash: "/tmp/a/b.txt" tries /tmp, then /tmp/a. The search
// starts at 1 to skip the root slash. The result of mkdir isn't checked, since the upper folders
// normally exist already.
void MakeFolders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0700);
}

}  // namespace

// Pixel (5, 3) is 5, 3, 6, 255, so a shifted or flipped image shows up in its values. The casts
// keep the low 8 bits, so the pattern repeats every 256 pixels.
std::vector<unsigned char> PatternPixels(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(y);
      p[2] = static_cast<unsigned char>(x ^ y);
      p[3] = 255;
    }
  }
  return pixels;
}

namespace {

// pixels must hold width * height * 4 bytes, since the writer goes by the dimensions and is never
// told the vector's length.
std::string Png(int width, int height, const std::vector<unsigned char>& pixels) {
  std::string png;
  if (!stbi_write_png_to_func(Append, &png, width, height, 4, pixels.data(), width * 4))
    throw std::runtime_error("png");
  return png;
}

}  // namespace

std::string PatternPng(int width, int height) {
  return Png(width, height, PatternPixels(width, height));
}

std::string RgbaPng(int width, int height, const std::vector<unsigned char>& pixels) {
  return Png(width, height, pixels);
}

std::string ColourPng(int width, int height, unsigned char r, unsigned char g, unsigned char b,
                      unsigned char a) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = a;
  }
  return Png(width, height, pixels);
}

// The length 8 is required: without it the string would end at the first zero byte.
std::string SolidEtc2RgbBlock() { return std::string("\x88\x88\x88\x00\x00\x00\x00\x00", 8); }

std::string SolidEtc2RgbaBlock() {
  return std::string("\xff\x00\x00\x00\x00\x00\x00\x00", 8) + SolidEtc2RgbBlock();
}

std::string SolidEtc2Image(int width, int height, bool rgba) {
  // Blocks cover 4x4 pixels and partial ones count in full: 5x4 needs 2 blocks, which is 16 bytes,
  // or 32 with rgba.
  const size_t blocks = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4);
  std::string image;
  for (size_t i = 0; i < blocks; ++i) image += rgba ? SolidEtc2RgbaBlock() : SolidEtc2RgbBlock();
  return image;
}

// Frame 0 of part "hat" in package "p" with ext "png" becomes "p/hat/hat_000.png". Numbers are
// padded to three digits and grow to four from frame 1000. ext comes without its dot.
Members StickerPartFrames(const std::string& package, const std::string& part,
                          const std::vector<std::string>& frames, const std::string& ext) {
  Members members;
  for (size_t i = 0; i < frames.size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof(number), "%03zu", i);
    members.push_back({package + "/" + part + "/" + part + "_" + number + "." + ext, frames[i]});
  }
  return members;
}

Members StickerTileSheet(const std::string& package, const std::string& part,
                         const std::string& png) {
  return {{package + "/" + part + ".png", png}};
}

namespace {

void PutWord(std::string* out, uint32_t word) {
  // Highest byte first, as PNG stores its integers: 258 is written as 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((word >> shift) & 0xFF));
}

void PutChunk(std::string* out, const char* type, const std::string& body) {
  PutWord(out, static_cast<uint32_t>(body.size()));
  // The checksum covers type and body but not the length, which in turn counts the body alone.
  const std::string tagged = std::string(type, 4) + body;
  *out += tagged;
  PutWord(out, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(tagged.data()), static_cast<uInt>(tagged.size()))));
}

}  // namespace

// Written with zlib directly: the PNG writer's own compressor is slow on
// large uniform images.
std::string SolidPng(int width, int height) {
  std::string rows;
  for (int y = 0; y < height; ++y) {
    rows.push_back('\0');  // no filter
    rows.append(static_cast<size_t>(width) * 4, static_cast<char>(128));
  }
  // packed_size goes in as the capacity, here zlib's worst case, and comes back as the length
  // really used, hence the resize below.
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 6) != Z_OK)
    throw std::runtime_error("zlib");
  packed.resize(packed_size);
  std::string header;
  PutWord(&header, static_cast<uint32_t>(width));
  PutWord(&header, static_cast<uint32_t>(height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  std::string png("\x89PNG\r\n\x1a\n", 8);
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", packed);
  PutChunk(&png, "IEND", "");
  return png;
}

std::shared_ptr<dovoradad::ar::GXMemoryBuffer> ToBuffer(const std::string& bytes) {
  auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(bytes.size());
  // Skipped for empty input so that memcpy never gets the data pointer of a zero-sized buffer.
  if (!bytes.empty()) std::memcpy(buffer->data, bytes.data(), bytes.size());
  return buffer;
}

std::string ZipOf(const Members& members, bool store) { return WriteZip(members, store); }

namespace {

// Writes size, lowest byte first, at the given offsets of each central directory header whose name
// equals member; an empty member matches every header. 300 becomes 2C 01 00 00. Local headers keep
// their values. Headers are found by signature alone, so member data must not contain those four
// bytes.
std::string WithCentralFields(std::string zip, uint32_t size, std::initializer_list<size_t> fields,
                              const std::string& member) {
  const char kCentral[] = "PK\x01\x02";
  for (size_t at = zip.find(kCentral, 0, 4); at != std::string::npos;
       at = zip.find(kCentral, at + 4, 4)) {
    // The name length is two bytes, low one first. Without the unsigned casts a byte from 128 up
    // could turn negative and spoil the sum.
    const size_t name_length = static_cast<unsigned char>(zip[at + 28]) |
                               static_cast<size_t>(static_cast<unsigned char>(zip[at + 29])) << 8;
    if (!member.empty() && zip.compare(at + 46, name_length, member) != 0) continue;
    for (size_t field : fields)
      for (int i = 0; i < 4; ++i) zip[at + field + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  return zip;
}

}  // namespace

std::string WithStatedSizes(std::string zip, uint32_t size) {
  // Offset 20 is the compressed size and 24 the uncompressed one.
  return WithCentralFields(std::move(zip), size, {20, 24}, "");
}

std::string WithStatedInflatedSize(std::string zip, uint32_t size, const std::string& member) {
  return WithCentralFields(std::move(zip), size, {24}, member);
}

// Sets only the flag; the data itself stays unencrypted. Both headers are changed so that they
// agree, whichever one a reader consults. Unlike above, an empty member doesn't stand for all
// entries here.
std::string WithEncryptedFlag(std::string zip, const std::string& member) {
  // Signature, general purpose flags, name length and name of the local and
  // the central headers.
  const struct {
    const char* signature;
    size_t flags, name_length, name;
  } kHeaders[] = {{"PK\x03\x04", 6, 26, 30}, {"PK\x01\x02", 8, 28, 46}};
  for (const auto& h : kHeaders)
    for (size_t at = zip.find(h.signature, 0, 4); at != std::string::npos;
         at = zip.find(h.signature, at + 4, 4)) {
      const size_t length = static_cast<unsigned char>(zip[at + h.name_length]) |
                            static_cast<size_t>(static_cast<unsigned char>(zip[at + h.name_length + 1])) << 8;
      // Bit 0 of the flags means encrypted, and it lies in the first byte because the field is
      // stored low byte first.
      if (zip.compare(at + h.name, length, member) == 0) zip[at + h.flags] |= 1;
    }
  return zip;
}

TempFolder::TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir ? dir : "/tmp") + "/dz_fx_XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs the writable buffer of pattern, which
  // afterwards holds the real path.
  if (!mkdtemp(&pattern[0])) throw std::runtime_error("temp folder");
  path_ = pattern;
}

// Contents must go before their folder, as a folder can be removed only when empty. Not following
// links keeps their targets outside the folder intact. A failed remove ends the walk.
TempFolder::~TempFolder() {
  // Depth first, links removed as links.
  nftw(path_.c_str(),
       [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

// Missing parent folders are made first, and an existing file is replaced. The stream closes on
// return, which flushes the bytes for the next reader.
void TempFolder::Write(const std::string& relative, const std::string& bytes) const {
  const std::string full = path_ + "/" + relative;
  MakeFolders(full);
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// target is stored as given and need not exist; a relative one is resolved from the link's own
// folder. A path that is already taken makes symlink fail and so throws.
void TempFolder::Link(const std::string& target, const std::string& relative) const {
  const std::string full = path_ + "/" + relative;
  MakeFolders(full);
  if (symlink(target.c_str(), full.c_str()) != 0) throw std::runtime_error("symlink");
}

}  // namespace dz_test
