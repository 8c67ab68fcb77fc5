#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "dz_bench.h"

namespace {

// Collects the time per iteration of every run while the console reporter
// prints as usual.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\n%-60s %12s\n", "case (ours / peer)", "ratio");
    for (const auto& [name, ours] : times_) {
      const size_t at = name.find(":ours");
      if (at == std::string::npos) continue;
      std::string peer_name = name;
      peer_name.replace(at, 5, ":peer");
      auto it = times_.find(peer_name);
      if (it == times_.end() || it->second <= 0) continue;
      std::printf("%-60s %12.3f\n", name.substr(0, at).append(name.substr(at + 5)).c_str(),
                  ours / it->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
