// Arbitrary bytes through the engine's image decoder: either null with a
// reason, or a buffer of exactly width x height x channels bytes within the
// size limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gxrender/file_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int channels = 1 + data[0] % 4;
  int width = -1, height = -1;
  const char* reason = nullptr;
  unsigned char* pixels = gxrender::DecodeImageFromMemory(data + 1, size - 1, &width, &height, channels, &reason);
  if (!pixels) {
    if (!reason || width != 0 || height != 0) std::abort();
    return 0;
  }
  if (width < 1 || height < 1 || width > gxrender::kMaxImageSide || height > gxrender::kMaxImageSide) std::abort();
  // Touch the last byte: the buffer must hold every pixel.
  volatile unsigned char last = pixels[static_cast<size_t>(width) * height * channels - 1];
  (void)last;
  std::free(pixels);
  return 0;
}
