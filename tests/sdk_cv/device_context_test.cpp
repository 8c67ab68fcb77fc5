// Device names, the device factory, the CPU device context and the default
// context.
#include <gtest/gtest.h>

#include "DeviceContext/CPU/DeviceContextCPU.h"
#include "DeviceContext/Context.h"
#include "DeviceContext/DeviceFactory.h"
#include "after_static_destruction.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {
namespace {

TEST(DeviceName, KnownAndUnknownDevices) {
  EXPECT_STREQ(DeviceName(DEV_CPU), "DEV_CPU");
  EXPECT_STREQ(DeviceName(DEV_NNIE), "DEV_NNIE");
  EXPECT_STREQ(DeviceName(DEV_CVFLOW), "DEV_CVFLOW");
  EXPECT_STREQ(DeviceName(DEV_DEFAULT), "DEV_UNKNOW");
  EXPECT_STREQ(DeviceName(DEV_NONE), "DEV_UNKNOW");
  EXPECT_STREQ(DeviceName(42), "DEV_UNKNOW");
}

struct MarkedContext : DeviceContextCPU {
  explicit MarkedContext(int mark) : mark(mark) {}
  int mark;
};

TEST(DeviceFactory, LoadTimeRegistrationOfTheCpu) {
  const auto& entries = DeviceFactory::Instance().Entries();
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries.count(DEV_CPU), 1u);
  EXPECT_EQ(entries.at(DEV_CPU).name, "DeviceContextCPU");
  EXPECT_EQ(entries.at(DEV_CPU).priority, 10);
  auto ctx = DeviceFactory::Instance().Create(DEV_CPU);
  EXPECT_NE(dynamic_cast<DeviceContextCPU*>(ctx.get()), nullptr);
}

TEST(DeviceFactory, HigherPriorityReplacesEqualIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DeviceFactory factory;
  factory.registerDeviceCreator(DEV_CPU, [] { return new MarkedContext(1); }, "DeviceContextCPU", 10);
  factory.registerDeviceCreator(DEV_CPU, [] { return new MarkedContext(2); }, "Faster", 11);
  EXPECT_EQ(factory.Entries().at(DEV_CPU).name, "Faster");
  auto created = factory.Create(DEV_CPU);
  EXPECT_EQ(static_cast<MarkedContext*>(created.get())->mark, 2);
  EXPECT_DEATH(factory.registerDeviceCreator(DEV_CPU, [] { return new MarkedContext(3); },
                                             "Again", 11),
               "registerDeviceCreator failed : DEV_CPU Again\n.*Assert failed: 0");
  EXPECT_DEATH(factory.Create(DEV_CUDA), "device not found : DEV_CUDA");
  factory.registerDeviceCreator(DEV_OCL, nullptr, "Empty", 1);
  EXPECT_THROW(factory.Create(DEV_OCL), std::bad_function_call);
}

TEST(DeviceContextCPU, AllocateCopyAndSync) {
  DeviceContextCPU cpu;
  IMatBuffer empty;
  cpu.Allocate(empty, 0);  // may be null, must not throw
  IMatBuffer block;
  cpu.Allocate(block, 64);
  ASSERT_NE(block.first, nullptr);
  EXPECT_EQ(block.second.get(), block.first);

  IMat a(DEV_CPU, 1, 2, 2, PIX_FMT_GRAY8);
  IMat b(DEV_CPU, 1, 2, 2, PIX_FMT_GRAY8);
  a.Data(0)[3] = 9;
  int async = 1;
  cpu.Copy(a, b, false, &async);
  EXPECT_EQ(async, 0);
  EXPECT_EQ(b.Data(0)[3], 9);
  EXPECT_NE(dynamic_cast<SyncObjectCPU*>(cpu.CreateSyncObject({}).get()), nullptr);
}

TEST(DefaultContext, EnginesDevicesAndOverrides) {
  const Context& ctx = GetDefaultContext();
  ASSERT_EQ(ctx.engines.size(), 2u);
  EXPECT_EQ(ctx.engines[0], velrix_cpu_engine());
  EXPECT_EQ(ctx.engines[1], internal_cpu_engine());
  EXPECT_EQ(ctx.engines[0]->Name(), "velrix_cpu");
  EXPECT_EQ(ctx.engines[1]->Name(), "internal_cpu");
  for (const ImageEngine* engine : ctx.engines) {
    EXPECT_EQ(engine->SupportDevices(),
              (std::vector<IMatDevice>{DEV_CPU, DEV_CVFLOW, DEV_NNIE}));
    EXPECT_FALSE(engine->DeviceSide());
    EXPECT_FALSE(engine->Asynchronous());
  }
  EXPECT_FALSE(ctx.alignment);
  for (int d = 0; d < kDeviceSlots; ++d) EXPECT_EQ(ctx.HasDevice(d), d == DEV_CPU) << d;
  EXPECT_THROW(ctx.DeviceContext(DEV_CUDA), std::invalid_argument);
  EXPECT_THROW(ctx.DeviceContext(99), std::invalid_argument);
  const ImageEngine* overrides[] = {
      ctx.engine_resize,   ctx.engine_crop,          ctx.engine_rotate,
      ctx.engine_flip,     ctx.engine_cvt,           ctx.engine_warp_affine,
      ctx.engine_warp_perspective, ctx.engine_cvt_layout, ctx.engine_cvt_type,
      ctx.engine_normalize, ctx.engine_zscore_normalize, ctx.engine_gaussian_blur};
  for (const ImageEngine* e : overrides) EXPECT_EQ(e, nullptr);
}

// A camera thread may still be converting a frame when the application exits:
// the context, its engines and the operation registries must still answer.
TEST(DefaultContext, AnswersAfterStaticDestruction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dz_test::RunAfterStaticDestruction([] {
                const Context& context = GetDefaultContext();
                if (!context.HasDevice(DEV_CPU) || context.engines.size() != 2u) return 1;
                for (const ImageEngine* engine : {internal_cpu_engine(), velrix_cpu_engine()}) {
                  if (engine->SupportDevices().empty() || engine->SupportDevices()[0] != DEV_CPU)
                    return 2;
                }
                if (ImageEngineByName("velrix_cpu") != velrix_cpu_engine()) return 3;
                size_t conversions = 0;  // walks the registry's nodes
                for (const auto& entry : cvt_color_funcs()) conversions += entry.second.size();
                return conversions == 0 ? 4 : 0;
              }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sdk_cv
