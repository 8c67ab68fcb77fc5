#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <utility>

#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kNetimplUnit = "mvrwrapper/netimpl";

// The most one net's planned tensors and workspace may take together. A
// description can ask for any size (a pad of tens of thousands makes a
// padded copy of gigabytes from a one-pixel input), and where the system
// overcommits memory such a block is granted and the process is killed when
// the layer fills it. The largest nets an effect runs take tens of megabytes.
constexpr uint64_t kMaxNetBytes = uint64_t{1} << 30;

// False, with a log line, when the bytes are more than one net may take.
bool netBytesFit(uint64_t bytes) {
  if (bytes <= kMaxNetBytes) return true;
  MVR_LOG(kNetimplUnit, "The net needs %llu bytes of memory, more than the %llu one net may take.\n",
          static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(kMaxNetBytes));
  return false;
}

// (SubNet, layer, bottom position) of a read, ordered as the net runs.
using ReadPoint = std::tuple<size_t, size_t, size_t>;

bool contains(const std::vector<Tensor*>& list, const Tensor* t) {
  return std::find(list.begin(), list.end(), t) != list.end();
}

}  // namespace

NetImpl::~NetImpl() {
  for (SubNet* subnet : subnets) delete subnet;
  for (auto& entry : tensors) delete entry.second;
  for (Memory* memory : ownedMemories) delete memory;
  delete workspace;
}

bool NetImpl::init(NetModelImpl* netModel) {
  if (initialised_ || netModel == nullptr) {
    MVR_LOG(kNetimplUnit, initialised_ ? "The net is already initialised.\n" : "The model is empty.\n");
    return false;
  }
  model = netModel;
  workspace = model->createMemory(0);

  // Split after the first data-dependent layer: what depends on its output
  // runs in a second SubNet, reshaped once the real count is known.
  const std::vector<LayerParameter*>& all = model->layers;
  std::vector<std::vector<LayerParameter*>> groups(1);
  size_t k = all.size();
  for (size_t i = 0; i < all.size(); ++i) {
    if (isDataDependentLayerType(all[i]->type)) {
      k = i;
      break;
    }
  }
  if (k + 1 >= all.size()) {
    groups[0] = all;
  } else {
    groups.resize(2);
    groups[0].assign(all.begin(), all.begin() + static_cast<long>(k) + 1);
    std::set<const ModelTensor*> dependent;
    if (!all[k]->tops.empty()) dependent.insert(all[k]->tops[0]);
    for (size_t i = k + 1; i < all.size(); ++i) {
      bool depends = false;
      for (const ModelTensor* bottom : all[i]->bottoms) depends = depends || dependent.count(bottom) != 0;
      if (depends) {
        groups[1].push_back(all[i]);
        dependent.insert(all[i]->tops.begin(), all[i]->tops.end());
      } else {
        groups[0].push_back(all[i]);
      }
    }
  }

  std::vector<SubNet*> made;
  // What a failed set-up made goes with it, also when a part throws (a layer
  // that cannot be made): the caller sees the error, not a leak.
  const auto discard = [&] {
    for (SubNet* s : made) delete s;
    for (auto& entry : tensors) delete entry.second;
    tensors.clear();
  };
  try {
    for (const auto& group : groups) {
      SubNet* subnet = model->createSubNet();
      made.push_back(subnet);
      if (!subnet->init(model, group, tensors)) {
        discard();
        return false;
      }
    }
  } catch (...) {
    discard();
    throw;
  }
  for (auto& entry : tensors) entry.second->owner = this;
  subnets = std::move(made);
  for (ModelTensor* input : model->inputs) {
    const auto it = tensors.find(input->name);
    if (it != tensors.end()) inputs.push_back(it->second);
  }
  for (ModelTensor* output : model->outputs) {
    const auto it = tensors.find(output->name);
    if (it != tensors.end()) outputs.push_back(it->second);
  }
  if (reuseMemory) foldIntoWriters();
  planMemory();
  initialised_ = true;
  return true;
}

void NetImpl::foldIntoWriters() {
  std::map<const Tensor*, int> readers;
  for (SubNet* subnet : subnets)
    for (Layer* layer : subnet->layers)
      for (const Tensor* bottom : layer->bottoms) ++readers[bottom];
  std::set<const Tensor*> pinned(outputs.begin(), outputs.end());
  const std::set<const Tensor*> netInputs(inputs.begin(), inputs.end());
  for (auto& entry : tensors)
    if (protectedNames.count(entry.first) != 0) pinned.insert(entry.second);
  // A channel padding copy (as converted networks pad a residual before
  // summing it) whose only reader can take its source instead, when the
  // source keeps its values until that reader runs: the copy is left out.
  for (SubNet* subnet : subnets) {
    const auto& layers = subnet->layers;
    for (size_t j = 0; j + 1 < layers.size(); ++j) {
      Layer* copy = layers[j];
      Tensor* source = copy->channelPadOf();
      if (source == nullptr) continue;
      const Tensor* padded = copy->tops[0];
      if (readers[padded] != 1 || pinned.count(padded) != 0) continue;
      size_t k = j + 1;
      while (k < layers.size() && !contains(layers[k]->bottoms, padded)) ++k;
      if (k == layers.size()) continue;
      bool rewritten = false;
      for (size_t i = j + 1; i < k; ++i) rewritten = rewritten || contains(layers[i]->tops, source);
      const auto& bottoms = layers[k]->bottoms;
      const size_t index =
          static_cast<size_t>(std::find(bottoms.begin(), bottoms.end(), padded) - bottoms.begin());
      if (!rewritten && layers[k]->takePaddedOperand(index, source)) {
        copy->leaveUnwritten();
        --readers[padded];
        ++readers[source];
      }
    }
  }
  // A layer whose top only a two-term sum reads may write that sum itself,
  // adding the other term as it stores (the detector's residual sums after
  // their 1x1 products): the sum then writes over that top, so that both
  // leave the result in one place; not for a sum whose top the caller reads.
  // The other term must hold its values when the writer runs: no layer
  // between the two writes it.
  for (SubNet* subnet : subnets) {
    const auto& layers = subnet->layers;
    for (size_t j = 0; j + 1 < layers.size(); ++j) {
      Layer* writer = layers[j];
      if (writer->tops.size() != 1) continue;
      const Tensor* value = writer->tops[0];
      if (readers[value] != 1 || pinned.count(value) != 0 || netInputs.count(value) != 0) continue;
      size_t k = j + 1;
      while (k < layers.size() && !contains(layers[k]->bottoms, value)) ++k;
      if (k == layers.size() || layers[k]->bottoms.size() != 2 || layers[k]->tops.size() != 1 ||
          pinned.count(layers[k]->tops[0]) != 0)
        continue;
      const auto& bottoms = layers[k]->bottoms;
      const size_t index =
          static_cast<size_t>(std::find(bottoms.begin(), bottoms.end(), value) - bottoms.begin());
      const Tensor* other = bottoms[1 - index];
      bool rewritten = other == value;
      for (size_t i = j + 1; i < k; ++i) rewritten = rewritten || contains(layers[i]->tops, other);
      if (!rewritten) writer->takeSum(layers[k], index);
    }
  }
  // A product of two affine maps of one value, one of them clipped to
  // [0, 6] (two Scales of the value, a ReLU6 of one of them, then the
  // product, one after the other, as converted networks write a hard
  // swish): the product computes both maps as it reads the value, in one
  // pass, and the three layers before it run nothing. Their tops must be
  // wanted by nobody else.
  for (SubNet* subnet : subnets) {
    const auto& layers = subnet->layers;
    for (size_t j = 0; j + 3 < layers.size(); ++j) {
      Layer* clip = layers[j + 2];
      Layer* product = layers[j + 3];
      float affine[4];
      if (!clip->rectifier6() || product->bottoms.size() != 2 || layers[j]->tops.size() != 1 ||
          layers[j + 1]->tops.size() != 1)
        continue;
      // The map the ReLU6 clips is the gate; the other is the factor.
      const bool gateSecond = clip->bottoms[0] == layers[j + 1]->tops[0];
      Layer* factor = layers[gateSecond ? j : j + 1];
      Layer* gate = layers[gateSecond ? j + 1 : j];
      if (!factor->affineMap(&affine[0], &affine[1]) || !gate->affineMap(&affine[2], &affine[3]) ||
          clip->bottoms[0] != gate->tops[0] || factor->bottoms[0] != gate->bottoms[0])
        continue;
      Tensor* source = factor->bottoms[0];
      const Tensor* chain[3] = {factor->tops[0], gate->tops[0], clip->tops[0]};
      bool apart = true;
      for (int a = 0; a < 3; ++a) {
        apart = apart && chain[a] != source && readers[chain[a]] == 1 && pinned.count(chain[a]) == 0;
        for (int b = 0; b < a; ++b) apart = apart && chain[a] != chain[b];
      }
      const auto& bottoms = product->bottoms;
      const size_t index = bottoms[0] == chain[2] ? 0 : 1;
      if (!apart || bottoms[index] != chain[2] || bottoms[1 - index] != chain[0] ||
          !product->takeClippedGate(index, source, affine))
        continue;
      factor->leaveUnwritten();
      gate->leaveUnwritten();
      clip->leaveUnwritten();
      readers[source] -= 1;  // read twice before, by one layer now
      for (const Tensor* t : chain) --readers[t];
    }
  }
  // An element-wise layer writes over a bottom that nothing reads after it:
  // its stores then find the lines they write already in the cache (the
  // detector's 256 network 1-2% faster on one thread and 6-7% on four, the
  // alignment network 0-1% and 2-6%). Not over a net input, the caller's
  // data, nor for a top the caller reads.
  for (SubNet* subnet : subnets)
    for (Layer* layer : subnet->layers) {
      if (layer->tops.size() != 1 || pinned.count(layer->tops[0]) != 0) continue;
      for (size_t u = 0; u < layer->bottoms.size(); ++u) {
        const Tensor* b = layer->bottoms[u];
        if (readers[b] == 1 && pinned.count(b) == 0 && netInputs.count(b) == 0 &&
            layer->writeOver(u))
          break;
      }
    }
  // A plain ReLU, a ReLU6, a per-channel PReLU or a per-channel Scale right
  // after the layer that writes its bottom. Where it has a top of its own, the values
  // it reads must be wanted by nobody else: no other reader, not an output,
  // not protected. A layer folded into its writer hands what comes after it
  // on to that writer (a BatchNorm takes its Scale, then the ReLU after it).
  std::map<const Layer*, Layer*> writerOf;
  for (SubNet* subnet : subnets)
    for (size_t j = 0; j + 1 < subnet->layers.size(); ++j) {
      Layer* writer = subnet->layers[j];
      Layer* next = subnet->layers[j + 1];
      const Tensor* biases = nullptr;
      const Tensor* slopes = next->channelSlopes();
      const Tensor* factors = next->channelScale(&biases);
      const bool six = next->rectifier6();
      const bool rectifier = slopes != nullptr || next->plainRectifier();
      if ((!rectifier && !six && factors == nullptr) || writer->tops.size() != 1 ||
          next->bottoms[0] != writer->tops[0])
        continue;
      const Tensor* values = writer->tops[0];
      const bool inPlace = next->tops[0] == values;
      if (!inPlace && (readers[values] != 1 || pinned.count(values) != 0)) continue;
      const auto host = writerOf.find(writer);
      Layer* taker = host != writerOf.end() ? host->second : writer;
      const bool taken = six         ? taker->takeRectifier6()
                         : rectifier ? taker->takeRectifier(slopes)
                                     : taker->takeChannelScale(factors, biases);
      if (taken) {
        next->foldIntoBottom();
        writerOf[next] = taker;
      }
    }
}

void NetImpl::planMemory() {
  const uint32_t device = model->options.device & MT_DeviceMask;
  // Free memories with the flags of the tensor that gave each back, and the
  // largest byte size (at the model's shapes) each was planned for.
  std::vector<std::pair<uint32_t, Memory*>> pool;
  std::map<const Memory*, size_t> planned;
  auto fresh = [&](Tensor* t) {
    Memory* memory = model->createMemory(0);
    ownedMemories.push_back(memory);
    t->setMemory(memory, device | MT_Planned);
    planned[memory] = t->byteSize();
  };
  // Best fit: the smallest free memory that holds the tensor, else the
  // largest one (growing it adds less than a new one would). Taking any
  // free memory in turn lets a small tensor hold on to a large block while
  // a later large tensor needs a new one.
  auto take = [&](Tensor* t) {
    if (pool.empty()) return fresh(t);
    const size_t need = t->byteSize();
    size_t best = 0;
    for (size_t i = 1; i < pool.size(); ++i) {
      const size_t have = planned[pool[i].second], bestHave = planned[pool[best].second];
      const bool fits = have >= need, bestFits = bestHave >= need;
      if (fits != bestFits ? fits : fits ? have < bestHave : have > bestHave) best = i;
    }
    const auto entry = pool[best];
    pool.erase(pool.begin() + static_cast<long>(best));
    size_t& size = planned[entry.second];
    size = std::max(size, need);
    t->setMemory(entry.second, entry.first & ~static_cast<uint32_t>(MT_OwnsMemory));
  };
  auto unbacked = [](const Tensor* t) { return t->getMemory() == nullptr && !t->isRawPtr(); };

  // Last read of every tensor, to tell when its memory is free.
  std::map<const Tensor*, ReadPoint> lastRead;
  for (size_t s = 0; s < subnets.size(); ++s)
    for (size_t j = 0; j < subnets[s]->layers.size(); ++j) {
      const auto& bottoms = subnets[s]->layers[j]->bottoms;
      for (size_t u = 0; u < bottoms.size(); ++u) lastRead[bottoms[u]] = ReadPoint(s, j, u);
    }
  std::set<const Tensor*> pinned;  // never handed on: protected or outputs
  for (auto& entry : tensors)
    if (protectedNames.count(entry.first) != 0) pinned.insert(entry.second);
  pinned.insert(outputs.begin(), outputs.end());

  // Alias groups: tensors that view one Memory (a top a layer bound to its
  // bottom's memory); a group's memory is free only when all are.
  std::map<const Tensor*, size_t> groupOf;
  std::vector<std::vector<const Tensor*>> groups;
  auto join = [&](const Tensor* b, const Tensor* t) {
    auto it = groupOf.find(b);
    if (it == groupOf.end()) {
      groupOf[b] = groups.size();
      groups.push_back({b});
      it = groupOf.find(b);
    }
    if (groupOf.count(t) != 0) return;
    groupOf[t] = it->second;
    groups[it->second].push_back(t);
  };

  // An input's memory is handed on after its last read like any other:
  // callers write every input before each run.
  for (NamedTensor* input : inputs)
    if (unbacked(input)) fresh(input);
  for (size_t s = 0; s < subnets.size(); ++s) {
    for (size_t j = 0; j < subnets[s]->layers.size(); ++j) {
      Layer* layer = subnets[s]->layers[j];
      for (Tensor* bottom : layer->bottoms)
        if (unbacked(bottom)) take(bottom);
      layer->bindData();
      for (Tensor* top : layer->tops) {
        if (unbacked(top)) {
          take(top);
          continue;
        }
        // A top the layer bound to a bottom's memory: that memory must hold
        // it too.
        const auto at = planned.find(top->getMemory());
        if (at != planned.end()) at->second = std::max(at->second, top->byteSize());
        if (reuseMemory && !contains(layer->bottoms, top) && top->getMemory() != nullptr) {
          for (Tensor* bottom : layer->bottoms)
            if (bottom->getMemory() == top->getMemory()) join(bottom, top);
        }
      }
      if (!reuseMemory) continue;
      for (size_t u = 0; u < layer->bottoms.size(); ++u) {
        Tensor* b = layer->bottoms[u];
        if ((b->getFlags() & MT_Planned) == 0 || b->getMemory() == nullptr) continue;
        bool keep = contains(layer->tops, b);
        for (Tensor* top : layer->tops) keep = keep || top->getMemory() == b->getMemory();
        const auto g = groupOf.find(b);
        const std::vector<const Tensor*> alone{b};
        const auto& members = g != groupOf.end() ? groups[g->second] : alone;
        const ReadPoint now(s, j, u);
        for (const Tensor* m : members) {
          const auto read = lastRead.find(m);
          keep = keep || pinned.count(m) != 0 || (read != lastRead.end() && read->second > now);
        }
        if (!keep) pool.emplace_back(b->getFlags(), b->getMemory());
      }
    }
  }
}

void NetImpl::releaseMemories() {
  for (Memory* memory : ownedMemories) memory->release();
}

bool NetImpl::prepare() {
  if (!initialised_) {
    MVR_LOG(kNetimplUnit, "prepare needs a successful init.\n");
    return false;
  }
  prepared_ = false;
  try {
    // Blocks that still fit are kept: a net reshaped back and forth (a
    // detector's scales) would otherwise take fresh pages on every run.
    for (SubNet* subnet : subnets) subnet->reshapeAll();
    for (auto& entry : tensors) entry.second->recordMemoryRequirement();
    // Summed with each term bounded first, so the sum cannot wrap.
    uint64_t planned = 0;
    for (Memory* memory : ownedMemories)
      planned += std::min<uint64_t>(memory->requiredSize, kMaxNetBytes + 1);
    if (!netBytesFit(planned)) {
      releaseMemories();
      return false;
    }
    for (Memory* memory : ownedMemories) {
      if (memory->data() == nullptr || memory->capacity() < memory->requiredSize)
        memory->allocate();
    }
    size_t workspaceBytes = 0;
    for (SubNet* subnet : subnets) {
      subnet->checkAll();
      for (Layer* layer : subnet->layers) workspaceBytes = std::max(workspaceBytes, layer->workspaceSize);
    }
    if (!netBytesFit(planned + std::min<uint64_t>(workspaceBytes, kMaxNetBytes + 1))) {
      releaseMemories();
      return false;
    }
    if (workspace->data() == nullptr || workspace->capacity() < workspaceBytes)
      workspace->reserve(workspaceBytes);
    for (SubNet* subnet : subnets)
      for (Layer* layer : subnet->layers) layer->workspace = workspace->data();
    for (SubNet* subnet : subnets) subnet->createExecutors();
  } catch (const insufficient_memory&) {
    releaseMemories();
    return false;
  } catch (const check_error& e) {
    MVR_LOG(kNetimplUnit, "%s\n", getStatusName(e.status()));
    return false;
  }
  prepared_ = true;
  return true;
}

void NetImpl::requirePrepared() {
  if (prepared_) return;
  MVR_LOG(kNetimplUnit, "The net runs only after a successful prepare.\n");
  throwCheckError(kNetimplUnit, __LINE__, MVR_NOT_INITIALIZED);
}

void NetImpl::reshapeFollowing(size_t index) {
  SubNet* next = subnets[index];
  // Memory and workspace keep their prepare-time sizes, the upper bounds; a
  // shape beyond them would run over the end of a buffer.
  prepared_ = false;
  next->reshapeAll();
  for (Layer* layer : next->layers) {
    for (const auto* list : {&layer->bottoms, &layer->tops})
      for (Tensor* t : *list) {
        Memory* memory = t->getMemory();
        // The requirement also holds what an in-place layer shaped smaller
        // (see SubNet::reshapeAll).
        const size_t needed = memory != nullptr ? std::max(t->byteSize(), memory->requiredSize) : 0;
        if (memory != nullptr && needed > memory->capacity()) {
          MVR_LOG(kNetimplUnit, "A reshaped tensor needs %zu bytes, more than its %zu.\n", needed,
                  memory->capacity());
          throwCheckError(kNetimplUnit, __LINE__, MVR_MISMATCHED_DIMENSIONS);
        }
      }
  }
  next->checkAll();
  for (Layer* layer : next->layers) {
    if (layer->workspaceSize > workspace->capacity()) {
      MVR_LOG(kNetimplUnit, "A reshaped layer needs %zu workspace bytes, more than %zu.\n",
              layer->workspaceSize, workspace->capacity());
      throwCheckError(kNetimplUnit, __LINE__, MVR_MISMATCHED_DIMENSIONS);
    }
  }
  next->createExecutors();
  prepared_ = true;
}

namespace {

// Tells the model a forward runs for the lifetime of the object, so a pool's
// workers stay awake from one layer to the next.
class ForwardRunning {
 public:
  explicit ForwardRunning(NetModelImpl* model) : model_(model) { model_->forwardRunning(true); }
  ~ForwardRunning() { model_->forwardRunning(false); }
  ForwardRunning(const ForwardRunning&) = delete;
  ForwardRunning& operator=(const ForwardRunning&) = delete;

 private:
  NetModelImpl* model_;
};

}  // namespace

void NetImpl::forward() {
  try {
    requirePrepared();
    const ForwardRunning running(model);
    for (size_t i = 0; i < subnets.size(); ++i) {
      subnets[i]->forwardAll();
      if (i + 1 < subnets.size() && subnets[i]->watchedShapeChanged()) reshapeFollowing(i + 1);
    }
    model->afterForward();
  } catch (...) {
    MVR_LOG(kNetimplUnit, "Exception caught!!!\n");
    throw;
  }
}

void NetImpl::forwardRange(const std::string& first, const std::string& last) {
  requirePrepared();
  const ForwardRunning running(model);
  for (size_t i = 0; i < subnets.size(); ++i) {
    subnets[i]->forwardRange(first, last);
    if (i + 1 < subnets.size() && subnets[i]->watchedShapeChanged()) reshapeFollowing(i + 1);
  }
}

void NetImpl::refreshLayer(Layer* layer) {
  for (SubNet* subnet : subnets) subnet->refreshExecutor(layer);
}

Net::Net() : impl_(new NetImpl()) {}

Net::~Net() { delete impl_; }

void Net::setMemoryReuse(bool reuse) { impl_->reuseMemory = reuse; }

void Net::protectTensor(const std::string& name) { impl_->protectedNames.insert(name); }

bool Net::init(NetModel& model) { return impl_->init(model.impl()); }

bool Net::prepare() { return impl_->prepare(); }

void Net::forward() { impl_->forward(); }

void Net::forwardRange(const std::string& firstLayer, const std::string& lastLayer) {
  impl_->forwardRange(firstLayer, lastLayer);
}

NamedTensor* Net::getTensorByName(const std::string& name) const {
  const auto it = impl_->tensors.find(name);
  return it != impl_->tensors.end() ? it->second : nullptr;
}

Layer* Net::getLayerByName(const std::string& name) const {
  for (SubNet* subnet : impl_->subnets)
    for (Layer* layer : subnet->layers)
      if (layer->param != nullptr && layer->param->name == name) return layer;
  return nullptr;
}

const std::vector<NamedTensor*>& Net::getInputTensors() const { return impl_->inputs; }

const std::vector<NamedTensor*>& Net::getOutputTensors() const { return impl_->outputs; }

unsigned Net::getDevice() const {
  return impl_->model != nullptr ? impl_->model->options.device : 0;
}

}  // namespace mvrwrapper
}  // namespace hpc
