/*
 * Computes the mean or the sample variance of a float tensor over a chosen set of axes.
 * ReduceFlagsParameter turns the configured axes into flags, ReduceFlagsLayer copies them and
 * shapes the top, and captureReduce hands sizes, flags and data to an executor. The executor
 * splits the work in two: prepareOffsets lists where the values of one group lie relative to its
 * start, and forEachGroup visits the starts. Reduced axes always remain with size 1.
 */
#include "mvrwrapper/layers/mean_variance.h"

#include <vector>

#include "caffe/proto/caffe.pb.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kMeanUnit = "mvrwrapper/parameters/mean_base_param";
constexpr const char* kVarianceUnit = "mvrwrapper/parameters/variance_base_param";
constexpr const char* kMeanVarianceLayerUnit = "mvrwrapper/layers/mean_variance_base";
constexpr const char* kMeanCpuUnit = "mvrwrapper/x86_arm/layers/mean_x86_arm";
constexpr const char* kVarianceCpuUnit = "mvrwrapper/x86_arm/layers/variance_x86_arm";

void reduceShape(const char* unit, const int32_t reduce[4], const std::vector<Tensor*>& bottoms,
                 const std::vector<Tensor*>& tops) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 1, tops, 1, 1);
  // The top cannot be the bottom, since reshaping it would overwrite the sizes being reduced.
  MVR_REQUIRE(unit, tops[0] != bottoms[0], MVR_INVALID_ARGUMENTS);
  size_t d[4];
  for (int i = 0; i < 4; ++i) d[i] = reduce[i] != 0 ? 1 : bottoms[0]->dim(i);
  tops[0]->reshape(d);
}

// The template parameter hides the class Executor, hence the fully qualified name for the base
// type.
template <typename Executor>
Executor* captureReduce(const ReduceFlagsLayer& layer, ::hpc::mvrwrapper::Executor* existing) {
  auto* e = reuseOrMake<Executor>(existing);
  e->context = layer.param->context;
  for (int i = 0; i < 4; ++i) {
    e->dims[i] = layer.bottoms[0]->dim(i);
    e->reduce[i] = layer.reduce[i];
  }
  e->bottomData = floatData(layer.bottoms[0]);
  e->topData = floatData(layer.tops[0]);
  // Must follow the loop above, because the offsets depend on dims and reduce. It starts by
  // clearing the list, so a reused executor keeps nothing old.
  e->prepareOffsets();
  return e;
}

void requireFloat(const char* unit, const Layer& layer) {
  MVR_REQUIRE(unit, layer.bottoms[0]->dataType() == FLOAT32 && layer.tops[0]->dataType() == FLOAT32,
              MVR_NOT_SUPPORTED);
}

}  // namespace

// Configured axes count from the outermost, the flags from the innermost: dim 1 sets reduce[2].
// Duplicates have no further effect, and an empty list reduces nothing.
void ReduceFlagsParameter::readDims(const int32_t* values, size_t n, bool keep) {
  for (int32_t& r : reduce) r = 0;
  dimsValid = true;
  for (size_t i = 0; i < n; ++i) {
    if (values[i] < 0 || values[i] > 3) {
      // A bad axis is just recorded while reading; inferShapes is where it is refused.
      dimsValid = false;
      continue;
    }
    reduce[3 - values[i]] = 1;
  }
  keepdim = keep;
}

void ReduceFlagsParameter::inferShapes() {
  MVR_REQUIRE(unit(), dimsValid, MVR_INVALID_ARGUMENTS);
  if (!keepdim) MVR_LOG(unit(), "%s", keepdimWarning());
  reduceShape(unit(), reduce, asTensors(bottoms), asTensors(tops));
}

template <typename Message>
void ReduceFlagsParameter::readMessage(const Message& p) {
  const std::vector<int32_t> dims(p.dim().begin(), p.dim().end());
  readDims(dims.data(), dims.size(), p.has_keepdim() ? p.keepdim() : true);
}

void ReduceFlagsParameter::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild(textBlock(), p);
  bool keep = true;
  p.getBool("keepdim", keep);
  std::vector<int32_t> dims;
  for (size_t i = 0, n = p.count("dim"); i < n; ++i) {
    // Starts as an axis that readDims rejects, so an entry that yields no number does not pass for
    // axis 0.
    int v = -1;
    p.getInt("dim", i, v);
    dims.push_back(v);
  }
  readDims(dims.data(), dims.size(), keep);
}

void MeanParameterBase::readFromMessage(const caffe::LayerParameter& layer) { readMessage(layer.mean_param()); }

const char* MeanParameterBase::unit() const { return kMeanUnit; }
const char* MeanParameterBase::keepdimWarning() const { return "Mean only support keepdim = true\n"; }

void VarianceParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  readMessage(layer.variance_param());
}

const char* VarianceParameterBase::unit() const { return kVarianceUnit; }
const char* VarianceParameterBase::keepdimWarning() const { return "Variance only support keepdim = true\n"; }

void ReduceFlagsLayer::reshape() {
  auto* p = static_cast<ReduceFlagsParameter*>(param);
  // The layer keeps its own copy of the flags, which captureReduce later reads, so reshape must
  // run before createExecutor.
  for (int i = 0; i < 4; ++i) reduce[i] = p->reduce[i];
  keepdim = p->keepdim;
  if (!keepdim) MVR_LOG(kMeanVarianceLayerUnit, "keepdim is taken as true\n");
  reduceShape(kMeanVarianceLayerUnit, reduce, bottoms, tops);
}

// Distance in elements between neighbours along axis i: with dims {5, 4, 3, 2}, stride(2) is 5 * 4
// = 20.
size_t ReduceFlagsExecutor::stride(int i) const {
  size_t s = 1;
  for (int k = 0; k < i; ++k) s *= dims[k];
  return s;
}

void ReduceFlagsExecutor::prepareOffsets() {
  offsets.clear();
  // An input of no values has nothing to offset into, whatever its other
  // axes declare (a batch of none over 3 x 10^14 channels enumerated its
  // offsets without end).
  for (int i = 0; i < 4; ++i)
    if (dims[i] == 0) return;
  size_t extent[4];
  // Kept axes get extent 1 and add no offset. For dims {2, 3, 1, 1}, reducing axis 1 gives offsets
  // {0, 2, 4}, while reducing axis 0 gives {0, 1}.
  for (int i = 0; i < 4; ++i) extent[i] = reduce[i] != 0 ? dims[i] : 1;
  for (size_t r3 = 0; r3 < extent[3]; ++r3)
    for (size_t r2 = 0; r2 < extent[2]; ++r2)
      for (size_t r1 = 0; r1 < extent[1]; ++r1)
        for (size_t r0 = 0; r0 < extent[0]; ++r0)
          offsets.push_back(r3 * stride(3) + r2 * stride(2) + r1 * stride(1) + r0);
}

// Walks the kept axes, the complement of those in prepareOffsets. For dims {2, 3, 1, 1} with axis
// 1 reduced, the groups start at 0 and 1 and share the offsets {0, 2, 4}. The innermost axis runs
// fastest, so out counts through the top in storage order.
template <typename Visit>
void ReduceFlagsExecutor::forEachGroup(Visit visit) const {
  size_t top[4];
  // The local array hides the method of the same name, so the calls need this->. It also spares
  // recomputing the products for every group.
  const size_t stride[4] = {1, this->stride(1), this->stride(2), this->stride(3)};
  for (int i = 0; i < 4; ++i) top[i] = reduce[i] != 0 ? 1 : dims[i];
  size_t out = 0;
  // A reduced axis of extent 0 leaves the input empty (no data at all) and
  // every group without values: the visit reads nothing, and no offset is
  // applied to the missing data.
  const bool empty = offsets.empty();
  for (size_t i3 = 0; i3 < top[3]; ++i3)
    for (size_t i2 = 0; i2 < top[2]; ++i2)
      for (size_t i1 = 0; i1 < top[1]; ++i1)
        for (size_t i0 = 0; i0 < top[0]; ++i0, ++out)
          visit(empty ? bottomData
                      : bottomData + i3 * stride[3] + i2 * stride[2] + i1 * stride[1] +
                            i0 * stride[0],
                offsets, topData[out]);
}

void MeanExecutorX86_ARM::forward() {
  forEachGroup([](const float* base, const std::vector<size_t>& offsets, float& out) {
    float sum = 0.0f;
    for (size_t o : offsets) sum += base[o];
    // A group without values gives 0 / 0, which is NaN.
    out = sum / static_cast<float>(offsets.size());
  });
}

// The sample variance: a single value gives 0 / 0.
void VarianceExecutorX86_ARM::forward() {
  forEachGroup([](const float* base, const std::vector<size_t>& offsets, float& out) {
    // Two passes, as the mean must be known before the squares are summed. The values 1, 2, 3 give
    // m = 2, squares = 2 and a result of 2 / 2 = 1.
    const float run = static_cast<float>(offsets.size());
    float sum = 0.0f;
    for (size_t o : offsets) sum += base[o];
    const float m = sum / run;
    float squares = 0.0f;
    for (size_t o : offsets) squares += (base[o] - m) * (base[o] - m);
    out = squares / (run - 1.0f);
  });
}

// The executor reads and writes raw floats without looking at the type, so other types have to be
// refused here.
void MeanX86_ARM::check() { requireFloat(kMeanCpuUnit, *this); }

Executor* MeanX86_ARM::createExecutor(Executor* existing) { return captureReduce<MeanExecutorX86_ARM>(*this, existing); }

void VarianceX86_ARM::check() { requireFloat(kVarianceCpuUnit, *this); }

Executor* VarianceX86_ARM::createExecutor(Executor* existing) {
  return captureReduce<VarianceExecutorX86_ARM>(*this, existing);
}

}  // namespace mvrwrapper
}  // namespace hpc
