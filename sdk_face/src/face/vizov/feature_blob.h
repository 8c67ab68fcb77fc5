// Feature blobs: a 12-byte header (flags, reserved, len) followed by
// (len - 12) / 4 four-byte values, plain floats or packed codes 0..511 held
// as floats. Blobs are one new[] block of len bytes. These helpers are shared
// by the feature C entries and the feature database.
#pragma once

#include <cstdint>
#include <cstring>

#include "cv_common_face_analysis.h"

namespace vizov {
namespace feature {

constexpr uint32_t kPackedBit = 0x80000000u;
constexpr uint32_t kKindMask = 0xfffffu;
constexpr int kHeaderBytes = 12;
constexpr int kCodeCount = 512;
// A packed value that is not a code 0..511.
constexpr int kBadCode = static_cast<int>(0x81900004u);

// The header, read without alignment assumptions.
inline cv_feature_header_t Header(const void* blob) {
  cv_feature_header_t h;
  std::memcpy(&h, blob, sizeof h);
  return h;
}
inline bool IsPacked(const cv_feature_header_t& h) { return (h.flags & kPackedBit) != 0; }
// A length that the header may state: at least the header and a whole number
// of values.
inline bool ValidLength(int64_t len) { return len >= kHeaderBytes && (len - kHeaderBytes) % 4 == 0; }
inline int ValueCount(const cv_feature_header_t& h) { return (h.len - kHeaderBytes) / 4; }
inline float* Values(cv_feature_header_t* blob) {
  return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(blob) + kHeaderBytes);
}
inline const float* Values(const cv_feature_header_t* blob) {
  return reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(blob) +
                                        kHeaderBytes);
}

// The permutation P of 0..511 and its inverse Q.
int UnpackIndex(int code);  // P[code]
int PackCode(int level);    // Q[level]
// Level of a value: (int)(v * 256 + 256) in single precision, clamped to 0..511
// (NaN reads as level 0).
int PackLevel(float v);
// The value of a code: (P[c] - 256 + 0.5) / 256.
float UnpackValue(int code);
// A code held in a value, or -1 when the value is not finite or outside 0..511.
int CodeOf(float v);
// The 512 x 512 product table (int)((P[i] - 255.5) (P[j] - 255.5)), built on
// first use.
const int32_t* ProductTable();

// A new zeroed blob of `values` values with len set; null on allocation
// failure or a size past the int32 range.
cv_feature_header_t* NewBlob(int64_t values);
// A new plain copy of a blob: packed values unpacked, flags cut to the kind.
// Null with *code set to -1 (no values or a bad length) or kBadCode.
cv_feature_header_t* UnpackedCopy(const cv_feature_header_t* blob, int* code);
// A new byte copy of a blob of a valid length; null otherwise.
cv_feature_header_t* Copy(const cv_feature_header_t* blob);

// In place on a plain blob: L2 normalisation; -4 when the norm is not
// positive (or not finite), else 0.
int Normalize(cv_feature_header_t* blob);
// In place on a plain blob: sets the packed bit and replaces each value by
// its code.
void Compress(cv_feature_header_t* blob);

}  // namespace feature

namespace recognition {
class DistanceBase {
 public:
  virtual ~DistanceBase();
};
}  // namespace recognition

// Dot product of two value arrays of equal byte sizes (the cosine similarity
// of unit vectors).
class CosineDistance : public recognition::DistanceBase {
 public:
  ~CosineDistance() override;
  // False (score untouched) when the sizes differ or are not whole floats.
  bool Compare(const float* representation0, size_t Representation0Size,
               const float* representation1, size_t Representation1Size, float* score) const;
};

}  // namespace vizov
