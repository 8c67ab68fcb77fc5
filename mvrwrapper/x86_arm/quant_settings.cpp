#include "mvrwrapper/x86_arm/quant_settings.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// The next bottom or top an entry of that type applies to; null for another
// type or beyond the last tensor.
Tensor* target(LayerParameter* parameter, const std::string& type, size_t& bottoms, size_t& tops) {
  if (type == "bottom" && bottoms < parameter->bottoms.size()) return parameter->bottoms[bottoms++];
  if (type == "top" && tops < parameter->tops.size()) return parameter->tops[tops++];
  return nullptr;
}

}  // namespace

void applyQuantSettingsFromText(LayerParameter* parameter, PrototxtNode layer, const char* unit) {
  const std::vector<PrototxtValue>* entries = layer.findValues("quantize_param");
  if (entries == nullptr) return;
  size_t bottoms = 0, tops = 0;
  for (const PrototxtValue& value : *entries) {
    if (!value.isMap()) {
      logLine(stderr, unit, __LINE__, "layer is not a map type\n");
      return;
    }
    const PrototxtNode entry(value.map());
    std::string type;
    entry.getString("type", type);
    Tensor* t = target(parameter, type, bottoms, tops);
    if (t != nullptr) applyQuantEntryFromText(*t, entry);
  }
}

void applyQuantSettingsFromMessage(LayerParameter* parameter, const caffe::LayerParameter& layer) {
  size_t bottoms = 0, tops = 0;
  for (const caffe::QuantizeParameter& q : layer.quantize_param()) {
    Tensor* t = target(parameter, q.type(), bottoms, tops);
    if (t != nullptr) applyQuantEntryFromMessage(*t, q);
  }
}

void applyQuantEntryFromText(Tensor& t, PrototxtNode entry) {
  float step = 1.0f, rangeMin = 0.0f, rangeMax = 255.0f;
  unsigned zeroPoint = 0;
  const bool hasStep = entry.getFloat("step", step);
  if (hasStep && entry.getUInt("zero_point", zeroPoint) && entry.getFloat("range_min", rangeMin) &&
      entry.getFloat("range_max", rangeMax)) {
    t.setQuantParam(static_cast<uint8_t>(zeroPoint), step, rangeMin, rangeMax);
    return;
  }
  if (entry.getFloat("step", step) && entry.getUInt("zero_point", zeroPoint)) {
    t.setQuantScaleZeroPoint(zeroPoint, step);
    return;
  }
  if (entry.getFloat("range_min", rangeMin) && entry.getFloat("range_max", rangeMax)) {
    bool adjust = false;
    entry.getBool("adjust_range", adjust);
    t.setQuantRange(adjust, rangeMin, rangeMax);
    return;
  }
  // Only step and range_min may have been read; the rest keep defaults.
  t.setQuantParam(0, step, rangeMin, 255.0f);
}

void applyQuantEntryFromMessage(Tensor& t, const caffe::QuantizeParameter& q) {
  if (q.has_step() && q.has_zero_point() && q.has_range_min() && q.has_range_max())
    t.setQuantParam(static_cast<uint8_t>(q.zero_point()), q.step(), q.range_min(), q.range_max());
  else if (q.has_step() && q.has_zero_point())
    t.setQuantScaleZeroPoint(q.zero_point(), q.step());
  else if (q.has_range_min() && q.has_range_max())
    t.setQuantRange(q.adjust_range(), q.range_min(), q.range_max());
  else
    t.setQuantParam(0, 1.0f, 0.0f, 255.0f);
}

}  // namespace mvrwrapper
}  // namespace hpc
