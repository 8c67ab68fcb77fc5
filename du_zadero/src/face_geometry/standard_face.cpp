/*
 * Unpacks the built-in standard-face record into the caller's arrays. The getFaceKeypoints forms
 * fetch and decipher the record, then hand its bytes to the matching ReadFaceKeypoints form. That
 * form lists a destination for each section in record order, and a reader walks the list until it
 * ends or a section fails. A section's position is known only once those before it have been read,
 * so each form must list every section up to the last one it wants.
 */
#include "face_geometry/standard_face.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "resources/builtin_record_codec.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr const char* kRecordName = "2DFaceKeyPoints";
constexpr const char* kLoadFailed = "load 2DFaceKeyPoints data failed.";
constexpr const char* kStretchFailed = "load faceStretchTexCoords failed.";

// One section's destination: float sections are 1, 4, 6 and 8, the others
// 16-bit indices.
struct Section {
  // Exactly one of the two pointers is set; a set floats pointer also selects the 4-byte element
  // size.
  std::vector<float>* floats = nullptr;
  std::vector<uint16_t>* indices = nullptr;
};

class SectionReader {
 public:
  // Null data counts as an empty record, so the first Read fails without touching the pointer.
  SectionReader(const unsigned char* data, size_t size) : data_(data), left_(data ? size : 0) {}

  bool Read(const Section& section) {
    int32_t count = 0;
    if (left_ >= sizeof(count)) {
      // Copied because the count may be unaligned: a section with an odd number of 16-bit elements
      // leaves the next count off a 4-byte boundary.
      std::memcpy(&count, data_, sizeof(count));
      Skip(sizeof(count));
    } else {
      // With fewer than four bytes left, count stays 0 and the test below reports the failure.
      Skip(left_);
    }
    if (count <= 0) return false;
    const uint64_t element = section.floats ? sizeof(float) : sizeof(uint16_t);
    // Computed in 64 bits because the largest count times 4 exceeds 32 bits. The size is compared
    // with what is left before the resize, so an oversized count allocates nothing.
    const uint64_t bytes = static_cast<uint64_t>(count) * element;
    if (bytes > left_) return false;  // the record ends inside the section
    if (section.floats) {
      section.floats->resize(static_cast<size_t>(count));
      std::memcpy(section.floats->data(), data_, static_cast<size_t>(bytes));
    } else {
      section.indices->resize(static_cast<size_t>(count));
      std::memcpy(section.indices->data(), data_, static_cast<size_t>(bytes));
    }
    Skip(static_cast<size_t>(bytes));
    return true;
  }

 private:
  // n must not exceed left_, or the unsigned remainder wraps; Read checks this before each call.
  void Skip(size_t n) {
    data_ += n;
    left_ -= n;
  }
  const unsigned char* data_;
  size_t left_;
};

bool ReadSections(const unsigned char* data, size_t size, const Section* sections, int count,
                  const char* failure) {
  SectionReader reader(data, size);
  // Stops at the first failure, since the start of the next section depends on this one's length.
  for (int i = 0; i < count; ++i)
    if (!reader.Read(sections[i])) {
      DZ_LOGE("%s", failure);
      return false;
    }
  return true;
}

// The deciphered record, or empty (logged).
std::string FetchRecord() {
  uint32_t length = 0;
  const unsigned char* record = GetBuiltinRecord(kRecordName, &length);
  if (!record) {
    DZ_LOGE("get 2DFaceKeyPoints data failed");
    return {};
  }
  char* plain = nullptr;
  const int plainLength = DecodeBuiltinRecord(record, record + length, &plain, false);
  if (plainLength <= 0 || !plain) {
    // free accepts null, so a failed decode and a missing buffer share this path.
    std::free(plain);
    DZ_LOGE("decrypt 2DFaceKeyPoints failed.");
    return {};
  }
  // Copied with an explicit length because binary data may contain zero bytes; the decoder's
  // buffer can then be freed at once.
  std::string bytes(plain, static_cast<size_t>(plainLength));
  std::free(plain);
  return bytes;
}

// The pointer is valid only while s lives unchanged, which is why the callers below hold the
// record in a local during the read.
const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

bool ReadFaceKeypoints(const unsigned char* data, size_t size, std::vector<float>& points,
                       std::vector<uint16_t>& triangles, std::vector<uint16_t>& triangles2) {
  const Section sections[] = {{&points, nullptr}, {nullptr, &triangles}, {nullptr, &triangles2}};
  return ReadSections(data, size, sections, 3, kLoadFailed);
}

bool ReadFaceKeypoints(const unsigned char* data, size_t size, std::vector<float>& points,
                       std::vector<float>& points2, std::vector<uint16_t>& triangles,
                       std::vector<uint16_t>& triangles2, std::vector<uint16_t>& triangles3,
                       std::vector<float>& meshPoints, std::vector<uint16_t>& meshTriangles) {
  // The table follows the record, not the parameter list: points2 is the second parameter but the
  // fourth section.
  const Section sections[] = {{&points, nullptr},     {nullptr, &triangles}, {nullptr, &triangles2},
                              {&points2, nullptr},    {nullptr, &triangles3},
                              {&meshPoints, nullptr}, {nullptr, &meshTriangles}};
  return ReadSections(data, size, sections, 7, kLoadFailed);
}

bool ReadFaceKeypoints(const unsigned char* data, size_t size, std::vector<float>& texCoords) {
  // Sections 1 to 7 are read into locals and dropped just to reach the eighth, so an empty or
  // cut-off earlier section makes this form fail too.
  std::vector<float> f1, f4, f6;
  std::vector<uint16_t> i2, i3, i5, i7;
  const Section sections[] = {{&f1, nullptr}, {nullptr, &i2}, {nullptr, &i3},      {&f4, nullptr},
                              {nullptr, &i5}, {&f6, nullptr}, {nullptr, &i7}, {&texCoords, nullptr}};
  return ReadSections(data, size, sections, 8, kStretchFailed);
}

bool getFaceKeypoints(std::vector<float>& points, std::vector<uint16_t>& triangles,
                      std::vector<uint16_t>& triangles2) {
  const std::string record = FetchRecord();
  // An empty record has already been logged by FetchRecord, so the read is skipped and the arrays
  // stay untouched.
  return !record.empty() &&
         ReadFaceKeypoints(Bytes(record), record.size(), points, triangles, triangles2);
}

bool getFaceKeypoints(std::vector<float>& points, std::vector<float>& points2,
                      std::vector<uint16_t>& triangles, std::vector<uint16_t>& triangles2,
                      std::vector<uint16_t>& triangles3, std::vector<float>& meshPoints,
                      std::vector<uint16_t>& meshTriangles) {
  const std::string record = FetchRecord();
  return !record.empty() && ReadFaceKeypoints(Bytes(record), record.size(), points, points2,
                                              triangles, triangles2, triangles3, meshPoints,
                                              meshTriangles);
}

bool getFaceKeypoints(std::vector<float>& texCoords) {
  const std::string record = FetchRecord();
  return !record.empty() && ReadFaceKeypoints(Bytes(record), record.size(), texCoords);
}

}  // namespace dovoradad
