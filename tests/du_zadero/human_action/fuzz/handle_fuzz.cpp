// Arbitrary package bytes must give a code or a handle, never a crash:
// create from the buffer, add them again as a sub-model, detect a grey and
// an NV21 frame with every bit asked for, destroy.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "du_zadero_human_action.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  du_zadero_handle_t handle = nullptr;
  const int length = static_cast<int>(size);
  if (du_zadero_human_action_create_from_buffer(data, length, 1u << 16, &handle) != 0) {
    du_zadero_human_action_create(nullptr, 1u << 16, &handle);
    if (handle == nullptr) return 0;
    du_zadero_human_action_add_sub_model_from_buffer(handle, data, length);
  }
  static std::vector<unsigned char> frame(64 * 48 * 3 / 2, 128);
  du_zadero_human_action_t result;
  du_zadero_human_action_detect(handle, frame.data(), 0, 64, 48, 64, 0, ~0ULL, &result);
  du_zadero_human_action_detect(handle, frame.data(), 3, 64, 48, 64, 1, ~0ULL, &result);
  du_zadero_human_action_destroy(handle);
  return 0;
}
