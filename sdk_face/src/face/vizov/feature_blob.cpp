/*
 * Converts feature values between plain floats and shuffled codes, and builds, copies and
 * normalises the blobs that hold them. Packing goes from value to level to code through the
 * inverse permutation; unpacking goes back through the permutation to the middle of the level. One
 * static permutation serves both ways and the product table, so all three agree on what a code
 * means. Normalize has to come before Compress, as it works on plain values.
 */
#include "feature_blob.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "dz/saturate.h"

namespace vizov {
namespace feature {

namespace {

// P[i] = (173 i + 89) mod 512: 173 is odd, so this is a permutation.
struct Permutation {
  int p[kCodeCount];
  int q[kCodeCount];
  Permutation() {
    for (int i = 0; i < kCodeCount; ++i) {
      // i = 0 gives p[0] = 89 and q[89] = 0.
      p[i] = (173 * i + 89) % kCodeCount;
      q[p[i]] = i;
    }
  }
};

// A local static, because ProductTable already needs it during static initialisation, when the
// order across source files is not fixed.
const Permutation& Perm() {
  static const Permutation perm;
  return perm;
}

std::unique_ptr<int32_t[]> MakeProductTable() {
  const Permutation& perm = Perm();
  std::unique_ptr<int32_t[]> table(new int32_t[kCodeCount * kCodeCount]);
  for (int i = 0; i < kCodeCount; ++i) {
    const float a = static_cast<float>(perm.p[i]) - 255.5f;
    for (int j = 0; j < kCodeCount; ++j) {
      const float b = static_cast<float>(perm.p[j]) - 255.5f;
      // The cast cuts towards zero: i = j = 0 gives (-166.5)^2 = 27722.25, stored as 27722. An
      // entry is about 65536 times the product of the two values that UnpackValue gives.
      table[i * kCodeCount + j] = static_cast<int32_t>(a * b);  // |a b| < 65536
    }
  }
  return table;
}

// Built while the library loads, so that no caller pays for it.
const int32_t* const kLoadTimeTable = ProductTable();

}  // namespace

int UnpackIndex(int code) { return Perm().p[code]; }
int PackCode(int level) { return Perm().q[level]; }

int PackLevel(float v) {
  // 0 becomes level 256, -1 level 0, and 1 level 512, which is clamped to 511.
  const int q = dz::saturate_f32_to_i32(v * 256.f + 256.f);
  return q < 0 ? 0 : (q > kCodeCount - 1 ? kCodeCount - 1 : q);
}

float UnpackValue(int code) {
  // The half step lands mid-level, so 0, packed as level 256, comes back as 0.5 / 256, about
  // 0.002.
  return (static_cast<float>(UnpackIndex(code)) - 256.f + 0.5f) / 256.f;
}

int CodeOf(float v) {
  // Written so that NaN fails too; the cast below then sees only values it can hold.
  if (!(v >= 0.f && v < static_cast<float>(kCodeCount))) return -1;
  return static_cast<int>(v);
}

const int32_t* ProductTable() {
  static const std::unique_ptr<int32_t[]> table = MakeProductTable();
  (void)kLoadTimeTable;
  return table.get();
}

cv_feature_header_t* NewBlob(int64_t values) {
  if (values < 0) return nullptr;
  const int64_t len = kHeaderBytes + 4 * values;
  if (len > 0x7fffffff) return nullptr;
  unsigned char* bytes = new (std::nothrow) unsigned char[static_cast<size_t>(len)]();
  if (bytes == nullptr) return nullptr;
  auto* blob = reinterpret_cast<cv_feature_header_t*>(bytes);
  blob->len = static_cast<int32_t>(len);
  return blob;
}

cv_feature_header_t* Copy(const cv_feature_header_t* blob) {
  const cv_feature_header_t h = Header(blob);
  if (!ValidLength(h.len)) return nullptr;
  unsigned char* bytes = new (std::nothrow) unsigned char[static_cast<size_t>(h.len)];
  if (bytes == nullptr) return nullptr;
  std::memcpy(bytes, blob, static_cast<size_t>(h.len));
  return reinterpret_cast<cv_feature_header_t*>(bytes);
}

cv_feature_header_t* UnpackedCopy(const cv_feature_header_t* blob, int* code) {
  const cv_feature_header_t h = Header(blob);
  if (!ValidLength(h.len) || h.len <= kHeaderBytes) {
    *code = -1;
    return nullptr;
  }
  if (!IsPacked(h)) {
    cv_feature_header_t* copy = Copy(blob);
    // The length was checked above, so null here can only mean a failed allocation.
    if (copy == nullptr) *code = -3;
    return copy;
  }
  const int n = ValueCount(h);
  const float* in = Values(blob);
  // Every code is checked before allocating, so a bad one leaves nothing to free.
  for (int i = 0; i < n; ++i) {
    if (CodeOf(in[i]) < 0) {
      *code = kBadCode;
      return nullptr;
    }
  }
  cv_feature_header_t* out = NewBlob(n);
  if (out == nullptr) {
    *code = -3;
    return nullptr;
  }
  out->flags = h.flags & kKindMask;
  out->reserved = h.reserved;
  float* v = Values(out);
  for (int i = 0; i < n; ++i) v[i] = UnpackValue(CodeOf(in[i]));
  return out;
}

int Normalize(cv_feature_header_t* blob) {
  const int n = ValueCount(Header(blob));
  float* v = Values(blob);
  float sum = 0.f;
  for (int i = 0; i < n; ++i) sum += v[i] * v[i];
  const float norm = std::sqrt(sum);
  // Tested before the division, so a failed call leaves the values as they were; a sum that
  // overflows ends here too.
  if (!(norm > 0.f) || !std::isfinite(norm)) return -4;
  for (int i = 0; i < n; ++i) v[i] /= norm;
  return 0;
}

void Compress(cv_feature_header_t* blob) {
  const int n = ValueCount(Header(blob));
  float* v = Values(blob);
  for (int i = 0; i < n; ++i) v[i] = static_cast<float>(PackCode(PackLevel(v[i])));
  blob->flags |= kPackedBit;
}

}  // namespace feature

recognition::DistanceBase::~DistanceBase() = default;
CosineDistance::~CosineDistance() = default;

bool CosineDistance::Compare(const float* a, size_t size_a, const float* b, size_t size_b,
                             float* score) const {
  // Sizes are in bytes; two empty arrays pass and score 0.
  if (size_a != size_b || size_a % sizeof(float) != 0) return false;
  const size_t n = size_a / sizeof(float);
  float sum = 0.f;
  for (size_t i = 0; i < n; ++i) sum += a[i] * b[i];
  *score = sum;
  return true;
}

}  // namespace vizov
