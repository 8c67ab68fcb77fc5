/*
 * Supplies doubles for the beautify and color filter engines that write the calls they receive as
 * text into one shared list, so a test can compare calls and their order across both. While a
 * ScopedEngineDoubles lives, the factories hand out these doubles, or null. Script() works the
 * other way: a test sets results there and the doubles read them at each call. Module and package
 * callbacks are copied into two further lists, which that scope does not clear.
 */
#include "effect_handle_kit.h"

#include <cstdio>
#include <stdexcept>

#include "effect/module/package_manager.h"

namespace dz_test {

namespace {

using dovoradad::ar::effect::GXColorFilterFactory;
using dovoradad::ar::effect::GXEffectBeautifyLink;
using dovoradad::ar::effect::GXEffectColorFilterLink;

// Numbers go through %g, so whole ones print without decimals: setParam(4, 0, 0.5f) is recorded as
// "param 4 0 0.5". Six significant digits are kept, and arguments the format does not use are
// ignored.
std::string Line(const char* format, double a = 0, double b = 0, double c = 0) {
  char text[128];
  std::snprintf(text, sizeof(text), format, a, b, c);
  return text;
}

class RecordingBeautify : public GXEffectBeautifyLink {
 public:
  void resetParams() override { EngineCalls().push_back("reset"); }
  int setParam(int id, int whiten, float strength) override {
    EngineCalls().push_back(Line("param %g %g %g", id, whiten, strength));
    return 0;
  }
  int setMode(int modeId, int mode) override {
    EngineCalls().push_back(Line("mode %g %g", modeId, mode));
    mode_ = mode;
    return 0;
  }
  // Reads of a mode are recorded too, and the answer is the last mode set under any id.
  int getMode(int modeId, int* out) override {
    EngineCalls().push_back(Line("get mode %g", modeId));
    *out = mode_;
    return 0;
  }
  int setConfig(int parameter, float value) override {
    EngineCalls().push_back(Line("config %g %g", parameter, value));
    config_ = value;
    configSet_ = true;
    return 0;
  }
  // Fails and leaves the output alone until setConfig has been called, then gives the last value
  // whatever the parameter. Not recorded.
  int getConfig(int, float* out) override {
    if (!configSet_) return -1;
    *out = config_;
    return 0;
  }
  uint64_t getDetectConfig() override {
    EngineCalls().push_back("detect");
    // Thrown after the call is recorded, so a test can still see that detection was asked for.
    if (Script().throwInDetect) throw std::runtime_error("engine failure");
    return Script().detectBits;
  }
  int loadResource(const char* path) override {
    // A null path gets its own text, since a std::string can't be built from a null pointer.
    EngineCalls().push_back(path ? std::string("resource ") + path : "resource none");
    return 0;
  }
  int loadResourceFromBuffer(const void*, int length) override {
    EngineCalls().push_back(Line("resource bytes %g", length));
    return Script().loadResult;
  }
  void releaseReadBuffer() override { EngineCalls().push_back("release read buffer"); }
  void setMaskTextures(const dovoradad::ar::effect::GXMaskTexture& skin,
                       const dovoradad::ar::effect::GXMaskTexture& background) override {
    EngineCalls().push_back(Line("masks %g %g", skin.id, background.id));
  }
  int render(uint32_t source, int width, int height, int rotation, uint32_t destination,
             const du_zadero_human_action_t*, du_zadero_human_action_t*,
             const std::shared_ptr<dovoradad::ar::effect::GXExtraInfo>&) override {
    EngineCalls().push_back(Line("render %gx%g rotate %g", width, height, rotation));
    // The first argument tells the engines apart: 0 here, 2 in the filter. Drawing comes before
    // the scripted result, so it happens even when that result is a failure.
    if (Script().draw) Script().draw(0, source, destination, width, height);
    return Script().renderResult;
  }

 private:
  int mode_ = 0;
  float config_ = 0.0f;
  bool configSet_ = false;
};

class RecordingFilter : public GXEffectColorFilterLink {
 public:
  int setParam(int parameter, float value) override {
    EngineCalls().push_back(Line("filter param %g %g", parameter, value));
    strength_ = value;
    return 0;
  }
  int getParam(int parameter, float* out) override {
    *out = parameter == 1 ? Script().styleLoaded : strength_;
    return 0;
  }
  int setStyle(const char* path) override {
    EngineCalls().push_back(path ? std::string("filter style ") + path : "filter style none");
    return 0;
  }
  int setStyleFromBuffer(const void*, int length) override {
    EngineCalls().push_back(Line("filter style bytes %g", length));
    return Script().loadResult;
  }
  int resetOutputBufferCache() override {
    EngineCalls().push_back("filter release read buffer");
    return 0;
  }
  int processTexture(uint32_t source, int width, int height, uint32_t destination) override {
    EngineCalls().push_back(Line("filter %gx%g", width, height));
    if (Script().draw) Script().draw(2, source, destination, width, height);
    return Script().renderResult;
  }

 private:
  float strength_ = 0.0f;
};

std::unique_ptr<GXEffectBeautifyLink> MakeRecordingBeautify() {
  return std::unique_ptr<GXEffectBeautifyLink>(new RecordingBeautify());
}
std::unique_ptr<GXEffectBeautifyLink> MakeNoBeautify() { return nullptr; }
std::unique_ptr<GXEffectColorFilterLink> MakeRecordingFilter() {
  return std::unique_ptr<GXEffectColorFilterLink>(new RecordingFilter());
}
std::unique_ptr<GXEffectColorFilterLink> MakeNoFilter() { return nullptr; }

}  // namespace

std::vector<std::string>& EngineCalls() {
  // Created on first use, so it is ready whichever file's statics are set up first.
  static std::vector<std::string> calls;
  return calls;
}

EngineScript& Script() {
  static EngineScript script;
  return script;
}

// Each setter's return value is kept as the factory to restore, so nested scopes must end in
// reverse order. An inner scope also wipes the calls and script of the outer one.
ScopedEngineDoubles::ScopedEngineDoubles(bool makeBeautify, bool makeFilter)
    : beautify_(dovoradad::ar::effect::SetEffectBeautifyFactory(
          makeBeautify ? &MakeRecordingBeautify : &MakeNoBeautify)),
      filter_(dovoradad::ar::effect::SetEffectColorFilterFactory(
          makeFilter ? &MakeRecordingFilter : &MakeNoFilter)) {
  EngineCalls().clear();
  Script() = EngineScript();
}

ScopedEngineDoubles::~ScopedEngineDoubles() {
  dovoradad::ar::effect::SetEffectBeautifyFactory(beautify_);
  dovoradad::ar::effect::SetEffectColorFilterFactory(filter_);
}

// The package manager is dereferenced for its zip manager before the body runs, so it must not be
// null.
StandInModule::StandInModule(dovoradad::ar::effect::GXPackageManager* packages, int type,
                             float strength, uint64_t config, const std::string& name)
    : GXInsideBaseModule(packages->getZipManager(), packages), type_(type), config_(config) {
  setStrength(strength);
  setName(name);
}

std::vector<gx_effect_module_info_t>& ModuleRecords() {
  static std::vector<gx_effect_module_info_t> records;
  return records;
}

std::vector<gx_effect_package_info_t>& PackageRecords() {
  static std::vector<gx_effect_package_info_t> records;
  return records;
}

void RecordModule(du_zadero_effect_handle_t, const gx_effect_module_info_t* info) {
  // Copies the struct, but any pointer inside it still refers to the sender's memory. The handle
  // is dropped, so records from several handles mix in one list.
  ModuleRecords().push_back(*info);
}

void RecordPackage(du_zadero_effect_handle_t, const gx_effect_package_info_t* info) {
  PackageRecords().push_back(*info);
}

}  // namespace dz_test
