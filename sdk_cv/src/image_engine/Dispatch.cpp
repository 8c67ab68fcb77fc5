// The common dispatch around an engine implementation: bring the input onto
// the run device, run, complete the output and bring it back.
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "DeviceContext/Context.h"
#include "dz/assert.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

// Prints the message and then throws it as std::invalid_argument, so control does not return to
// the caller. The format may consume up to three strings, and text past 511 characters is cut off.
void ImageLookupFail(const char* format, const char* a, const char* b, const char* c) {
  char text[512];
  std::snprintf(text, sizeof(text), format, a, b, c);
  std::fputs(text, stderr);
  std::fflush(stderr);
  std::string message(text);
  if (!message.empty() && message.back() == '\n') message.pop_back();
  throw std::invalid_argument(message);
}

// Replaces DEV_DEFAULT in place with the engine's first device. Another value must equal that
// first entry: velrix_cpu also lists DEV_CVFLOW, yet asking for it fails the check.
void CheckEngineDevice(const ImageEngine* engine, IMatDevice& device) {
  DZ_CHECK(!engine->SupportDevices().empty());
  if (device == DEV_DEFAULT) {
    device = engine->SupportDevices()[0];
    return;
  }
  DZ_CHECK(device == engine->SupportDevices()[0]);
}

IMat OnDevice(const IMat& in, IMatDevice device) {
  if (in.Device() == device) return in;
  return in.To(device, 1, 2, nullptr);
}

// `like` supplies the image count and the choice between one buffer and one per image, not pixels.
IMat NewImage(IMatDevice device, const IMat& like, int rows, int cols, PixelFormat format) {
  return IMat(device, like.Number(), rows, cols, format, AutoSteps(), like.PerImageBuffers());
}

IMat NewTensor(IMatDevice device, const IMat& like, const IMatDims& dims, ElementType type) {
  return IMat(device, dims, type, AutoSteps(), like.PerImageBuffers());
}

// Fills an output the caller already has. On the run device it is written in place; otherwise a
// temporary of the same layout is written, finished and copied over.
void RunImageFunc(const ImageEngine* engine, IMatDevice run_device, const IMat& in, IMat& out,
                   const std::function<void(const IMat&, IMat&)>& run) {
  const Context& ctx = GetDefaultContext();
  const AbstractDeviceContext& device = ctx.DeviceContext(run_device);
  IMat src = OnDevice(in, run_device);
  src.BeginAccess(engine->DeviceSide());
  if (out.Device() == run_device) {
    out.BeginAccess(engine->DeviceSide());
    run(src, out);
    // Must come before EndWrite, which is told with `false` that no work is pending.
    if (engine->Asynchronous()) device.Synchronize();
    out.EndWrite(engine->DeviceSide(), false);
    return;
  }
  IMat tmp = out.CloneLayout(run_device, 1, 2);
  run(src, tmp);
  if (engine->Asynchronous()) device.Synchronize();
  tmp.EndWrite(engine->DeviceSide(), false);
  tmp.CopyTo(out, true);
}

// async_flag works both ways: 1 on entry accepts an unfinished result, and on return it is still 1
// if work may be pending, otherwise 0. A null flag asks for a finished result.
IMat RunImageFunc(const ImageEngine* engine, IMatDevice run_device, const IMat& in, IMat out,
                const std::function<void(const IMat&, IMat&)>& run, int* async_flag) {
  const Context& ctx = GetDefaultContext();
  const AbstractDeviceContext& device = ctx.DeviceContext(run_device);
  IMat src = in;
  if (in.Device() != run_device) {
    // A local flag keeps the input transfer from changing the caller's async_flag, which is read
    // later.
    int transfer_flag = 1;
    src = in.To(run_device, 1, 2, &transfer_flag);
  }
  src.BeginAccess(engine->DeviceSide());
  run(src, out);
  const bool accepts_unfinished = async_flag != nullptr && *async_flag == 1;
  if (accepts_unfinished && engine->Asynchronous()) {
    // The device may still read the input while it writes the output.
    if (src.GetRep() != out.GetRep()) out.KeepAlive(src);
    out.EndWrite(engine->DeviceSide(), true);
    return out;
  }
  if (!accepts_unfinished && engine->Asynchronous()) device.Synchronize();
  if (async_flag != nullptr) *async_flag = 0;
  out.EndWrite(engine->DeviceSide(), false);
  return out;
}

}  // namespace sdk_cv
