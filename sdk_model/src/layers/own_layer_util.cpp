#include "layers/own_layer_util.h"

#include <cstdarg>
#include <cstdio>

namespace own_layer {

using namespace hpc::mvrwrapper;

void refuse(const char* unit, int line, const std::string& layer, int status, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logLine(stderr, unit, line, "%s: %s\n", layer.c_str(), text);
  throw check_error(status);
}

uint64_t checkedMul(const char* unit, const std::string& layer, uint64_t a, uint64_t b, int line) {
  uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r))
    refuse(unit, line, layer, MVR_INVALID_ARGUMENTS, "size %llu x %llu overflows",
           static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
  return r;
}

int32_t checkedInt32(const char* unit, const std::string& layer, uint64_t v, const char* what, int line) {
  if (v > INT32_MAX)
    refuse(unit, line, layer, MVR_INVALID_ARGUMENTS, "%s %llu is above 2^31 - 1", what,
           static_cast<unsigned long long>(v));
  return static_cast<int32_t>(v);
}

void appendTextFloats(PrototxtNode node, const char* key, std::vector<float>& list) {
  for (size_t i = 0; i < node.count(key); ++i) {
    float v = 0.0f;
    if (!node.getFloat(key, i, v)) v = 0.0f;
    list.push_back(v);
  }
}

void requireCounts(const char* unit, const LayerParameter& p, size_t minBottoms, size_t maxBottoms,
                   size_t minTops, size_t maxTops, int line) {
  if (p.bottoms.size() < minBottoms || p.bottoms.size() > maxBottoms || p.tops.size() < minTops ||
      p.tops.size() > maxTops)
    refuse(unit, line, p.name, MVR_INVALID_ARGUMENTS, "%s takes %zu to %zu inputs and %zu to %zu outputs, not %zu and %zu",
           p.type.c_str(), minBottoms, maxBottoms, minTops, maxTops, p.bottoms.size(), p.tops.size());
}

void requireFloat(const char* unit, const Layer& layer, int line) {
  for (const auto* list : {&layer.bottoms, &layer.tops})
    for (const Tensor* t : *list)
      if (t->dataType() != FLOAT32)
        refuse(unit, line, nameOf(layer), MVR_NOT_SUPPORTED, "computes on 32-bit floats only, not type %d",
               t->dataType());
}

}  // namespace own_layer
