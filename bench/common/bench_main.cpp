#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "dz_bench.h"

namespace {

// Collects the time per iteration of every run while the console reporter
// prints as usual. With --benchmark_repetitions a case keeps its fastest
// repetition: on a shared machine other processes only ever add time.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double t = run.GetAdjustedRealTime();
      const auto it = times_.find(run.benchmark_name());
      if (it == times_.end() || t < it->second) times_[run.benchmark_name()] = t;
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
    PrintScaling();
  }

  // Thread scaling: every run named with one thread ("/t1" or
  // "threads/1") beside its four-thread twin, four-thread time over
  // one-thread time (below 1.0 is a gain).
  void PrintScaling() const {
    bool header = false;
    for (const auto& [name, one] : times_) {
      std::string four = name;
      size_t at = four.find("/t1");
      const bool tagged = at != std::string::npos &&
                          (at + 3 == four.size() || four[at + 3] == ':' || four[at + 3] == '/');
      if (tagged) {
        four.replace(at, 3, "/t4");
      } else if ((at = four.find("threads/1")) != std::string::npos &&
                 (at + 9 == four.size() || four[at + 9] == '/')) {
        four.replace(at, 9, "threads/4");
      } else {
        continue;
      }
      const auto it = times_.find(four);
      if (it == times_.end() || one <= 0) continue;
      if (!header) std::printf("\n%-60s %12s\n", "case (4 threads / 1 thread)", "scaling");
      header = true;
      std::string label = name;
      label.erase(tagged ? at : at + 7, tagged ? 3 : 2);  // the "/t1" or the "/1"
      std::printf("%-60s %12.3f\n", label.c_str(), it->second / one);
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
