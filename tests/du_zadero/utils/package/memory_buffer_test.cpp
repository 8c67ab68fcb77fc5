/*
 * Exercises a byte buffer that either allocates its own memory or adopts a caller's together with
 * a release function, and then the loader that fills such buffers from a store of built-in
 * records. The buffer tests follow the data pointer, size, allocated flag and release function
 * through construction and destruction. The loader tests compare deciphered bytes with a known
 * pattern, then check that each failure keeps the caller's buffer and, for the test store, logs
 * exactly the expected lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "log_capture.h"
#include "resources/builtin_resource_store.h"
#include "utils/package/memory_buffer.h"

// A failed allocation must come back as null here, as it does without the
// address sanitizer, so that the buffer's own failure path runs.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  // Without this option the sanitizer would end the process at the 2^62-byte request below instead
  // of returning null.
  return "allocator_may_return_null=1";
}

namespace dovoradad {
extern const BuiltinRecordTable kPackageTestRecords;
}

namespace {

using dovoradad::ar::GXMemoryBuffer;
using dz_test::CapturedLog;
using dz_test::ErrorLine;

// The release function is a plain function pointer with no context argument, so its calls are
// recorded in globals. Each use has to reset the count first.
int g_releases = 0;
void* g_released = nullptr;
void CountRelease(void* data) {
  ++g_releases;
  g_released = data;
}

TEST(GXMemoryBuffer, SizeConstructor) {
  {
    GXMemoryBuffer empty(0);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0u);
    // Zero bytes is not a failure: the data is null, yet the flag and the release function are
    // those of a normal allocation, and free accepts null.
    EXPECT_TRUE(empty.allocated);
    EXPECT_EQ(empty.release, &std::free);
  }
  GXMemoryBuffer bytes(64);
  ASSERT_NE(bytes.data, nullptr);
  EXPECT_EQ(bytes.size, 64u);
  EXPECT_TRUE(bytes.allocated);
  EXPECT_EQ(bytes.release, &std::free);
  bytes.data[63] = 1;  // the sanitizer checks the extent

  std::unique_ptr<GXMemoryBuffer> huge;
  EXPECT_EQ(CapturedLog([&] { huge.reset(new GXMemoryBuffer(uint64_t{1} << 62)); }),
            ErrorLine("failed to allocate Buffer temp buffer"));
  EXPECT_EQ(huge->data, nullptr);
  EXPECT_EQ(huge->size, 0u);
  // A null release function tells a failed allocation from an empty buffer, which keeps std::free.
  EXPECT_EQ(huge->release, nullptr);
}

TEST(GXMemoryBuffer, AdoptedMemoryIsReleasedByItsFunctionOnly) {
  unsigned char stack_bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  {
    // A null release function makes this a mere view. Destroying it must not free the array, which
    // lives on the stack.
    GXMemoryBuffer view(stack_bytes, sizeof(stack_bytes), nullptr);
    EXPECT_FALSE(view.allocated);
    EXPECT_EQ(view.size, 8u);
  }
  EXPECT_EQ(stack_bytes[7], 8);

  g_releases = 0;
  {
    auto shared = std::make_shared<GXMemoryBuffer>(stack_bytes, 8, CountRelease);
    auto second = shared;
    // Both pointers share one buffer object, so dropping the first releases nothing. The single
    // release comes when second leaves the scope.
    shared.reset();
    EXPECT_EQ(g_releases, 0);
  }
  EXPECT_EQ(g_releases, 1);
  EXPECT_EQ(g_released, stack_bytes);

  // No bytes adopted: no size, and the release function is not called.
  g_releases = 0;
  {
    GXMemoryBuffer none(nullptr, 8, CountRelease);
    EXPECT_EQ(none.size, 0u);
  }
  EXPECT_EQ(g_releases, 0);
}

TEST(LoadBuiltinResource, DeciphersIntoASharedBuffer) {
  dovoradad::GXBuiltinResourceStore store(&dovoradad::kPackageTestRecords);
  std::shared_ptr<GXMemoryBuffer> out;
  ASSERT_TRUE(dovoradad::ar::LoadBuiltinResource(store, "pose_model", out));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->size, 100u);  // the plain length, not the stored 112
  // The flag is false although std::free releases the bytes: it marks memory the buffer allocated
  // itself, not memory it has to free.
  EXPECT_FALSE(out->allocated);
  EXPECT_EQ(out->release, &std::free);
  // Byte i holds i * 37 modulo 256, so byte 7 is 259 - 256 = 3. The assertion stops at the first
  // wrong byte.
  for (size_t i = 0; i < out->size; ++i) ASSERT_EQ(out->data[i], i * 37 % 256) << i;
}

TEST(LoadBuiltinResource, FailuresLeaveTheHeldBufferAlone) {
  dovoradad::GXBuiltinResourceStore store(&dovoradad::kPackageTestRecords);
  auto held = std::make_shared<GXMemoryBuffer>(16);
  std::shared_ptr<GXMemoryBuffer> out = held;
  const struct {
    const char* name;
    std::string log;
  } cases[] = {
      {"faceKeypoints", ErrorLine("can not find this script faceKeypoints\n") +
                            ErrorLine("load resource failed: faceKeypoints")},
      {"SetAlpha", ErrorLine("not encrypt memory\n") + ErrorLine("load resource failed: SetAlpha")},
      // Deciphered, but an empty resource is no resource.
      {"vertex2D", ErrorLine("load resource failed: vertex2D")},
  };
  for (const auto& c : cases) {
    // The whole log is compared, so an extra or missing line fails too. The first two names log
    // the store's reason before the loader's own line, the third only the latter.
    EXPECT_EQ(CapturedLog([&] {
                EXPECT_FALSE(dovoradad::ar::LoadBuiltinResource(store, c.name, out));
              }),
              c.log);
    // Compares the pointers, so even a new buffer with equal contents would fail.
    EXPECT_EQ(out, held);
  }
  // The library's own store: its only record is the plain default package.
  EXPECT_FALSE(dovoradad::ar::LoadBuiltinResource("__default_beautify", out));
  EXPECT_EQ(out, held);
}

}  // namespace
