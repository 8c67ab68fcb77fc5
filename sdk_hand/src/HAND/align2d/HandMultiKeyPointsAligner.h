// The hand aligner of the multi-key-point hand tracker: the 2D hand
// aligner's patch and network run, with a decoding that also tells which of
// the five fingertips are visible and where. The result's aux3 holds the
// number of fingertips found, aux4 the finger bit set (bit 20 always, then
// thumb 16, forefinger 12, middle 8, ring 4, little finger 0).
#pragma once

#include <array>
#include <string>

#include "align2d/Hand2dAligner.h"

namespace handsdk {

constexpr int kFingerCount = 5;
constexpr int kFingerBitBase = 1 << 20;
// Bit of finger k (thumb first) in a finger bit set.
inline int FingerBit(int k) { return 1 << (16 - 4 * k); }

// The five layer names, thumb first, under their configuration keys; false
// unless all five are JSON strings.
bool ReadFingerLayerNames(const nlohmann::json& object, std::array<std::string, kFingerCount>* names);

// The blobs named by the five layer names, thumb first; false when one
// holds fewer than two values (a missing name throws as the lookup does).
bool FetchFingerBlobs(protector::CaffeModel& network,
                      const std::array<std::string, kFingerCount>& names,
                      std::vector<protector::ShadowBlob>* blobs);
// Appends tip(k) for every finger whose blob's first value is not above its
// second, in finger order; aux3 = the number found, aux4 = the bit set.
template <typename Tip>
void AppendFoundFingers(const std::vector<protector::ShadowBlob>& blobs, Tip&& tip,
                        vizov::landmarks_result* result) {
  int found = 0, bits = kFingerBitBase;
  for (int k = 0; k < kFingerCount; ++k) {
    const float* p = static_cast<const float*>(blobs[static_cast<size_t>(k)].data());
    if (!(p[0] <= p[1])) continue;
    ++found;
    bits |= FingerBit(k);
    result->points.push_back(tip(k));
  }
  result->aux3 = static_cast<float>(found);
  result->aux4 = static_cast<float>(bits);
}

class HandMultiKeyPointsAligner : public Hand2dAligner {
 public:
  // Network "track_detect_model", settings of "parameters"; throws
  // CV_Common_Exception (-8): "load model failed", "load parameters failed",
  // "wrong finger parameters", or an unusable setting.
  void Init(ModelPackage* package) override;
  const std::array<std::string, kFingerCount>& layer_names() const { return layer_names_; }

 protected:
  bool DecodeOutput(const std::vector<protector::ShadowBlob>& outputs, int width, int height,
                    const PatchWindow& window, cv_rect_t* rect,
                    vizov::landmarks_result* result) override;

 private:
  std::array<std::string, kFingerCount> layer_names_;
};

}  // namespace handsdk
