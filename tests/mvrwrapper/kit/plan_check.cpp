/*
 * Turns the layer order of a planned net into lifetimes and reports tensors whose lifetimes
 * overlap on one Memory. The net without reuse serves only to tell which tensors are views of each
 * other; these are merged under one class name. Layers are numbered across all subnets, spans are
 * collected per class, then grouped by the Memory of the planned net and compared in pairs.
 */
#include "plan_check.h"

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

namespace mvr_test {

using hpc::mvrwrapper::Memory;
using hpc::mvrwrapper::NetImpl;
using hpc::mvrwrapper::Tensor;

namespace {

struct PlanSpan {
  // An empty span, so that the first min and max set it.
  long born = LONG_MAX, dies = LONG_MIN;
  std::string names;
};

const std::string& planNameOf(const NetImpl& net, const Tensor* t) {
  static const std::string unnamed = "?";
  for (const auto& entry : net.tensors)
    if (entry.second == t) return entry.first;
  return unnamed;
}

}  // namespace

std::vector<std::string> planConflicts(const hpc::mvrwrapper::Net& planned,
                                       const hpc::mvrwrapper::Net& separate) {
  const NetImpl& net = *planned.impl();
  const NetImpl& own = *separate.impl();
  // View classes: tensors sharing a Memory in the net without reuse.
  std::map<const Memory*, std::string> viewOf;
  std::map<std::string, std::string> classOf;
  for (const auto& [name, tensor] : own.tensors) {
    const Memory* m = tensor->isRawPtr() ? nullptr : tensor->getMemory();
    if (m == nullptr) continue;
    // emplace keeps an existing entry, so the first name met on a Memory becomes the class of all
    // that share it.
    classOf[name] = viewOf.emplace(m, name).first->second;
  }
  auto spanKey = [&](const std::string& name) {
    const auto it = classOf.find(name);
    return it != classOf.end() ? it->second : name;
  };

  std::map<std::string, PlanSpan> spans;  // by view class
  auto touch = [&](const Tensor* t, long at, bool write) {
    PlanSpan& s = spans[spanKey(planNameOf(net, t))];
    if (write) s.born = std::min(s.born, at);
    s.dies = std::max(s.dies, at);
  };
  for (const Tensor* t : net.inputs) touch(t, -1, true);
  long at = 0;
  for (const auto* subnet : net.subnets)
    for (const auto* layer : subnet->layers) {
      // Bottoms and tops get the same number: a layer's output may not take over the memory of an
      // input it is still reading.
      for (const Tensor* b : layer->bottoms) touch(b, at, false);
      for (const Tensor* t : layer->tops) touch(t, at, true);
      ++at;
    }
  for (const Tensor* t : net.outputs) touch(t, LONG_MAX, false);
  for (const std::string& name : net.protectedNames)
    if (net.tensors.count(name) != 0) touch(net.tensors.at(name), LONG_MAX, false);

  // Spans per Memory of the planned net, one per view class.
  std::map<const Memory*, std::map<std::string, PlanSpan*>> users;
  for (const auto& [name, tensor] : net.tensors) {
    const Memory* m = tensor->isRawPtr() ? nullptr : tensor->getMemory();
    const std::string key = spanKey(name);
    if (m == nullptr || spans.count(key) == 0) continue;
    PlanSpan& s = spans[key];
    if (s.born == LONG_MAX) s.born = s.dies;  // read only: lives where it is read
    s.names += s.names.empty() ? name : "," + name;
    users[m][key] = &s;
  }
  std::vector<std::string> conflicts;
  for (const auto& [memory, byClass] : users)
    for (auto a = byClass.begin(); a != byClass.end(); ++a)
      for (auto b = std::next(a); b != byClass.end(); ++b) {
        const PlanSpan &x = *a->second, &y = *b->second;
        // Spans 0 to 2 and 3 to 5 may share a Memory; 0 to 2 and 2 to 4 conflict, because layer 2
        // uses both.
        if (!(x.dies < y.born || y.dies < x.born)) conflicts.push_back(x.names + "/" + y.names);
      }
  return conflicts;
}

}  // namespace mvr_test
