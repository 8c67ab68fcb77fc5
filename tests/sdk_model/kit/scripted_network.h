// Test kit: a network model whose outputs the test scripts. Registered under
// its own backend id; packages route their network entries to it with
// cv_common_model_set_net_options. Each entry's script gives the outputs of
// every run, further blobs by name, and records what each run was given.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "caffe_model.h"

namespace dz_test {

constexpr int kScriptedBackend = 21;

struct ScriptedBlob {
  std::string name;
  std::array<int, 4> shape{};
  std::vector<float> values;
};

// A zero blob of the shape.
ScriptedBlob MakeBlob(const std::string& name, const std::array<int, 4>& shape, float fill = 0.f);

// A copy of one run input.
struct RecordedInput {
  std::array<int, 4> shape{};
  sdk_cv::ElementType type = sdk_cv::ELEM_F32;
  std::vector<unsigned char> bytes;
  float FloatAt(size_t i) const;
  int ByteAt(size_t i) const { return bytes[i]; }
};

struct NetworkScript {
  // Outputs of run i; runs past the list repeat the last entry.
  std::vector<std::vector<ScriptedBlob>> runs;
  // Blobs found by name besides the current run's outputs.
  std::vector<ScriptedBlob> named;
  // Shape of input 0 as the network reports it; output shapes are those of
  // the first run's outputs.
  std::array<int, 4> input_shape{};
  // Filled by the network.
  std::vector<std::vector<RecordedInput>> inputs;
  // Blobs set by name, the last of each name (set always succeeds).
  std::map<std::string, RecordedInput> set_blobs;
  int releases = 0;
};

// The scripts by entry name. A network of an entry without a script fails
// to load.
class ScriptBook {
 public:
  static ScriptBook& Instance();
  // The script of an entry, made on first use.
  NetworkScript& operator[](const std::string& entry);
  std::shared_ptr<NetworkScript> Find(const std::string& entry) const;
  void Clear() { scripts_.clear(); }

 private:
  std::map<std::string, std::shared_ptr<NetworkScript>> scripts_;
};

void RegisterScriptedNetwork();

// While recording is on, every run of a scripted network, process-wide and in
// order: its entry name and the thread it ran on. Tests add their own
// scripted models' calls with LogRun, so one log shows the order across
// models and threads. Off by default, so long runs keep no log.
struct LoggedRun {
  std::string what;
  std::thread::id thread;
};
void RecordRuns(bool on);
void LogRun(const std::string& what);
std::vector<LoggedRun> RunLog();
void ClearRunLog();

// A scripted model of an entry outside any package (the entry's script must
// exist).
std::unique_ptr<protector::CaffeModel> ScriptedModel(const std::string& entry);

// A tar package named `name` with custom entries (entry name, file bytes; one
// file each) and network entries of the given names.
std::string WriteDetectorPackage(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& customs,
                                 const std::vector<std::string>& networks);

}  // namespace dz_test
