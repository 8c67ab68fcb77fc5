// Checks every export applies to what a C caller hands in, before anything
// is read, switched on, allocated or given to GL. A C caller may store any
// int where the header names an enum, any size and any float: enums are read
// as integers and refused outside their set, sizes are computed in 64 bits
// against the frame limit, and values that are not finite are refused.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace dovoradad {

// The largest frame any export takes: sides of 1 to 100000 pixels, and all
// its planes within 2^31 - 1 bytes.
constexpr int kMaxFrameSide = 100000;
constexpr int64_t kMaxFrameBytes = std::numeric_limits<int32_t>::max();

// The integer a C caller stored in an enum-typed field or argument. Read as
// the enum, a value outside its enumerators is undefined; read as its bytes
// it is just an int to check.
template <typename Enum>
int EnumValue(const Enum& field) {
  static_assert(std::is_enum<Enum>::value && sizeof(Enum) == sizeof(int), "int-sized enum");
  int value = 0;
  std::memcpy(&value, &field, sizeof(value));
  return value;
}

// Stores an int into an enum-typed field of a caller's record as its bytes.
template <typename Enum>
void SetEnumValue(Enum& field, int value) {
  static_assert(std::is_enum<Enum>::value && sizeof(Enum) == sizeof(int), "int-sized enum");
  std::memcpy(&field, &value, sizeof(value));
}

inline bool InRange(int64_t value, int64_t low, int64_t high) {
  return value >= low && value <= high;
}

// gx_pixel_format: 0 grey to 7 RGB; 8 (one-channel float) only where an
// export names it.
inline bool IsPixelFormat(int format) { return InRange(format, 0, 7); }
inline bool IsYuv420Format(int format) { return InRange(format, 1, 3); }
// gx_rotate_type: quarter turns clockwise.
inline bool IsRotation(int rotation) { return InRange(rotation, 0, 3); }
inline bool IsFiniteValue(float value) { return std::isfinite(value); }
inline bool FrameSidesFit(int64_t width, int64_t height) {
  return InRange(width, 1, kMaxFrameSide) && InRange(height, 1, kMaxFrameSide);
}

// Bytes per pixel of the first plane of a format of 0 to 7.
inline int FormatPixelBytes(int format) {
  if (format == 4 || format == 6) return 4;
  if (format == 5 || format == 7) return 3;
  return 1;
}

// Bytes of a whole frame of the format whose first plane has the given row
// stride: 4:2:0 formats carry half as much chroma again.
inline int64_t FrameBytesOf(int format, int64_t stride, int64_t height) {
  const int64_t first = stride * height;
  return IsYuv420Format(format) ? first + (stride * ((height + 1) / 2)) : first;
}

// A one-plane image (a mask, a sticker's picture) whose rows, read at its
// stride, reach past the frame limit.
inline bool PlanePastFrameLimit(int64_t stride, int64_t height) {
  return stride * height > kMaxFrameBytes;
}

// 0 when data, format, sides and stride describe one frame within the limit
// (stride 0: rows packed), -1 otherwise. 4:2:0 frames need even sides.
inline int CheckFrame(const void* data, int format, int width, int height, int64_t stride) {
  if (data == nullptr || !IsPixelFormat(format) || !FrameSidesFit(width, height)) return -1;
  if (IsYuv420Format(format) && (width % 2 != 0 || height % 2 != 0)) return -1;
  const int64_t row = int64_t{width} * FormatPixelBytes(format);
  if (stride == 0) stride = row;
  if (stride < row || FrameBytesOf(format, stride, height) > kMaxFrameBytes) return -1;
  return 0;
}

// CheckFrame with a log line that names the entry and the frame it refuses.
int CheckFrameLogged(const char* entry, const void* data, int format, int width, int height,
                     int64_t stride);

// IsRotation and IsFiniteValue with a log line that names the entry and the
// value it refuses; ScaleTaken also refuses a scale of 0 or below.
bool RotationTaken(const char* entry, int rotation);
bool SettingTaken(const char* entry, float value);
bool ScaleTaken(const char* entry, float scale);

// The code (-1 unless the entry answers otherwise) with a log line that names
// the entry and the argument the caller left out.
int RefuseMissing(const char* entry, const char* what, int code = -1);

// A list handed in as a pointer and a count: none (a count of 0, with or
// without a list) or a list of a count above 0. Else false, with a log line
// naming the entry, the list and the count: a null list with a count would
// be read as the count's records, a negative count as none, so families
// taking the same records would disagree on what the caller meant.
bool ListTaken(const char* entry, const char* what, const void* list, int count);

// The code of an entry that refuses the list it was handed (-1 unless the
// entry answers otherwise), with the line ListTaken writes.
int RefuseList(const char* entry, const char* what, const void* list, int count, int code = -1);

// A width x height frame read back into a format of 0 to 7: the 4:2:0
// formats share one chroma sample between two columns and two rows, so they
// take even sides only.
inline bool ReadbackSidesFit(int format, int width, int height) {
  return !IsYuv420Format(format) || (width % 2 == 0 && height % 2 == 0);
}

// An output buffer with its format from gx_pixel_format (the buffer may be
// null unless required) that a width x height frame can be read back into
// (ReadbackSidesFit); false, with a log line naming the entry, otherwise.
// Checked before the frame is drawn, so a refused call leaves the caller's
// textures as they were.
bool OutputTaken(const char* entry, const void* buffer, int format, bool required, int width,
                 int height);

// A row stride given outright (entries that take no packed rows): false,
// with a log line naming the entry, for one below 1.
bool StrideGiven(const char* entry, int stride);

// The text of a fixed-size name field of a caller's record: up to its first
// NUL or the field's end, whichever comes first. A caller may fill every
// byte of the field; nothing past it is ever read.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The codes du_zadero_common.h declares. Layers below the C interface have
// codes of their own (a package source that cannot be read through, for
// one); an export hands back only declared ones.
inline bool IsDeclaredCode(int code) {
  switch (code) {
    case 0: case -1: case -2: case -3: case -4: case -5: case -6: case -7: case -8:
    case -26: case -31: case -32: case -33: case -39: case -40: case -41: case -42:
    case -100: case -1000:
      return true;
    default:
      return false;
  }
}

// A package that opened but could not be read as one (a directory, a device,
// a short file) is an invalid file: -8.
inline int DeclaredPackageCode(int code) { return IsDeclaredCode(code) ? code : -8; }

}  // namespace dovoradad
