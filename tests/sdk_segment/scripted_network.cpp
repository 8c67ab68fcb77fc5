/*
 * Stands in for a real Caffe backend so tests decide what a network returns. SetScript stores a
 * function in one process-wide slot, and the registered factory copies that slot into each network
 * it builds. MakePackage registers the backend, writes an in-memory package and points its network
 * entries at kScriptedBackend, so a test sets its script before the networks are created.
 */
#include "scripted_network.h"

#include <mutex>

#include "caffe_model_registry.h"
#include "package_writer.h"

namespace seg_test {

namespace {

// The function-local static is built on first use, so the slot is ready whatever order other
// statics are initialised in.
Script& CurrentScript() {
  static Script script;
  return script;
}

class ScriptedNetwork : public protector::CaffeModel {
 public:
  explicit ScriptedNetwork(Script script) : script_(std::move(script)) {}
  bool Init(const protector::EntryList&, const std::string&, int64_t, EngineConfig*) override {
    return true;
  }
  std::vector<protector::ShadowBlob> Run(const std::vector<protector::ShadowBlob>& inputs,
                                         const char*, const char*, bool) override {
    // The outputs stay in a member because GetBlobByName and GetOutputCount read them after Run;
    // before the first Run the count is 0.
    outputs_ = script_(inputs.at(0), calls_++);
    std::vector<protector::ShadowBlob> out;
    // The map is ordered, so blobs come out sorted by name, not in the order the script listed
    // them.
    for (auto& kv : outputs_) out.push_back(kv.second);
    return out;
  }
  int GetInputCount() override { return 1; }
  int GetOutputCount() override { return static_cast<int>(outputs_.size()); }
  protector::ShadowBlob GetBlobByName(const std::string& name, bool) override {
    // A name the script did not return makes at() throw std::out_of_range;
    // EmptyOutputsAndThrowingNetworks depends on that.
    return outputs_.at(name);
  }
  std::array<int, 4> GetInputShape(int) override { return {1, 3, 0, 0}; }
  std::array<int, 4> GetOutputShape(int) override { return {0, 0, 0, 0}; }
  int GetOutputElementCount() override { return 0; }

 private:
  Script script_;
  int calls_ = 0;
  std::map<std::string, protector::ShadowBlob> outputs_;
};

}  // namespace

void SetScript(Script script) { CurrentScript() = std::move(script); }

void RegisterScriptedNetwork() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The slot is read when the factory runs, not at registration, so a later SetScript leaves
    // existing networks on their own copy.
    CaffeModelRegistry::Instance().Register(
        kScriptedBackend, [] { return new ScriptedNetwork(CurrentScript()); });
  });
}

protector::ShadowBlob MakeBlob(int n, int c, int h, int w,
                               const std::function<float(int, int, int, int)>& f) {
  protector::ShadowBlob b(std::array<int, 4>{n, c, h, w}, sdk_cv::ELEM_F32,
                          protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  // The loops nest in NCHW order, so one running pointer fills the blob. With any dimension 0, f
  // is not called and may be null.
  float* d = static_cast<float*>(b.data());
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < c; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *d++ = f(i, k, y, x);
  return b;
}

std::unique_ptr<Package> MakePackage(const std::string& param, const std::string& crop_param,
                                     bool crop_model, const std::string& name) {
  RegisterScriptedNetwork();
  std::vector<gx_model::ModelFile> entries = {
      dz_test::MakeEntry("cnn", gx_model::Caffe, {"nets/cnn"}),
      dz_test::MakeEntry("param", gx_model::Custom, {"p.json"})};
  std::vector<dz_test::TarMember> members = {{"nets/cnn/rel.prototxt.bin", "x"},
                                             {"nets/cnn/model.bin", "x"},
                                             {"p.json", param}};
  if (crop_model) {
    entries.push_back(dz_test::MakeEntry("crop_model", gx_model::Caffe, {"nets/crop"}));
    members.push_back({"nets/crop/rel.prototxt.bin", "x"});
    members.push_back({"nets/crop/model.bin", "x"});
  }
  if (!crop_param.empty()) {
    entries.push_back(dz_test::MakeEntry("crop_param", gx_model::Custom, {"c.json"}));
    members.push_back({"c.json", crop_param});
  }
  auto p = std::make_unique<Package>();
  // The bytes live beside the ModelPackage and are declared before it, so they are destroyed after
  // it.
  p->bytes = dz_test::WritePackage(dz_test::MakeMeta(name, entries), members);
  const auto* b = reinterpret_cast<const unsigned char*>(p->bytes.data());
  // A failed load gives null, which callers must check.
  if (p->package.LoadFromMemory(b, b + p->bytes.size()) != 0) return nullptr;
  p->package.SetNetOptions("cnn", NetOptions{kScriptedBackend, nullptr});
  if (crop_model) p->package.SetNetOptions("crop_model", NetOptions{kScriptedBackend, nullptr});
  return p;
}

}  // namespace seg_test
