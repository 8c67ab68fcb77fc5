// The alpha = 1, beta = 0 pair that layers hand to the kernel entries which
// blend their result into the output (out = alpha * result + beta * out):
// every layer here overwrites its output.
#pragma once

namespace hpc {
namespace mvrwrapper {

inline constexpr float kOne = 1.0f;
inline constexpr float kZero = 0.0f;

}  // namespace mvrwrapper
}  // namespace hpc
