/*
 * Packs a float map, 1024 colour statistics and three settings into one heap block, and reads such
 * a block back. The writer puts the fixed-size tail straight after the packed pixels, so both
 * readers must get the pixel byte count from the header before they can find or bound the tail.
 * The header holds a pointer to the block's own pixels, which goes stale once the bytes are copied
 * elsewhere; the readers therefore work out the address anew.
 */
#include "human_action/segment/segment_refine_param.h"

#include <cstring>
#include <new>

#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr int64_t kHeaderBytes = 32;
static_assert(sizeof(gx_image_t) == kHeaderBytes, "refine buffer header is 32 bytes");

// The header of a buffer and its pixel byte count, when the header describes
// a one-channel float map with packed rows; -1 otherwise.
int64_t CheckedPixelBytes(const unsigned char* buffer, gx_image_t* header) {
  std::memcpy(header, buffer, sizeof(gx_image_t));
  // The exact stride test also caps the width below 2^29, since the stride is an int, so the
  // 64-bit product below stays under 2^62 and cannot overflow.
  if (header->width < 1 || header->height < 1 || header->pixel_format != GX_PIX_FMT_FLOAT ||
      static_cast<int64_t>(header->stride) != 4 * static_cast<int64_t>(header->width))
    return -1;
  return 4 * static_cast<int64_t>(header->width) * header->height;
}

void Repoint(unsigned char* buffer) {
  unsigned char* pixels = buffer + kHeaderBytes;
  std::memcpy(buffer + offsetof(gx_image_t, data), &pixels, sizeof(pixels));
}

}  // namespace

int SerializeSegmentRefineParam(const float* statistics, const cv_image_t* map,
                                std::shared_ptr<unsigned char>* holder, int* length, float ratio,
                                float low, float high) {
  if (length != nullptr) *length = 0;
  if (statistics == nullptr || map == nullptr || map->data == nullptr || holder == nullptr ||
      length == nullptr || map->pixel_format != CV_PIX_FMT_GRAYF32 || map->width < 1 ||
      map->height < 1)
    return 0;
  const int64_t n = 4 * static_cast<int64_t>(map->width) * map->height;
  if (n + kSegmentRefineFixedBytes + 10 > INT32_MAX) return 0;
  unsigned char* block = new (std::nothrow) unsigned char[n + kSegmentRefineFixedBytes + 10];
  // The old buffer goes even when the allocation failed, while a map refused above leaves it in
  // place.
  holder->reset();
  if (block == nullptr) return 0;
  std::memset(block, 0, n + kSegmentRefineFixedBytes + 10);
  // The array deleter is required: the default one would use plain delete on new[] memory.
  holder->reset(block, std::default_delete<unsigned char[]>());
  gx_image_t header{};
  header.pixel_format = GX_PIX_FMT_FLOAT;
  header.width = map->width;
  header.height = map->height;
  header.stride = 4 * map->width;
  header.time_stamp = 0.0;
  std::memcpy(block, &header, sizeof(header));
  Repoint(block);
  const int64_t step = cv_image_row_step(map);
  for (int y = 0; y < map->height; ++y)
    std::memcpy(block + kHeaderBytes + static_cast<int64_t>(header.stride) * y, map->data + step * y,
                header.stride);
  // For a 2 x 2 map n is 16, so the tail starts at byte 48 and the reported length is 4156 of 4166
  // allocated bytes.
  unsigned char* tail = block + kHeaderBytes + n;
  std::memcpy(tail, statistics, 4096);
  std::memcpy(tail + 4096, &ratio, 4);
  std::memcpy(tail + 4100, &low, 4);
  std::memcpy(tail + 4104, &high, 4);
  *length = static_cast<int>(n + kSegmentRefineFixedBytes);
  return 1;
}

int UnserializeSegmentRefineParam(unsigned char* buffer, int length, SegmentRefineParam* out) {
  if (buffer == nullptr || length <= 0 || out == nullptr) return 0;
  if (length <= kSegmentRefineFixedBytes) {
    DZ_LOGE("%s error , buffer too short %p %d", "UnserializeSegmentRefineParam",
            static_cast<void*>(buffer), length);
    return 0;
  }
  gx_image_t header;
  const int64_t n = CheckedPixelBytes(buffer, &header);
  if (n < 0 || static_cast<int64_t>(length) < n + kSegmentRefineFixedBytes) {
    DZ_LOGE("%s error , buffer size %d imagesize %lld imagedata %p bufferimagedata %p",
            "UnserializeSegmentRefineParam", length, static_cast<long long>(n),
            static_cast<void*>(header.data), static_cast<void*>(buffer + kHeaderBytes));
    return 0;
  }
  // The buffer's own header stays as it was; the copy gets the new address, valid only while the
  // buffer lives.
  out->image = header;
  out->image.data = buffer + kHeaderBytes;
  const unsigned char* tail = buffer + kHeaderBytes + n;
  std::memcpy(out->statistics, tail, 4096);
  std::memcpy(&out->ratio, tail + 4096, 4);
  std::memcpy(&out->threshold_low, tail + 4100, 4);
  std::memcpy(&out->threshold_high, tail + 4104, 4);
  return 1;
}

gx_image_t* getSegmentTmpImg(unsigned char* buffer, int length) {
  if (buffer == nullptr || length <= 0) return nullptr;
  if (length <= kSegmentRefineFixedBytes) {
    DZ_LOGE("%s error , buffer too short %p %d", "getSegmentTmpImg", static_cast<void*>(buffer),
            length);
    return nullptr;
  }
  gx_image_t header;
  const int64_t n = CheckedPixelBytes(buffer, &header);
  if (n < 0 || static_cast<int64_t>(length) < n + kSegmentRefineFixedBytes) return nullptr;
  // Unlike UnserializeSegmentRefineParam this writes into the buffer; the returned image is the
  // block's start and must not be freed on its own.
  Repoint(buffer);
  return reinterpret_cast<gx_image_t*>(buffer);
}

void ClearSegmentRefineParam(SegmentRefineParam* out) {
  if (out != nullptr) std::memset(static_cast<void*>(out), 0, sizeof(*out));
}

}  // namespace dovoradad
