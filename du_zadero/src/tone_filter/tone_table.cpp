/*
 * Reads the colour tables and optional masks of a filter style from a model package, or one square
 * table from an image file, into byte and float vectors. ReadToneTables starts the read: the
 * package calls back ReadToneTablesFile, ParseToneTableFile splits the bytes by the colour space
 * in their header, and spaces 5 and 6 go back to the same package for pictures. Every picture
 * passes through DecodeToneImage, which copies it into a packed ToneImage. ToneTableServesBytes is
 * a separate check that the readers do not call, so a successful read alone does not show that the
 * table covers each byte value.
 */
#include "tone_filter/tone_table.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>
#include <memory>
#include <new>

#include "model_package.h"
#include "utils/log.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {
namespace tone {

namespace {

struct EntryRead {
  std::string* bytes;
  int files = 0;
};

bool ReadWholeToneFile(const char* name, std::istream& in, void* user) {
  auto* read = static_cast<EntryRead*>(user);
  if (read->files++ > 0) {
    DZ_LOGW("filter style entry lists more than one file, %s ignored", name);
    return true;
  }
  read->bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Builds the value from the highest byte down, so the host's byte order does not matter: bytes 00
// 01 00 00 give 256. The cast to uint8_t stops a char of 0x80 or more from being sign-extended
// over the upper bits. Callers check first that offset + 4 lies within bytes.
int32_t ReadLe32(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return static_cast<int32_t>(v);
}

float ReadLeFloat(const std::string& bytes, size_t offset) {
  const uint32_t bits = static_cast<uint32_t>(ReadLe32(bytes, offset));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint8_t ClampToneByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Colour-space-5 slices: N pictures, each giving N^2 entries column by column.
bool ReadToneSlices(ModelPackage& package, ToneTableData& data) {
  const int n = data.n;
  // Counts table entries, not pictures: it grows by n * n per slice, so after a failed slice it
  // tells how far the table is filled.
  data.sliceCount = 0;
  std::string bytes;
  ToneImage slice;
  for (int i = 0; i < n; ++i) {
    const std::string entry = "Lookuptable" + std::to_string(i);
    if (!ReadToneEntry(package, entry, bytes) ||
        !DecodeToneImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true,
                         slice) ||
        slice.width < n || slice.height < n) {
      DZ_LOGE("failed to read filter style model\n");
      return false;
    }
    // The row step follows the picture's own width, since a slice may be larger than n x n; only
    // its top left n x n pixels are used.
    const size_t stride = static_cast<size_t>(slice.width) * 3;
    // Pixel (x, y) of slice i lands at entry i * n * n + x * n + y; with n = 32, slice 1, x = 2, y
    // = 3 is entry 1091, byte 3273. The caller must have sized the table to n * n * n * 3 bytes,
    // as nothing is appended here.
    uint8_t* out = data.table.data() + static_cast<size_t>(data.sliceCount) * 3;
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y, out += 3)
        ToneBgrToYcrcb(slice.pixels.data() + static_cast<size_t>(y) * stride + x * 3, out);
    data.sliceCount += n * n;
  }
  return true;
}

// The picture must be exactly n wide because its first n * n * 3 bytes are copied as one block; a
// taller picture is cut after n rows.
bool ReadToneSquare(ModelPackage& package, ToneTableData& data) {
  std::string bytes;
  ToneImage image;
  const int n = data.n;
  if (!ReadToneEntry(package, "LookuptablePNG", bytes) ||
      !DecodeToneImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false,
                       image) ||
      image.width != n || image.height < n) {
    DZ_LOGE("failed to load filter style model\n");
    return false;
  }
  data.table.assign(image.pixels.begin(),
                    image.pixels.begin() + static_cast<size_t>(n) * n * 3);
  return true;
}

// One "Lookuptable" file: header, then the data of its colour space.
bool ParseToneTableFile(ModelPackage& package, const std::string& bytes, ToneTableData& data) {
  if (bytes.size() < 8) {
    DZ_LOGE("filter table header is %zu bytes", bytes.size());
    return false;
  }
  const int32_t n = ReadLe32(bytes, 0);
  data.colourSpace = ReadLe32(bytes, 4);
  const uint64_t rest = bytes.size() - 8;
  const int space = data.colourSpace;
  // An unknown space is no error here and its size is stored unchecked; the known ones need a
  // positive n before it is cast to size_t and multiplied below.
  const bool known = space == 0 || space == 1 || space == 2 || space == 3 || space == 5 ||
                     space == 6;
  if (known && n <= 0) {
    DZ_LOGE("filter table size %d is not positive", n);
    return false;
  }
  data.n = n;
  switch (space) {
    case kToneSpaceBgr:
    case kToneSpaceYcrcb: {
      // Computed in 64 bits, because a header can declare n up to 2147483647 and n * 3 would
      // overflow an int.
      const uint64_t need = static_cast<uint64_t>(n) * 3;
      if (need > rest) {
        DZ_LOGE("filter table of %d entries runs past its file", n);
        return false;
      }
      data.table.assign(bytes.begin() + 8, bytes.begin() + 8 + static_cast<ptrdiff_t>(need));
      return true;
    }
    case kToneSpaceHsvCurves:
    case kToneSpaceLabCurves: {
      // Twelve bytes per entry: one float for each of the three curves, interleaved. Curve 1 at
      // entry 2 is read from byte 8 + (2 * 3 + 1) * 4 = 36.
      if (static_cast<uint64_t>(n) * 12 > rest) {
        DZ_LOGE("filter curves of %d entries run past their file", n);
        return false;
      }
      for (auto& curve : data.curves) curve.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
          data.curves[c][i] = ReadLeFloat(bytes, 8 + (static_cast<size_t>(i) * 3 + c) * 4);
      return true;
    }
    case kToneSpace3d:
      // The limit comes before the allocation, which grows with the cube: n = 256 already takes
      // 50331648 bytes.
      if (n > kToneMax3dSide) {
        DZ_LOGE("filter table side %d above %d", n, kToneMax3dSide);
        return false;
      }
      data.table.assign(static_cast<size_t>(n) * n * n * 3, 0);
      return ReadToneSlices(package, data);
    case kToneSpaceSquare:
      return ReadToneSquare(package, data);
    default:
      return true;  // refused when first drawn
  }
}

bool ReadToneTablesFile(const char* name, std::istream& in, void* user) {
  (void)name;
  auto* read = static_cast<std::pair<ModelPackage*, ToneTableData*>*>(user);
  // A non-zero n also marks a file as taken, since a table of an unknown space leaves both table
  // and curves empty.
  if (read->second->hasTable() || read->second->n != 0) {
    DZ_LOGW("filter style lists more than one table file, %s ignored", name);
    return true;
  }
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return false;
  return ParseToneTableFile(*read->first, bytes, *read->second);
}

}  // namespace

bool ReadToneEntry(ModelPackage& package, const std::string& entry, std::string& bytes) {
  // Cleared first, so a missing entry does not leave the caller with bytes read earlier into the
  // same string.
  bytes.clear();
  EntryRead read{&bytes};
  return package.ReadCustomModelFiles(entry, &ReadWholeToneFile, &read) && read.files > 0;
}

bool DecodeToneImage(const uint8_t* data, uint64_t size, bool exchange, ToneImage& out) {
  out.clear();
  if (data == nullptr || size == 0) return false;
  auto buffer = std::make_shared<ar::GXMemoryBuffer>(const_cast<uint8_t*>(data), size, nullptr);
  ar::GXImagePtr image;
  if (!ar::DecodePackageImage(buffer, image, 3, kToneMaxImageSide)) return false;
  out.width = image->width;
  out.height = image->height;
  const size_t count = static_cast<size_t>(out.width) * out.height * 3;
  // A failed allocation becomes an ordinary false with an empty image.
  try {
    out.pixels.assign(image->data, image->data + count);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  if (exchange)
    for (size_t i = 0; i < count; i += 3) std::swap(out.pixels[i], out.pixels[i + 2]);
  return true;
}

bool DecodeSquareTable(const uint8_t* data, uint64_t size, int required_side,
                       std::vector<uint8_t>& table, int& side) {
  ToneImage image;
  if (!DecodeToneImage(data, size, false, image)) {
    DZ_LOGE("filter color table does not decode.");
    return false;
  }
  // A table of another side would be read with the wrong tiles.
  if (image.width != image.height || (required_side != 0 && image.width != required_side)) {
    DZ_LOGE("filter color table is non-square.");
    return false;
  }
  // Written only on success, so a refused picture leaves the caller's table and side as they were.
  side = image.width;
  table = std::move(image.pixels);
  return true;
}

void ToneBgrToYcrcb(const uint8_t* bgr, uint8_t* ycrcb) {
  const int b = bgr[0], g = bgr[1], r = bgr[2];
  // The weights sum to 16384, so the shift by 14 divides them out again, and 8192 rounds to
  // nearest.
  int y = (r * 4899 + g * 9617 + b * 1868 + 8192) >> 14;
  if (y > 255) y = 255;
  ycrcb[0] = static_cast<uint8_t>(y);
  // 2105344 is 128 * 16384 + 8192, the centre at 128 plus rounding. Pure red gives y = 76, Cr =
  // 256 and Cb = 85; without the clamp that Cr would wrap to 0.
  ycrcb[1] = ClampToneByte(((r - y) * 11682 + 2105344) >> 14);
  ycrcb[2] = ClampToneByte(((b - y) * 9241 + 2105344) >> 14);
}

void SplitToneMask(const ToneImage& mask, ToneImage& positive, ToneImage& negative) {
  positive.width = negative.width = mask.width;
  positive.height = negative.height = mask.height;
  positive.pixels.assign(mask.pixels.size(), 0);
  negative.pixels.assign(mask.pixels.size(), 0);
  for (size_t i = 0; i < mask.pixels.size(); ++i) {
    const int v = mask.pixels[i];
    // 128 is neutral and gives 0 in both halves. 255 stores 254 in positive, while 127 stores 2
    // and 1 stores 254 in negative.
    if (v >= 128) positive.pixels[i] = static_cast<uint8_t>(2 * v - 256);
    else negative.pixels[i] = static_cast<uint8_t>(256 - 2 * v);  // v = 0 stores 0
  }
}

bool ReadToneTables(ModelPackage& package, ToneTableData& data) {
  std::pair<ModelPackage*, ToneTableData*> read{&package, &data};
  if (!package.ReadCustomModelFiles("Lookuptable", &ReadToneTablesFile, &read) ||
      (data.n == 0 && !data.hasTable())) {
    DZ_LOGE("failed to read filter style model");
    return false;
  }
  // The remaining entries are optional: a missing, short or undecodable one does not change the
  // true result.
  std::string bytes;
  ToneImage image;
  if (ReadToneEntry(package, "Mask", bytes)) {
    if (DecodeToneImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true,
                        image))
      SplitToneMask(image, data.positiveMask, data.negativeMask);
    else
      DZ_LOGE("Error: Cannot decode %s \n", "mask.jpg");
  }
  if (ReadToneEntry(package, "AlphaLookuptable", bytes)) {
    if (bytes.size() >= 256) data.alphaTable.assign(bytes.begin(), bytes.begin() + 256);
    else DZ_LOGW("filter alpha table of %zu bytes ignored", bytes.size());
  }
  if (ReadToneEntry(package, "Alpha", bytes))
    DecodeToneImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true,
                    data.alphaImage);
  return true;
}

// Entry v of byte value v (spaces 0 and 1), the whole grid (space 5), whole
// tiles (space 6): a table short of that would be read past its end or with
// the wrong tiles. Curves and spaces no program draws are not judged here.
bool ToneTableServesBytes(const ToneTableData& d) {
  switch (d.colourSpace) {
    case kToneSpaceBgr:
    case kToneSpaceYcrcb:
      if (d.n < 256 || d.table.size() < 256 * 3) {
        DZ_LOGE("filter table of %d entries cannot map byte values", d.n);
        return false;
      }
      return true;
    case kToneSpaceHsvCurves:
    case kToneSpaceLabCurves:
      return d.n >= 1 && d.curves[0].size() == static_cast<size_t>(d.n);
    case kToneSpace3d:
      return d.n >= 1 && d.table.size() == static_cast<size_t>(d.n) * d.n * d.n * 3;
    case kToneSpaceSquare:
      // Side 512 gives t = 8: 8 x 8 tiles of 64 x 64 pixels, one tile per level, in 786432 bytes.
      if (SquareTableTiles(d.n) == 0 || d.table.size() != static_cast<size_t>(d.n) * d.n * 3) {
        DZ_LOGE("square filter table of side %d is not t x t tiles of t^2 levels", d.n);
        return false;
      }
      return true;
    default:
      return true;
  }
}

int SquareTableTiles(int side) {
  // Tries cubes upward: 64 returns 4, while 100 stops at 125 and returns 0.
  for (int t = 2; t * t * t <= side; ++t)
    if (t * t * t == side) return t;
  return 0;
}

}  // namespace tone
}  // namespace dovoradad
