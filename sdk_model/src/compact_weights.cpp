// Compact weights: per layer a blob count, then per blob its rank, its
// dimensions and its elements, little-endian, with no protobuf framing.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "mvr_convert.h"
#include "weight_formats.h"

namespace protector {

float HalfToFloat(uint16_t half) {
  float value = 0.0f;
  mvr_convert_f16_to_f32(&half, &value, 1);
  if ((half & 0x7C00) == 0x7C00 && (half & 0x03FF) != 0) {
    const uint32_t nan = 0x7FFFFFFF;
    std::memcpy(&value, &nan, sizeof(value));
  }
  return value;
}

namespace {

class PayloadReader {
 public:
  PayloadReader(const unsigned char* data, uint64_t length) : data_(data), length_(length) {}
  bool Has(uint64_t bytes) const { return bytes <= length_ - offset_; }
  bool ReadInt32(int32_t& v) {
    if (!Has(4)) return false;
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | data_[offset_ + static_cast<uint64_t>(i)];
    offset_ += 4;
    std::memcpy(&v, &u, sizeof(v));
    return true;
  }
  const unsigned char* Take(uint64_t bytes) {
    const unsigned char* p = data_ + offset_;
    offset_ += bytes;
    return p;
  }

 private:
  const unsigned char* data_;
  uint64_t length_;
  uint64_t offset_ = 0;
};

bool DecodeBlob(PayloadReader& in, bool bn, caffe::BlobProto* blob) {
  int32_t rank = 0;
  if (!in.ReadInt32(rank) || rank < 0 || !in.Has(uint64_t{4} * static_cast<uint32_t>(rank)))
    return false;
  caffe::BlobShape* shape = blob->mutable_shape();
  uint64_t count = rank == 0 ? 0 : 1;
  const uint64_t element_bytes = bn ? 4 : 2;
  for (int32_t r = 0; r < rank; ++r) {
    int32_t dim = 0;
    in.ReadInt32(dim);
    if (dim < 0) return false;
    shape->add_dim(dim);
    // Past an int's count the product need not be exact, only stay past it,
    // but a zero dimension after such a product still empties the blob.
    if (dim == 0) {
      count = 0;
    } else if (count <= uint64_t{std::numeric_limits<int>::max()}) {
      count *= static_cast<uint32_t>(dim);
    }
  }
  // A blob's data holds at most an int's count of floats.
  if (count > uint64_t{std::numeric_limits<int>::max()} || !in.Has(count * element_bytes)) return false;
  const unsigned char* bytes = in.Take(count * element_bytes);
  auto* data = blob->mutable_data();
  data->Resize(static_cast<int>(count), 0.0f);
  float* out = data->mutable_data();
  if (bn) {
    // Little-endian, as the host.
    if (count > 0) std::memcpy(out, bytes, count * 4);
    return true;
  }
  std::vector<uint16_t> halves(count);
  if (count > 0) std::memcpy(halves.data(), bytes, count * 2);
  mvr_convert_f16_to_f32(halves.data(), out, count);
  for (uint64_t i = 0; i < count; ++i)
    if ((halves[i] & 0x7C00) == 0x7C00 && (halves[i] & 0x03FF) != 0) out[i] = HalfToFloat(halves[i]);
  return true;
}

}  // namespace

bool DecodeCompactWeights(caffe::NetParameter& structure, const unsigned char* payload,
                          uint64_t length) {
  PayloadReader in(payload, payload == nullptr ? 0 : length);
  for (caffe::LayerParameter& layer : *structure.mutable_layer()) {
    int32_t blobs = 0;
    if (!in.ReadInt32(blobs) || blobs < 0) return false;
    layer.clear_blobs();
    const bool bn = layer.type().find("BN") != std::string::npos;
    for (int32_t b = 0; b < blobs; ++b)
      if (!DecodeBlob(in, bn, layer.add_blobs())) return false;
  }
  return true;
}

}  // namespace protector
