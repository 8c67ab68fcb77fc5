// The two stored forms of network weights besides plain float blobs: the
// compact "GXMF" layout (halves, 32-bit floats for "BN" layers) and blobs
// compressed into a zlib stream of run-length, codebook and reduced-precision
// float sections; and the compressor that writes the latter.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace caffe {
class BlobProto;
class NetParameter;
}  // namespace caffe

namespace protector {

// Largest element count a compressed blob may expand to (1 GiB of floats).
constexpr uint64_t kMaxExpandedElements = uint64_t{1} << 28;

// Half to float by the IEEE rule; every NaN becomes the pattern 0x7FFFFFFF.
float HalfToFloat(uint16_t half);

// Fills the weight blobs of every layer of `structure` from a compact
// payload of `length` bytes. False when the payload ends before a value it
// needs, or holds a negative count or dimension; the blobs decoded so far
// stay. Nothing is read past the payload.
bool DecodeCompactWeights(caffe::NetParameter& structure, const unsigned char* payload,
                          uint64_t length);

// Element count of a blob's shape in 64 bits: 0 without dimensions or with
// a dimension below 1; saturates at UINT64_MAX.
uint64_t BlobShapeCount(const caffe::BlobProto& blob);

// Expands every compressed blob of every layer in place. A damaged header or
// zlib stream throws CV_Common_DEV_Exception with 0x89200000 to 0x89200004,
// a corrupt bit stream with 0x89200005.
void ExpandCompressedBlobs(caffe::NetParameter& net);

// The data words of one blob expanded to `element_count` floats (the words
// themselves when there are that many).
std::vector<float> ExpandBlob(const std::vector<uint32_t>& words, uint64_t element_count);

// Compresses every blob of `net` in place, fraction width 1 to 23, maximum
// exponent width 1 to 8, and writes one report line per blob and a total.
void CompressNetBlobs(caffe::NetParameter& net, int fraction_width, int max_exponent_width,
                      std::ostream& report);

// A blob's float data as floats, and floats into a blob's data (resized).
std::vector<float> BlobData(const caffe::BlobProto& blob);
void SetBlobData(const std::vector<float>& values, caffe::BlobProto* blob);

}  // namespace protector
