// Arbitrary region records and settings through the region and proposal
// layers of the CPU backend. Byte 0 picks the layer type, bytes 1 to 4 the
// map size, pooled size, sample count and scale; the rest are the raw float
// bits of the region records (or of the proposal inputs), so NaN, infinities,
// huge and inverted boxes and bad batch indices all occur. Refused settings
// are fine; crashes, hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/prototxt.h"

using namespace hpc::mvrwrapper;

namespace {

std::string dims(const char* name, size_t n, size_t c, size_t h, size_t w) {
  return std::string("input: \"") + name + "\" input_dim: " + std::to_string(n) + " input_dim: " +
         std::to_string(c) + " input_dim: " + std::to_string(h) + " input_dim: " + std::to_string(w) + "\n";
}

void fill(NamedTensor* t, const uint8_t* data, size_t size) {
  std::vector<float> values(t->elementCount(), 0.0f);
  std::memcpy(values.data(), data, std::min(size, values.size() * sizeof(float)));
  t->setFloatMemoryData(values.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const unsigned kind = data[0] % 10;
  const size_t h = 1 + data[1] % 8, w = 1 + (data[1] >> 4) % 8;
  const unsigned pooled = 1 + data[2] % 4, sample = data[3] % 4;
  const std::string scale = data[4] % 2 ? "0.5" : "1";
  const std::string p = std::to_string(pooled), s = std::to_string(sample);
  data += 5;
  size -= 5;
  const size_t regions = 1 + size / 20 % 6;
  const std::string twoBottoms = "bottom: \"feat\" bottom: \"rois\" top: \"out\" ";
  std::string text;
  size_t channels = 4, values = 5;
  std::string layer;
  switch (kind) {
    case 0: layer = "type: \"ROIPooling\" roi_pooling_param { pooled_w: " + p + " pooled_h: " + p + " spatial_scale: " + scale + " }"; break;
    case 1: layer = "type: \"ROIAlign\" roi_align_param { pooled_w: " + p + " pooled_h: " + p + " spatial_scale: " + scale + " }"; break;
    case 2: layer = "type: \"ROIAlignPooling\" roi_align_pooling_param { pooled_w: " + p + " pooled_h: " + p + " sample_num: " + s + " spatial_scale: " + scale + " }"; break;
    case 3: values = 4 + (size > 0 ? data[0] % 2 : 0);
            layer = "type: \"ROIAlignPoolingPod\" roi_align_pooling_pod_param { pooled_w: " + p + " pooled_h: " + p + " sample_num: " + s + " spatial_scale: " + scale + " }"; break;
    case 4: layer = "type: \"ROIMaskPooling\" roi_mask_pooling_param { pooled_w: " + p + " pooled_h: " + p + " half_part: " + s + " mask_scale: 0.5 roi_scale: 1.5 spatial_scale: " + scale + " }"; break;
    case 5: channels = pooled * pooled;
            layer = "type: \"PSROIPooling\" psroi_pooling_param { output_dim: 1 group_size: " + p + " spatial_scale: " + scale + " }"; break;
    case 6: channels = pooled * pooled;
            layer = "type: \"PSROIAlignPooling\" psroi_align_pooling_param { output_dim: 1 group_size: " + p + " sample_num: " + s + " spatial_scale: " + scale + " }"; break;
    case 7: values = 4;
            layer = "type: \"ROITransform\" roi_transform_param { roi_pooled_w: " + p + " roi_pooled_h: " + p + " }"; break;
    default: break;
  }
  if (kind <= 7) {
    text = dims("feat", 2, channels, h, w) + dims("rois", regions, values, 1, 1) + "layer { name: \"l\" " +
           twoBottoms + layer + " }\n";
  } else {
    const char* type = kind == 8 ? "RpnProposal" : "RpnProposal_GlimNet2";
    text = dims("scores", 1, 2, h, w) + dims("deltas", 1, 4, h, w) + dims("info", 1, 3, 1, 1) +
           "layer { name: \"l\" type: \"" + type + "\" bottom: \"scores\" bottom: \"deltas\" bottom: \"info\" "
           "top: \"out\" rpn_proposal_param { anchor_scales: " + p + " anchor_ratios: 1 feat_stride: 4 "
           "test_desc_param { rpn_pre_nms_top_n: " + s + " rpn_post_nms_top_n: 5 rpn_min_size: 1 } } }\n";
  }
  PrototxtMap map;
  MemoryInputStream stream(text.data(), text.size());
  if (!parsePrototxt(map, stream)) return 0;
  NetModel model(NetModelOptions{});
  if (!model.loadFromText(PrototxtNode(&map), {})) return 0;
  Net net;
  if (!net.init(model) || !net.prepare()) return 0;
  // Inputs in name order take consecutive slices of the bytes.
  for (NamedTensor* input : net.getInputTensors()) {
    const size_t bytes = std::min(size, input->elementCount() * sizeof(float));
    fill(input, data, bytes);
    data += bytes;
    size -= bytes;
  }
  try {
    net.forward();
  } catch (const check_error&) {
  }
  return 0;
}
