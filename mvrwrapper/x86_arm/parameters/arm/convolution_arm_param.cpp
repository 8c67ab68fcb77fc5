#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <cstring>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "mvr_memory.h"
#include "mvr_timer.h"
#include "mvrwrapper/netmodel_impl.h"
#include "mvrwrapper/x86_arm/layers/convolution_arm.h"
#include "mvrwrapper/x86_arm/quant_weights.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr double kRefused = DBL_MAX;
// Timing rounds of the algorithm race, and how much slower than the lead a
// candidate may be after a round to run in the next.
constexpr int kTimingRounds = 3;
constexpr double kContenderFactor = 1.5;
constexpr double kSplitRetryFactor = 4.0;
// How far behind the race's choice its other way may have run and still be
// tried in the network. Each try of the slower way costs the difference
// again, a few times over: past this the race's verdict stands (a network
// of large layers, each raced at twice to three times its pool time alone,
// lost 6% of its first second to the tries).
constexpr double kSettleFactor = 1.5;
// Times a layer's input and output bytes of workspace the race does not
// count against an algorithm (see racedBytes).
constexpr double kFreeWorkspaceFactor = 4.0;

// A block of the race, returned to the system when the holder goes. The
// race allocates and frees the workspace and weights of every candidate of
// every layer; from the heap, freed blocks stayed in the process (the heap
// serves large blocks itself once one mapped block was freed), and the
// load's peak memory depended on the order of the candidates' sizes.
struct Block {
  // A request for nothing still maps a page, so every block is a mapping.
  explicit Block(size_t n) : bytes(n == 0 ? 1 : n) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ok = p != MAP_FAILED;
    data = ok ? p : nullptr;
  }
  ~Block() {
    if (data != nullptr) munmap(data, bytes);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  void* data = nullptr;
  size_t bytes;
  bool ok = false;
};

// Holds a kernel context's pools for the holder's lifetime.
class PoolsHeld {
 public:
  explicit PoolsHeld(const mvr_kernel_context* context) : context_(context) {
    if (context_ != nullptr) mvr_kernel_context_hold(context_);
  }
  ~PoolsHeld() {
    if (context_ != nullptr) mvr_kernel_context_release(context_);
  }
  PoolsHeld(const PoolsHeld&) = delete;
  PoolsHeld& operator=(const PoolsHeld&) = delete;

 private:
  const mvr_kernel_context* context_;
};

// Counts a thread in and waits, 2 ms at most, until `parts` threads are.
void meet(std::atomic<int>& arrived, int parts) {
  arrived.fetch_add(1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  while (arrived.load() < parts && std::chrono::steady_clock::now() < until) {
  }
}

// Writes the race's input (ones) and output (zeros) in one part per thread
// of the context's static pool, part k of each from worker k. In a network a
// layer's input was mostly written by the split layer before it, and its
// output memory by some split layer earlier on, so their lines sit in the
// workers' caches, not in the calling thread's; a race run on buffers the
// calling thread just wrote would favour the calling thread alone, which in
// the network then fetches most of both from the other cores. Each part then
// waits until every part is done, so the workers are awake and polling when
// the timed run starts, as between two layers of a forward, not asleep since
// the last layer's race (the dynamic pool runs on the same threads).
// Without a pool the calling thread writes both. Ones, not zeros: the race's
// output is then a real result of the converted weights.
struct PlacePart {
  float* input;
  int64_t inputCount;
  float* output;
  int64_t outputCount;
  int parts;
  std::atomic<int> arrived{0};
  static void run(void* argument, int worker) {
    PlacePart* f = static_cast<PlacePart*>(argument);
    int64_t first = 0, end = 0;
    mvr_split_range(f->inputCount, f->parts, worker, &first, &end);
    std::fill(f->input + first, f->input + end, 1.0f);
    mvr_split_range(f->outputCount, f->parts, worker, &first, &end);
    std::fill(f->output + first, f->output + end, 0.0f);
    meet(f->arrived, f->parts);
  }
};

void placeAsThePoolLeavesThem(const mvr_kernel_context* context, void* input, size_t inputBytes,
                              void* output, size_t outputBytes) {
  PlacePart f;
  f.input = static_cast<float*>(input);
  f.inputCount = static_cast<int64_t>(inputBytes / sizeof(float));
  f.output = static_cast<float*>(output);
  f.outputCount = static_cast<int64_t>(outputBytes / sizeof(float));
  f.parts = 1;
  const bool pools = context != nullptr && context->threads >= 2;
  smtl_pool* pool = pools ? context->static_pool : nullptr;
  bool added = pool != nullptr;
  if (added) {
    f.parts = smtl_thread_count(pool);
    for (int k = 0; k < f.parts && added; ++k)
      added = smtl_add_task(pool, &PlacePart::run, &f) == MVR_SUCCESS;
    smtl_run(pool);
    smtl_wait(pool);
  }
  if (!added) {
    std::fill(f.input, f.input + f.inputCount, 1.0f);
    std::fill(f.output, f.output + f.outputCount, 0.0f);
  }
}

}  // namespace

const ConvKernels& plainConvKernels() {
  static const ConvKernels k{&mvr_conv2d_check_algorithm, &mvr_conv2d_forward,
                             "mvrwrapper/x86_arm/parameters/arm/convolution_arm_param",
                             "mvrwrapper/x86_arm/layers/arm/convolution_arm"};
  return k;
}

ConvolutionParameterARM::~ConvolutionParameterARM() { uniARMFree(converted_); }

QuantisedWeights ConvolutionParameterARM::quantised() {
  return QuantisedWeights{*this, weights, bias, "convolution_param", kernels_.paramUnit};
}

void ConvolutionParameterARM::allocWeights() {
  ConvolutionParameterBase::allocWeights();
  quantised().adoptBiasType();
}

void ConvolutionParameterARM::readFromText(PrototxtNode layer) {
  ConvolutionParameterBase::readFromText(layer);
  quantised().readFromText(layer);
}

void ConvolutionParameterARM::readFromMessage(const caffe::LayerParameter& layer) {
  ConvolutionParameterBase::readFromMessage(layer);
  quantised().readFromMessage(layer.convolution_param().quantize_param());
}

void ConvolutionParameterARM::inferShapes() {
  bias.reshape(static_cast<size_t>(num_output));
  // Reserved once the shapes are accepted: a refused description reserves
  // nothing for its bias.
  ConvolutionParameterBase::inferShapes();
  bias.allocMemory();
}

void ConvolutionParameterARM::setWeights(const void* data) {
  if (!quantised().setWeights(data, bias_term)) ConvolutionParameterBase::setWeights(data);
}

int ConvolutionParameterARM::check(int a, int64_t* workspace) const {
  return checkOn(contextFor(a), a, workspace);
}

int ConvolutionParameterARM::checkOn(const mvr_kernel_context* on, int a,
                                     int64_t* workspace) const {
  *workspace = 0;
  if (bottoms.empty() || tops.empty()) return MVR_INVALID_ARGUMENTS;
  const int32_t id = a;
  return kernels_.check(on, &bottoms[0]->desc, &weights.desc, &tops[0]->desc, kernelParam, &id,
                        workspace);
}

const mvr_kernel_context* ConvolutionParameterARM::contextFor(int a) const {
  if (context == nullptr || context->threads < 2 || bottoms.empty() || tops.empty() ||
      kernelParam == nullptr)
    return context;
  const double threshold = double(MVR_MIN_CONV_PART_WORK) * context->threads;
  return workAt(a, tops[0]->desc) < threshold ? &single_ : context;
}

const mvr_kernel_context* ConvolutionParameterARM::runContextAt(const mvr_tensor_desc& out) const {
  // A layer left on the calling thread at the model's shapes (by the race,
  // or for too little work) may run on larger ones: a detector's second
  // scale holds four times the pixels. Past twice the work it was decided
  // at, and past the pool's own threshold, the pool's hand-over is a
  // smaller share than the race saw, while the calling thread alone would
  // read every input the workers wrote (measured up to four times the
  // pool's time). The pool is taken only where it reads the weights as
  // they were converted, and only by the plain kernels, whose layouts the
  // kernel library answers for.
  if (run_ != &single_ || context == nullptr || context->threads < 2 || kernelParam == nullptr ||
      &kernels_ != &plainConvKernels())
    return runContext();
  const double work = workAt(algorithm_, out);
  if (work < 2.0 * racedWork_ || work < double(MVR_MIN_CONV_PART_WORK) * context->threads ||
      mvr_conv2d_weights_serve_threads(kernelParam, &weights.desc, algorithm_, 1, context->threads) == 0)
    return &single_;
  return context;
}

const mvr_kernel_context* ConvolutionParameterARM::settleAlternative(const mvr_kernel_context* on,
                                                                     const mvr_tensor_desc& out,
                                                                     int64_t* workspace) const {
  *workspace = 0;
  if (!settles_ || on == nullptr || context == nullptr || context->threads < 2 ||
      kernelParam == nullptr || algorithm_ == -1 || bottoms.empty())
    return nullptr;
  const mvr_kernel_context* other = on == context ? &single_ : on == &single_ ? context : nullptr;
  if (other == nullptr ||
      mvr_conv2d_weights_serve_threads(kernelParam, &weights.desc, algorithm_,
                                       runContext()->threads, other->threads) == 0)
    return nullptr;
  const int32_t id = algorithm_;
  if (kernels_.check(other, &bottoms[0]->desc, &weights.desc, &out, kernelParam, &id, workspace) !=
      0) {
    *workspace = 0;
    return nullptr;
  }
  return other;
}

namespace {

// One input and one output channel per group, of two or more: the
// depthwise routine's layers (algorithm 3).
bool onePerGroup(const mvr_conv_param* param, const mvr_tensor_desc& weights) {
  const uint64_t groups = param == nullptr || param->group < 1 ? 1 : param->group;
  return groups >= 2 && weights.dims[2] == 1 && weights.dims[3] == groups;
}

}  // namespace

double ConvolutionParameterARM::workAt(int a, const mvr_tensor_desc& out) const {
  if (kernelParam == nullptr) return 0;
  // Multiply-adds of one fork-join step: the depthwise routine splits the
  // channels of an image at once, every other algorithm splits one group.
  // A depthwise multiply-add counts four times: with 9 or 16 taps per output
  // and each tap a load, it runs at a quarter or less of a product's rate
  // (a 12 x 12 map of 128 channels, 166 thousand of them, takes 20 to 25
  // microseconds on one thread, and half that on a pool of four).
  const uint64_t pixels = out.dims[0] * out.dims[1];
  const uint64_t kk = weights.desc.dims[0] * weights.desc.dims[1];
  const uint64_t groups = kernelParam->group < 1 ? 1 : kernelParam->group;
  const uint64_t cin = weights.desc.dims[2], cout = weights.desc.dims[3] / groups;
  const bool depthwise = a == 3 && onePerGroup(kernelParam, weights.desc);
  // Each factor is below 2^31: saturate rather than wrap.
  const double weight = depthwise ? 4.0 : 1.0;
  return double(depthwise ? groups : cin * cout) * double(kk) * double(pixels) * weight;
}

int64_t ConvolutionParameterARM::convertedSize(int a) const {
  int64_t bytes = 0;
  if (mvr_conv2d_converted_weight_size(contextFor(a), kernelParam, &weights.desc, a, &bytes) != 0)
    return 0;
  return bytes;
}

ConvolutionParameterARM::AlgorithmQuery ConvolutionParameterARM::queryAlgorithm(int a) const {
  return queryAlgorithmOn(contextFor(a), a);
}

ConvolutionParameterARM::AlgorithmQuery ConvolutionParameterARM::queryAlgorithmOn(
    const mvr_kernel_context* on, int a) const {
  AlgorithmQuery q;
  int64_t workspace = 0;
  if (checkOn(on, a, &workspace) != 0) return q;
  q.accepted = true;
  q.workspaceBytes = workspace;
  q.convertedBytes = convertedSize(a);
  return q;
}

double ConvolutionParameterARM::timeAlgorithm(int a, void* input, void* output, bool warmUp) {
  return timeAlgorithmOn(contextFor(a), a, input, output, warmUp);
}

double ConvolutionParameterARM::timeAlgorithmOn(const mvr_kernel_context* on, int a, void* input,
                                                void* output, bool warmUp) {
  int64_t workspace = 0;
  if (checkOn(on, a, &workspace) != 0) return kRefused;
  Block block(static_cast<size_t>(workspace + convertedSize(a)));
  if (!block.ok) return kRefused;
  return timeAlgorithmIn(on, a, block.data, block.bytes, input, output, warmUp);
}

double ConvolutionParameterARM::timeAlgorithmIn(const mvr_kernel_context* on, int a, void* area,
                                                size_t areaBytes, void* input, void* output,
                                                bool warmUp) {
  int64_t workspace = 0;
  if (checkOn(on, a, &workspace) != 0) return kRefused;
  const int64_t n = convertedSize(a);
  const size_t used = static_cast<size_t>(workspace + n);
  if (area == nullptr || used > areaBytes) return kRefused;
  float* convertedArea = nullptr;
  if (n != 0) convertedArea = reinterpret_cast<float*>(static_cast<char*>(area) + workspace);
  // Every page the run touches is touched before it: a fresh block's first
  // writes cost more than the arithmetic on small layers, and the race would
  // go to whichever algorithm asks for the least scratch, not to the fastest.
  // Each run also starts from a zeroed area, as from a fresh block.
  std::memset(area, 0, used);
  // The race runs on the real converted weights: a form that leaves out
  // steps whose weights are all zero would otherwise skip every step of a
  // zeroed area and win by far, then run at its real speed in the network.
  const auto* loaded = static_cast<const float*>(weights.getDataPtr());
  if (n != 0 && loaded != nullptr &&
      mvr_conv2d_convert_weights(on, kernelParam, &weights.desc, a, loaded, area, convertedArea) != 0)
    return kRefused;
  const auto run = [&] {
    placeAsThePoolLeavesThem(context, input, bottoms[0]->byteSize(), output, tops[0]->byteSize());
    const double start = wall_time_seconds();
    kernels_.forward(on, &bottoms[0]->desc, static_cast<const float*>(input),
                     &weights.desc,
                     static_cast<const float*>(weights.getDataPtr()), &bias.desc,
                     static_cast<const float*>(bias.getDataPtr()), kernelParam, a, area,
                     convertedArea, &tops[0]->desc, static_cast<float*>(output));
    return wall_time_seconds() - start;
  };
  if (warmUp) run();
  return run();
}

// The workspace is one area the net's layers share, sized by the largest:
// up to kFreeWorkspaceFactor times the layer's input and output it seldom
// sets the peak (the activations around the largest layers take that much
// already), so only what lies beyond counts. Counted whole, it kept a pool's
// tile transforms (buffers per worker: 3.8 MB at 4 threads for a 55 x 55 x
// 16 -> 64 layer of 0.97 MB in and out) out of every four-thread race, and
// the one-thread race lost im2col and tile transforms of large maps.
int64_t ConvolutionParameterARM::racedBytes(int64_t workspaceBytes, int64_t convertedBytes,
                                            int64_t keptBytes, size_t layerBytes) {
  const double free = kFreeWorkspaceFactor * static_cast<double>(layerBytes);
  const int64_t counted =
      static_cast<double>(workspaceBytes) > free ? workspaceBytes - static_cast<int64_t>(free) : 0;
  return counted + convertedBytes + keptBytes;
}

int ConvolutionParameterARM::chooseByTiming(bool warmUp) {
  // A forward holds the pools, so their workers poll between layers instead
  // of sleeping: the race runs each split the same way.
  const PoolsHeld pools(context);
  const size_t inputBytes = bottoms[0]->byteSize();
  const size_t bytes = inputBytes + tops[0]->byteSize();
  Block scratch(bytes);
  if (!scratch.ok) {
    MVR_LOG(kernels_.paramUnit, "mapping %zu bytes for the algorithm race failed.\n", bytes);
    return chooseFixedOrder();
  }
  // An algorithm holding far more than the leanest one does not run in the
  // race: the fastest tile transforms keep up to seven times the loaded
  // weights, and im2col's workspace of nine times the input on a large map
  // would set the model's peak memory for a small gain. Extra memory up to half the
  // leanest one's and twice the layer's own input and output together
  // changes the peak little; either alone kept F(2x2)'s 16/9 of the weights
  // out of a 13 x 13 64 -> 256 layer, whose four threads then took twice
  // as long. An algorithm that converts nothing keeps the loaded
  // weights, as does a model that keeps them. Workspace counts only past a
  // few times the layer's input and output (racedBytes).
  const int64_t loaded = static_cast<int64_t>(weights.byteSize());
  const auto held = [&](const AlgorithmQuery& q) {
    const bool keeps = q.convertedBytes == 0 || releaseLoadedWeights_ == 0;
    return racedBytes(q.workspaceBytes, q.convertedBytes, keeps ? loaded : 0, bytes);
  };
  // On a pool each algorithm also runs on the calling thread alone: when
  // the pool's hand-overs cost more than the split saves (a small layer, or
  // a machine whose other cores are busy) that is the faster way to run it.
  // Memory is weighed per way: a split's workspace grows with the thread
  // count, while the calling thread alone needs what one thread needs.
  const auto waysOf = [&](int a, const mvr_kernel_context** ways) {
    ways[0] = contextFor(a);
    ways[1] = &single_;
    return ways[0] == context && context != nullptr && context->threads >= 2 ? 2 : 1;
  };
  int64_t least = -1;
  for (int a : kConvAlgorithms) {
    const mvr_kernel_context* ways[2];
    const int count = waysOf(a, ways);
    for (int w = 0; w < count; ++w) {
      const AlgorithmQuery q = queryAlgorithmOn(ways[w], a);
      if (q.accepted && (least == -1 || held(q) < least)) least = held(q);
    }
  }
  const int64_t allowed = least + least / 2 + 2 * static_cast<int64_t>(bytes);
  struct Entry {
    int algorithm;
    const mvr_kernel_context* way;
    double runs[kTimingRounds];
    int count;
    // The calling thread's fastest run: other processes only ever add to
    // its time. A split's middle run: when its workers get a core varies
    // from run to run, and that is part of what the split costs.
    double seconds() const {
      double sorted[kTimingRounds];
      // A few runs: sorted by insertion (GCC 12 warns about std::sort's
      // unreachable large-array branch on so small an array).
      const int n = std::min(count, kTimingRounds);
      std::copy(runs, runs + n, sorted);
      for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && sorted[j] < sorted[j - 1]; --j) std::swap(sorted[j], sorted[j - 1]);
      return sorted[way != nullptr && way->threads >= 2 ? (count - 1) / 2 : 0];
    }
  };
  // A layer the depthwise routine takes runs it, decided by its shape (only
  // its two ways race): the products and tile transforms, one channel per
  // group, are many times slower, and their sums differ from the routine's
  // (it starts from the bias), so a moment's load during its timing run
  // would change the network's results from one load to the next. On the
  // other layers algorithms 2, 3 and 4 give the same bits.
  const bool depthwise = onePerGroup(kernelParam, weights.desc) && queryAlgorithm(3).accepted;
  // Every run of the race works in one area, as large as the largest
  // candidate's workspace and converted weights: a block mapped afresh per
  // run had every page of it faulted in and zeroed again by the system
  // (over half the page faults of the tests that load the real networks).
  // The peak is the largest candidate's, as it was with a block per run.
  // Where that area cannot be mapped, each run maps its own block again,
  // and a candidate whose block fails drops out of the race alone.
  struct Candidate {
    int algorithm;
    const mvr_kernel_context* way;
  };
  std::vector<Candidate> candidates;
  size_t areaBytes = 1;
  for (int a : kConvAlgorithms) {
    if (depthwise && a != 3) continue;
    const mvr_kernel_context* ways[2];
    const int count = waysOf(a, ways);
    for (int w = 0; w < count; ++w) {
      const AlgorithmQuery q = queryAlgorithmOn(ways[w], a);
      if (!q.accepted || held(q) > allowed) continue;
      candidates.push_back({a, ways[w]});
      areaBytes = std::max(areaBytes, static_cast<size_t>(q.workspaceBytes + q.convertedBytes));
    }
  }
  Block area(areaBytes);
  void* output = static_cast<char*>(scratch.data) + inputBytes;
  const auto timeRun = [&](int a, const mvr_kernel_context* way) {
    if (!area.ok) return timeAlgorithmOn(way, a, scratch.data, output, warmUp);
    return timeAlgorithmIn(way, a, area.data, area.bytes, scratch.data, output, warmUp);
  };
  std::vector<Entry> entries;
  for (const Candidate& c : candidates) {
    const double t = timeRun(c.algorithm, c.way);
    if (t != kRefused) entries.push_back({c.algorithm, c.way, {t}, 1});
  }
  // One run of each is at the mercy of whatever else the machine did at
  // that moment, and a wrong pick stays for the model's life: the
  // candidates close to the lead run again in later rounds, interleaved.
  for (int round = 1; round < kTimingRounds; ++round) {
    double lead = kRefused;
    for (const Entry& e : entries) lead = std::min(lead, e.seconds());
    // A split's one run may have caught a worker the scheduler had not
    // given a core yet: each split runs again in the second round unless
    // it is far behind.
    for (Entry& e : entries) {
      const bool split = e.way != &single_;
      if (e.seconds() <= lead * (round == 1 && split ? kSplitRetryFactor : kContenderFactor))
        e.runs[e.count++] = timeRun(e.algorithm, e.way);
    }
  }
  // Strictly faster only: among equal times the earlier one stays.
  int best = -1;
  double bestTime = kRefused;
  timed_ = nullptr;
  for (const Entry& e : entries) {
    if (best == -1 || e.seconds() < bestTime) {
      best = e.algorithm;
      bestTime = e.seconds();
      timed_ = e.way;
    }
  }
  // The chosen algorithm's other way, when it ran close behind, is tried
  // again inside the network (WaySettle).
  settles_ = false;
  for (const Entry& e : entries)
    if (e.algorithm == best && e.way != timed_ && e.seconds() <= bestTime * kSettleFactor)
      settles_ = true;
  return best;
}

int ConvolutionParameterARM::chooseLeastMemory() const {
  int best = -1;
  int64_t bestTotal = 0;
  for (int a : kConvAlgorithms) {
    const AlgorithmQuery q = queryAlgorithm(a);
    if (!q.accepted) continue;
    const int64_t total = q.workspaceBytes + q.convertedBytes;
    if (best == -1 || total < bestTotal) {
      best = a;
      bestTotal = total;
    }
  }
  return best;
}

int ConvolutionParameterARM::chooseFixedOrder() const {
  int64_t workspace = 0;
  for (int a : kConvFixedOrder)
    if (check(a, &workspace) == 0) return a;
  return -1;
}

bool ConvolutionParameterARM::weightsPadChannels() const {
  const mvr_tensor_desc& w = weights.desc;
  const auto* values = static_cast<const float*>(weights.getDataPtr());
  if (kernelParam == nullptr || values == nullptr || w.data_type != FLOAT32 ||
      kernelParam->num_spatial_dims != 2)
    return false;
  const mvr_conv_param& k = *kernelParam;
  if (w.dims[0] != 1 || w.dims[1] != 1 || k.group != 1 || k.stride_h != 1 || k.stride_w != 1 ||
      k.pad_h != 0 || k.pad_w != 0 || k.dilation_h != 1 || k.dilation_w != 1)
    return false;
  const uint64_t in = w.dims[2], out = w.dims[3];
  if (out < in || w.count != in * out) return false;
  for (uint64_t o = 0; o < out; ++o)
    for (uint64_t i = 0; i < in; ++i)
      if (values[o * in + i] != (o == i ? 1.f : 0.f)) return false;
  if (!bias_term) return true;
  const auto* b = static_cast<const float*>(bias.getDataPtr());
  if (b == nullptr || bias.desc.data_type != FLOAT32 || bias.desc.count != out) return false;
  for (uint64_t o = 0; o < out; ++o)
    if (b[o] != 0.f) return false;
  return true;
}

void ConvolutionParameterARM::prepare() {
  if (bottoms.empty() || tops.empty()) return;
  // Decided while the loaded weights are still there.
  padsChannels_ = &kernels_ == &plainConvKernels() && weightsPadChannels();
  int64_t workspace = 0;
  // Decided once here: the converted layout depends on the thread count.
  const mvr_kernel_context* on = contextFor(algorithm_);
  if (algorithm_ == -1 || checkOn(on, algorithm_, &workspace) != 0) {
    int chosen;
    timed_ = nullptr;
    settles_ = false;
    switch (algorithmMode_) {
      case 2:
        chosen = chooseByTiming(false);
        break;
      case 4:
        chosen = chooseByTiming(true);
        break;
      case 8:
        chosen = chooseLeastMemory();
        break;
      default:
        chosen = chooseFixedOrder();
        // Nothing accepted: the field keeps its value and stays refused.
        if (chosen == -1) chosen = algorithm_;
        break;
    }
    algorithm_ = chosen;
    on = timed_ != nullptr ? timed_ : contextFor(algorithm_);
    if (algorithm_ == -1 || checkOn(on, algorithm_, &workspace) != 0) return;
  }
  run_ = on;
  racedWork_ = workAt(algorithm_, tops[0]->desc);
  const int64_t n = convertedSize(algorithm_);
  if (n == 0) return;
  uniARMFree(converted_);
  converted_ = nullptr;
  Block scratch(static_cast<size_t>(workspace));
  void* block = nullptr;
  if (!scratch.ok || !uniARMMalloc(&block, static_cast<size_t>(n)))
    throwInsufficientMemory(kernels_.paramUnit, __LINE__, static_cast<size_t>(scratch.ok ? n : workspace));
  const int status = mvr_conv2d_convert_weights(run_, kernelParam, &weights.desc, algorithm_,
                                                static_cast<const float*>(weights.getDataPtr()),
                                                scratch.data, static_cast<float*>(block));
  if (status != 0) {
    uniARMFree(block);
    throwCheckError(kernels_.paramUnit, __LINE__, status);
  }
  converted_ = static_cast<float*>(block);
  if (releaseLoadedWeights_ != 0 && weights.getMemory() != nullptr) weights.getMemory()->release();
}

size_t ConvolutionParameterARM::workspaceSize() {
  int64_t workspace = 0;
  if (algorithm_ == -1 || checkOn(runContext(), algorithm_, &workspace) != 0) return 0;
  return static_cast<size_t>(convertedSize(algorithm_));
}

std::string ConvolutionParameterARM::algorithmText() { return std::to_string(algorithm_); }

}  // namespace mvrwrapper
}  // namespace hpc
