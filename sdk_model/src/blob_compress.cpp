// The weight compressor: each blob is quantised to a reduced float format,
// then written four ways (plain, run-length gaps, codebook indices, both),
// each zlib-compressed; the smallest candidate replaces the blob's data when
// it is smaller than the floats.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "bit_stream.h"
#include "caffe/proto/caffe.pb.h"
#include "dz/assert.h"
#include "weight_formats.h"

namespace protector {

namespace {

uint32_t FloatBits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

// Raw byte length, compressed byte length, then the zlib stream in words.
std::vector<uint32_t> CompressWords(const std::vector<uint32_t>& data) {
  const size_t count = data.size();
  std::vector<uint32_t> compressed_data(count + std::max<size_t>(100, count / 5) + 2, 0);
  uLongf compressed_length = (compressed_data.size() - 2) * sizeof(uint32_t);
  DZ_ASSERT((compress2(reinterpret_cast<Bytef*>(compressed_data.data() + 2), &compressed_length,
                       reinterpret_cast<const Bytef*>(data.data()), data.size() * sizeof(float),
                       9)) == (Z_OK));
  const uint32_t raw_length_32b = static_cast<uint32_t>(data.size() * sizeof(float));
  const uint32_t compressed_length_32b = static_cast<uint32_t>(compressed_length);
  DZ_ASSERT((compressed_length_32b) == (compressed_length));
  DZ_ASSERT((raw_length_32b) == (data.size()*sizeof(float)));
  compressed_data[0] = raw_length_32b;
  compressed_data[1] = compressed_length_32b;
  compressed_data.resize(2 + compressed_length_32b / 4 + (compressed_length_32b % 4 == 0 ? 0 : 1));
  return compressed_data;
}

void WriteIntegerList(BitWriter& out, const std::vector<uint32_t>& values, unsigned width) {
  out.Write(static_cast<uint32_t>(values.size()), 32);
  if (values.empty()) return;
  out.Write(width, 5);
  for (uint32_t v : values) out.Write(v, width);
}

// Exponent codes of a float list: width, offset, the highest biased
// exponent covered and the mode bit. Width 0: not chosen yet.
struct FloatWindow {
  unsigned width = 0;
  uint32_t offset = 0;
  uint32_t high = 0;
  uint32_t mode = 0;
};

// The window for the normal values' biased exponents [low, high] (low 256
// and high 0 when there are none), in unsigned 32-bit arithmetic: an empty
// set gives a window that maps nothing but zeros and infinities.
FloatWindow ChooseWindow(uint32_t low, uint32_t high, unsigned max_exp_length) {
  FloatWindow w;
  const unsigned needed = BitLength(static_cast<uint32_t>(high - low + 2));
  w.offset = low;
  w.high = high;
  if (needed <= max_exp_length) {
    w.width = needed;
    return w;
  }
  w.width = max_exp_length;
  w.offset = low + static_cast<uint32_t>(high - low - (1u << max_exp_length) + 3) / 2;
  w.high = (1u << max_exp_length) + w.offset - 3;
  w.mode = w.offset > low ? 1 : 0;
  return w;
}

// `window` is chosen from the values when its width is 0, else kept: the
// candidates of a blob reuse the window its quantisation chose, so values
// the quantisation kept are written exactly (a window chosen again from the
// quantised values would move, since values turned infinite no longer count
// as normal).
void WriteFloatList(BitWriter& out, const std::vector<float>& data, unsigned fraction_length,
                    unsigned max_exp_length, FloatWindow& window) {
  DZ_ASSERT((fraction_length) <= (23));
  DZ_ASSERT((fraction_length) > (0));
  DZ_ASSERT((max_exp_length) <= (8));
  DZ_ASSERT((max_exp_length) > (0));
  DZ_ASSERT((data.size()) <= (0xFFFFFFFF));
  out.Write(static_cast<uint32_t>(data.size()), 32);
  if (data.empty()) return;

  const size_t n = data.size();
  std::vector<uint32_t> sign(n), exponent(n), mantissa(n);
  uint32_t low = 256, high = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t bits = FloatBits(data[i]);
    sign[i] = bits >> 31;
    uint32_t s = (bits >> 23) & 0xFF;
    uint32_t m = bits & 0x7FFFFF;
    const bool normal = s >= 1 && s <= 254;
    if (s == 255) {
      m = m != 0 ? 1 : 0;
    } else if (fraction_length < 23) {
      const unsigned dropped_bits = 23 - fraction_length;
      const uint32_t dropped = m & ((1u << dropped_bits) - 1);
      m >>= dropped_bits;
      if (dropped > (1u << (dropped_bits - 1))) ++m;
      if (m == (1u << fraction_length)) {
        m = 0;
        ++s;
      }
    }
    exponent[i] = s;
    mantissa[i] = m;
    if (normal) {
      low = std::min(low, s);
      high = std::max(high, s);
    }
  }
  if (window.width == 0) window = ChooseWindow(low, high, max_exp_length);
  const unsigned width = window.width;
  const uint32_t offset = window.offset;
  const uint32_t mode = window.mode;
  high = window.high;
  if (mode == 1) {
    for (size_t i = 0; i < n; ++i)
      if (exponent[i] == 0)
        mantissa[i] = offset - 1 >= fraction_length ? 0 : mantissa[i] >> (offset - 1);
  }
  const uint32_t top_code = (1u << width) - 1;
  std::vector<uint32_t> code(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t s = exponent[i];
    if (s >= 255) {
      // A rounding that carried into 255 is infinity like the window's top.
      code[i] = top_code;
      if (s > 255 || mantissa[i] == 0) mantissa[i] = 0;
    } else if (s >= offset && s <= high) {
      code[i] = s - offset + 1;
    } else if (s > 0 && s < offset) {
      const uint32_t shift = offset - s;
      mantissa[i] = shift >= 32 ? 0 : ((1u << fraction_length) | mantissa[i]) >> shift;
    } else if (s > high) {
      code[i] = top_code;
      mantissa[i] = 0;
    }
  }
  out.Write(mode, 1);
  out.Write(width - 1, 3);
  out.Write(fraction_length - 1, 5);
  out.Write(offset & 0xFF, 8);
  for (size_t i = 0; i < n; ++i) {
    out.Write(sign[i], 1);
    out.Write(code[i], width);
    out.Write(mantissa[i], fraction_length);
  }
}

// Gaps of the stored values for one width; the stored values go to `kept`.
std::vector<uint32_t> GapsFor(const std::vector<float>& values, unsigned width,
                              std::vector<float>* kept) {
  const uint64_t limit = (uint64_t{1} << width) - 1;
  std::vector<uint32_t> gaps;
  uint64_t zeros = 0;
  for (float v : values) {
    if (v == 0.0f && zeros < limit) {
      ++zeros;
      continue;
    }
    gaps.push_back(static_cast<uint32_t>(zeros));
    if (kept != nullptr) kept->push_back(v);
    zeros = 0;
  }
  return gaps;
}

// The gap list with the width whose compressed list is smallest; the values
// it stores go on to the next section.
void WriteGapList(BitWriter& out, const std::vector<float>& values, std::vector<float>& kept) {
  uint64_t nonzero = 0, zeros_before = 0, zeros = 0;
  for (float v : values) {
    if (v == 0.0f) {
      ++zeros;
    } else {
      ++nonzero;
      zeros_before += zeros;
      zeros = 0;
    }
  }
  kept.clear();
  if (nonzero == 0) {
    WriteIntegerList(out, {}, 0);
    return;
  }
  const unsigned b = BitLength(zeros_before / nonzero);
  unsigned best_width = 0;
  size_t best_words = 0;
  for (unsigned w = b >= 5 ? b - 4 : 1; w <= std::min(b + 4, 31u); ++w) {
    BitWriter trial;
    WriteIntegerList(trial, GapsFor(values, w, nullptr), w);
    const size_t words = CompressWords(trial.words()).size();
    if (best_width == 0 || words < best_words) {
      best_width = w;
      best_words = words;
    }
  }
  WriteIntegerList(out, GapsFor(values, best_width, &kept), best_width);
}

// Codebook of distinct values (compared as floats) in order of first
// appearance; the codebook goes on to the next section.
void WriteIndexList(BitWriter& out, const std::vector<float>& values, std::vector<float>& codebook) {
  codebook.clear();
  std::unordered_map<uint32_t, uint32_t> position;
  std::vector<uint32_t> indices;
  indices.reserve(values.size());
  for (float v : values) {
    if (v != v) {  // NaN equals nothing, not even another NaN
      indices.push_back(static_cast<uint32_t>(codebook.size()));
      codebook.push_back(v);
      continue;
    }
    const uint32_t key = v == 0.0f ? 0u : FloatBits(v);
    const auto it = position.emplace(key, static_cast<uint32_t>(codebook.size()));
    if (it.second) codebook.push_back(v);
    indices.push_back(it.first->second);
  }
  WriteIntegerList(out, indices, BitLength(codebook.size() - 1));
}

std::vector<uint32_t> Candidate(const std::vector<float>& values, int variant, unsigned fraction,
                                unsigned max_exponent, FloatWindow window) {
  BitWriter out;
  std::vector<float> rest = values;
  std::vector<float> next;
  const bool gaps = variant == 1 || variant == 3;
  const bool indices = variant == 2 || variant == 3;
  out.Write(gaps ? 1 : 0, 1);
  if (gaps) {
    WriteGapList(out, rest, next);
    rest.swap(next);
  }
  out.Write(indices ? 1 : 0, 1);
  if (indices) {
    WriteIndexList(out, rest, next);
    rest.swap(next);
  }
  WriteFloatList(out, rest, fraction, max_exponent, window);
  return CompressWords(out.words());
}

std::vector<float> Quantise(const std::vector<float>& values, unsigned fraction,
                            unsigned max_exponent, FloatWindow& window) {
  BitWriter out;
  out.Write(0, 1);  // as a blob stream: no gaps, no codebook, then the values
  out.Write(0, 1);
  WriteFloatList(out, values, fraction, max_exponent, window);
  return DecodeBlobStream(out.words(), values.size());
}

}  // namespace

void CompressNetBlobs(caffe::NetParameter& net, int fraction_width, int max_exponent_width,
                      std::ostream& report) {
  const int fraction_length = fraction_width;
  const int max_exp_length = max_exponent_width;
  DZ_ASSERT((fraction_length) <= (23));
  DZ_ASSERT((fraction_length) > (0));
  DZ_ASSERT((max_exp_length) <= (8));
  DZ_ASSERT((max_exp_length) > (0));
  uint64_t total_raw = 0, total_compressed = 0;
  for (caffe::LayerParameter& layer : *net.mutable_layer()) {
    for (int index = 0; index < layer.blobs_size(); ++index) {
      caffe::BlobProto& blob = *layer.mutable_blobs(index);
      report << "[ERROR]Layer: " << layer.name() << ", Blob: " << index;
      const uint64_t elements = BlobShapeCount(blob);
      const uint64_t n = static_cast<uint64_t>(blob.data_size());
      if (elements == 0 || n == 0) {
        report << ", seems a blob with no data, Skipped\n";
        continue;
      }
      if (elements < n) {
        report << ", seems a blob with wrong data, Skipped\n";
        continue;
      }
      if (elements > n) {
        report << ", seems a compressed blob, Skipped\n";
        continue;
      }
      FloatWindow window;
      const std::vector<float> values =
          Quantise(BlobData(blob), static_cast<unsigned>(fraction_width),
                   static_cast<unsigned>(max_exponent_width), window);
      std::vector<uint32_t> best;
      for (int variant = 0; variant < 4; ++variant) {
        std::vector<uint32_t> words = Candidate(values, variant, static_cast<unsigned>(fraction_width),
                                                static_cast<unsigned>(max_exponent_width), window);
        if (variant == 0 || words.size() < best.size()) best.swap(words);
      }
      const uint64_t raw_bytes = elements * 4;
      total_raw += raw_bytes;
      if (best.size() >= n) {
        total_compressed += raw_bytes;
        report << ", Skipped.\n";
        continue;
      }
      const uint64_t compressed_bytes = uint64_t{best.size()} * 4;
      total_compressed += compressed_bytes;
      std::vector<float> as_floats(best.size());
      std::memcpy(as_floats.data(), best.data(), best.size() * sizeof(float));
      SetBlobData(as_floats, &blob);
      report << ", raw size: " << raw_bytes << "byte, compressed size: " << compressed_bytes
             << "byte, compress ratio: "
             << static_cast<double>(best.size()) / static_cast<double>(elements) << "\n";
    }
  }
  report << "[ERROR]Total: raw size: " << total_raw << "byte, compressed size: " << total_compressed
         << "byte, compress ratio: "
         << (total_raw == 0 ? 0.0
                            : static_cast<double>(total_compressed) / static_cast<double>(total_raw))
         << "\n";
}

}  // namespace protector
