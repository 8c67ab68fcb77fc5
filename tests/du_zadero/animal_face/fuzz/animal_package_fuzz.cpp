// libFuzzer target: package bytes -> animal-face handle from the buffer ->
// one track call on a small grey frame. Any code is fine; a crash, a leak
// or an out-of-bounds access is not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "du_zadero_animal_face.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  du_zadero_animal_face_handle_t handle = nullptr;
  // Single-thread, video mode: the whole run stays on this thread.
  if (du_zadero_tracker_animal_face_create_from_buffer(data, static_cast<int>(size), 0x10000,
                                                       &handle) != 0) {
    return 0;
  }
  static std::vector<unsigned char> frame(64 * 48, 100);
  gx_animal_face_t* faces = nullptr;
  int count = 0;
  du_zadero_tracker_animal_face_track(handle, frame.data(), GX_PIX_FMT_GRAY8, 64, 48, 64,
                                      GX_CLOCKWISE_ROTATE_0,
                                      GX_DETECT_CAT_FACE | GX_DETECT_DOG_FACE, &faces, &count);
  du_zadero_tracker_animal_face_destroy(handle);
  return 0;
}
