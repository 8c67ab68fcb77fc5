// Which of two ways, the model's pool or the calling thread alone, a
// convolution runs on at one output shape, settled inside the network.
//
// The algorithm race runs a layer on its own, on buffers placed the way a
// split layer before it would leave them. In a forward the caches hold what
// the layers around it left instead, and two ways the race found close can
// lie far apart there (a 12 x 12 x 128 depthwise layer: 11 us on the pool,
// 15 to 27 us on the calling thread, which first pulls its input from the
// cores that wrote it); one noisy race run can also leave a large layer on
// the calling thread at two or three times its pool time. So the first
// forwards alternate the two ways, each run timed together with the layer
// after it (which reads what this one wrote, where it wrote it), and the
// way with the smaller median stays. Both ways compute every output the
// same way, so the values never change.
#pragma once

#include <cstdint>

#include "mvr_kernel_context.h"
#include "mvr_tensor_desc.h"

namespace hpc {
namespace mvrwrapper {

class WaySettle {
 public:
  // Timed runs of each way, after one untimed warm-up run of the first.
  static constexpr int kRuns = 5;

  WaySettle(const mvr_kernel_context* first, const mvr_kernel_context* second,
            const mvr_tensor_desc& out);

  // The way the next forward runs on: the chosen one once settled.
  const mvr_kernel_context* way() const;
  bool open() const { return chosen_ < 0; }
  bool fits(const mvr_tensor_desc& out) const;
  bool holds(const mvr_kernel_context* way) const { return ways_[0] == way || ways_[1] == way; }
  // Seconds of the forward that ran on way(), with the layer after it.
  void record(double seconds);

 private:
  const mvr_kernel_context* ways_[2];
  uint64_t dims_[4];
  double seconds_[2][kRuns] = {};
  int runs_ = 0;  // forwards recorded, the warm-up included
  int chosen_ = -1;
};

}  // namespace mvrwrapper
}  // namespace hpc
