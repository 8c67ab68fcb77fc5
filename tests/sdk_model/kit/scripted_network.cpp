/*
 * Runs networks from prepared scripts instead of computing anything. A test fills a script in
 * ScriptBook under an entry name; a network finds it in Init, and each Run records its inputs
 * there and answers with the scripted blobs. Networks of one entry share one script, including its
 * run count, so it must exist before Init. Registration under kScriptedBackend lets the registry
 * create such networks, and a separate log, off until RecordRuns(true), notes what ran on which
 * thread.
 */
#include "scripted_network.h"

#include <mutex>

#include <cstring>

#include "caffe_model_registry.h"
#include "imgproc/cv_common_exception.h"
#include "package_writer.h"

namespace dz_test {

ScriptedBlob MakeBlob(const std::string& name, const std::array<int, 4>& shape, float fill) {
  ScriptedBlob blob{name, shape, {}};
  blob.values.assign(static_cast<size_t>(shape[0]) * shape[1] * shape[2] * shape[3], fill);
  return blob;
}

// There is no bounds check, so i must be below bytes.size() / 4. Copying through memcpy reads the
// raw bytes as a float without aliasing or alignment trouble.
float RecordedInput::FloatAt(size_t i) const {
  float v;
  std::memcpy(&v, bytes.data() + i * sizeof(float), sizeof(v));
  return v;
}

ScriptBook& ScriptBook::Instance() {
  static ScriptBook book;
  return book;
}

NetworkScript& ScriptBook::operator[](const std::string& entry) {
  // Created on first use. Scripts live on the heap, so the returned reference stays valid when
  // later entries are added.
  auto& slot = scripts_[entry];
  if (!slot) slot = std::make_shared<NetworkScript>();
  return *slot;
}

std::shared_ptr<NetworkScript> ScriptBook::Find(const std::string& entry) const {
  const auto it = scripts_.find(entry);
  return it != scripts_.end() ? it->second : nullptr;
}

namespace {

using protector::ShadowBlob;

ShadowBlob ViewOf(ScriptedBlob& blob) {
  ShadowBlob view(blob.values.empty() ? nullptr : blob.values.data(), blob.shape, sdk_cv::ELEM_F32,
                  ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  view.name_ = blob.name;
  return view;
}

// The two-thread trackers run networks of one script from two threads.
std::mutex& ScriptMutex() {
  static std::mutex m;
  return m;
}

class ScriptedNetwork : public protector::CaffeModel {
 public:
  bool Init(const protector::EntryList&, const std::string& entry_name, int64_t,
            EngineConfig*) override {
    script_ = ScriptBook::Instance().Find(entry_name);
    entry_ = entry_name;
    return script_ != nullptr;
  }
  std::vector<ShadowBlob> Run(const std::vector<ShadowBlob>& inputs, const char*, const char*,
                              bool) override {
    std::vector<RecordedInput> recorded;
    for (const ShadowBlob& in : inputs) {
      RecordedInput r{in.shape_, in.elem_type_, {}};
      const auto* bytes = static_cast<const unsigned char*>(in.data());
      if (bytes != nullptr) r.bytes.assign(bytes, bytes + in.ByteSize());
      recorded.push_back(std::move(r));
    }
    // Logged before ScriptMutex is taken, so the log's lock and the script's lock are never held
    // together.
    LogRun(entry_);
    std::lock_guard<std::mutex> lock(ScriptMutex());
    // The count before this push picks the blobs, and it is shared by all networks of the entry.
    // With two scripted runs, run 0 takes runs[0], run 1 takes runs[1], and each later one repeats
    // runs[1].
    const size_t run = script_->inputs.size();
    script_->inputs.push_back(std::move(recorded));
    current_ = nullptr;
    // Without scripted runs the inputs are still recorded, and current_ stays null so that lookups
    // by name fall through to named.
    if (script_->runs.empty()) return {};
    current_ = &script_->runs[std::min(run, script_->runs.size() - 1)];
    std::vector<ShadowBlob> out;
    for (ScriptedBlob& blob : *current_) out.push_back(ViewOf(blob));
    return out;
  }
  // Runs between named layers run the whole script.
  std::vector<ShadowBlob> Run(const std::vector<ShadowBlob>& inputs,
                              const std::vector<std::string>&, const std::vector<std::string>&,
                              bool share) override {
    return Run(inputs, nullptr, nullptr, share);
  }
  int GetInputCount() override { return 1; }
  int GetOutputCount() override {
    return script_->runs.empty() ? 0 : static_cast<int>(script_->runs[0].size());
  }
  ShadowBlob GetBlobByName(const std::string& name, bool) override {
    // Blobs of this network's latest run win over named ones of the same name; a name in neither
    // throws code -4.
    if (current_ != nullptr)
      for (ScriptedBlob& blob : *current_)
        if (blob.name == name) return ViewOf(blob);
    for (ScriptedBlob& blob : script_->named)
      if (blob.name == name) return ViewOf(blob);
    throw CV_Common_Exception("GetBlobByName: getTensorByName failed", -4);
  }
  bool SetBlobByName(const std::string& name, const ShadowBlob& blob) override {
    RecordedInput r{blob.shape_, blob.elem_type_, {}};
    const auto* bytes = static_cast<const unsigned char*>(blob.data());
    if (bytes != nullptr) r.bytes.assign(bytes, bytes + blob.ByteSize());
    script_->set_blobs[name] = std::move(r);
    return true;
  }
  std::array<int, 4> GetInputShape(int) override { return script_->input_shape; }
  std::array<int, 4> GetOutputShape(int index) override {
    if (script_->runs.empty() || index < 0 ||
        static_cast<size_t>(index) >= script_->runs[0].size())
      return {0, 0, 0, 0};
    return script_->runs[0][static_cast<size_t>(index)].shape;
  }
  void Release() override {
    // Only counts the call; the script is kept, so a test can read it after the network is
    // released.
    std::lock_guard<std::mutex> lock(ScriptMutex());
    ++script_->releases;
  }
  int GetOutputElementCount() override { return 0; }

 private:
  std::shared_ptr<NetworkScript> script_;
  std::string entry_;
  // Points into script_->runs, so that vector must not grow or shrink between a run and a lookup
  // by name.
  std::vector<ScriptedBlob>* current_ = nullptr;
};

std::mutex& RunLogMutex() {
  static std::mutex m;
  return m;
}
std::vector<LoggedRun>& RunLogStore() {
  static std::vector<LoggedRun> log;
  return log;
}
bool g_record_runs = false;

}  // namespace

void RecordRuns(bool on) {
  std::lock_guard<std::mutex> lock(RunLogMutex());
  g_record_runs = on;
  // Switching off discards the log, so RunLog has to be read before.
  if (!on) RunLogStore().clear();
}

void LogRun(const std::string& what) {
  std::lock_guard<std::mutex> lock(RunLogMutex());
  if (g_record_runs) RunLogStore().push_back({what, std::this_thread::get_id()});
}

std::vector<LoggedRun> RunLog() {
  std::lock_guard<std::mutex> lock(RunLogMutex());
  return RunLogStore();
}

void ClearRunLog() {
  std::lock_guard<std::mutex> lock(RunLogMutex());
  RunLogStore().clear();
}

void RegisterScriptedNetwork() {
  CaffeModelRegistry::Instance().Register(kScriptedBackend, [] { return new ScriptedNetwork(); });
}

// Null unless the entry already has a script in the book, as Init looks it up without creating it.
std::unique_ptr<protector::CaffeModel> ScriptedModel(const std::string& entry) {
  auto model = std::make_unique<ScriptedNetwork>();
  if (!model->Init(protector::EntryList(), entry, kScriptedBackend, nullptr)) return nullptr;
  return model;
}

std::string WriteDetectorPackage(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& customs,
                                 const std::vector<std::string>& networks) {
  std::vector<gx_model::ModelFile> entries;
  std::vector<TarMember> members;
  for (const auto& custom : customs) {
    const std::string file = "custom/" + custom.first;
    entries.push_back(MakeEntry(custom.first, gx_model::Custom, {file}));
    members.push_back({file, custom.second});
  }
  for (const std::string& net : networks) {
    entries.push_back(MakeEntry(net, gx_model::Caffe, {"nets/" + net}));
    // The scripted network's Init ignores its entry list, so the structure needs no real content,
    // just one byte.
    members.push_back({"nets/" + net + "/rel.prototxt.bin", std::string(1, '\0')});
  }
  return WritePackage(MakeMeta(name, entries), members);
}

}  // namespace dz_test
