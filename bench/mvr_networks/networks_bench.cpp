// Whole networks of the test kit at their published input sizes against
// OpenCV DNN (readNetFromCaffe on the same weights), one and four threads:
// "<net>/t<threads>:ours|peer". Each pair checks the outputs agree first.
// The four-thread rows carry each side's thread scaling, "t4_per_t1" (its
// time on four threads over its time on one; below 1.0 is a gain).
// Also, per network, the peak resident memory a forward adds on one and on
// four threads ("peak-rss", "peak-rss-t4"; ours and
// OpenCV's, each in a child process), the per-layer time of every network
// on one and four threads, and the three slowest convolutions of the first
// two networks against oneDNN (planar data, reorders timed, weights reordered once).
#include <fcntl.h>
#include <malloc.h>
#include <omp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <string>
#include <vector>

#include "conv2d_bench_common.h"
#include "dz_bench.h"
#include "layer_profile.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "test_networks.h"

namespace {

using namespace hpc::mvrwrapper;
using mvr_test::TestNetwork;

// `make` is called on first use by network(), not when the table is built. `detections` makes
// disagreement() compare scores instead of raw values.
struct NetCase {
  const char* name;
  std::function<TestNetwork()> make;
  bool detections;
};

const NetCase kNets[] = {
    {"squeezenet_227", [] { return mvr_test::squeezeNet(227); }, false},
    {"mobilenet_0.5_224", [] { return mvr_test::mobileNet(224); }, false},
    {"resnet_4blocks_224", [] { return mvr_test::residualNet(224); }, false},
    {"ssd_head_300", [] { return mvr_test::ssdHead(300); }, true},
    {"encoder_decoder_256", [] { return mvr_test::encoderDecoder(256); }, false},
    {"small_conv_pool_ip_64", [] { return mvr_test::smallClassifier(64); }, false},
};

const TestNetwork& network(const NetCase& c) {
  // Cached by name, so cases must have distinct names. Map nodes do not move, so a returned
  // reference stays valid when later networks are added.
  static std::map<std::string, TestNetwork> made;
  auto it = made.find(c.name);
  if (it == made.end()) it = made.emplace(c.name, c.make()).first;
  return it->second;
}

// Our network as a package would run it: text and weight file, timing mode
// with a warm-up run for the algorithm choice.
struct Ours {
  // Declared before `net`, which is initialised from it: members are destroyed in reverse order,
  // so the model outlives the net.
  std::unique_ptr<NetModel> model;
  Net net;
  bool ok = false;
  Ours(const TestNetwork& n, int threads) {
    NetModelOptions o;
    o.threadCount = threads;
    model = std::make_unique<NetModel>(o);
    model->setAlgorithmMode(4);
    MemoryInputStream text(n.text.data(), n.text.size()), weights(n.weightFile.data(), n.weightFile.size());
    // The chain stops at the first step that fails and leaves `ok` false.
    ok = model->loadFromResources(text, weights) && net.init(*model) && net.prepare();
  }
  std::vector<float> run(const TestNetwork& n, const std::vector<float>& x) {
    net.getTensorByName("data")->setFloatMemoryData(x.data());
    net.forward();
    NamedTensor* t = net.getTensorByName(n.output);
    std::vector<float> y(t->elementCount());
    t->getFloatMemoryData(y.data());
    // A detection result is sized by its row count, seven floats a row: dim(2) of 5 gives 35
    // values.
    if (n.output == "detection_out") y.resize(t->dim(2) * 7);
    return y;
  }
};

cv::dnn::Net peerNet(const TestNetwork& n) {
  // The binary weights are handed over from memory with the peer's own network text, so no file is
  // needed.
  const std::string model = n.weights.SerializeAsString();
  cv::dnn::Net net = cv::dnn::readNetFromCaffe(n.peerText.data(), n.peerText.size(), model.data(), model.size());
  // Pins OpenCV's own backend, so the peer's times do not come from another inference engine.
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  return net;
}

cv::Mat peerInput(const TestNetwork& n, std::vector<float>& x) {
  const int dims[] = {n.input[0], n.input[1], n.input[2], n.input[3]};
  // The Mat wraps the vector's storage without a copy: `x` must outlive it, must not be resized
  // meanwhile, and must hold the product of the four dimensions.
  return cv::Mat(4, dims, CV_32F, x.data());
}

// Largest difference over the largest reference magnitude; detection rows
// compared as score-sorted sets of scores.
double disagreement(const NetCase& c, std::vector<float> ours, std::vector<float> ref) {
  if (c.detections) {
    auto scores = [](const std::vector<float>& rows) {
      std::vector<float> s;
      // A row keeps its score at index 2. The bound drops an incomplete last row: 15 floats give
      // two scores, from rows starting at 0 and 7.
      for (size_t r = 0; r + 7 <= rows.size(); r += 7) s.push_back(rows[r + 2]);
      std::sort(s.begin(), s.end());
      return s;
    };
    ours = scores(ours);
    ref = scores(ref);
  }
  // Differing sizes give a value far above the caller's tolerance, and the loop below can index
  // both vectors by one counter.
  if (ours.size() != ref.size()) return 1e30;
  double largest = 0.0, error = 0.0;
  for (size_t i = 0; i < ref.size(); ++i) {
    largest = std::max(largest, std::fabs(double(ref[i])));
    error = std::max(error, std::fabs(double(ours[i]) - double(ref[i])));
  }
  // With references {2, -4} and ours {2, -3.999}, the error 0.001 over 4 is 2.5e-4. The floor
  // avoids dividing zero by zero, so two all-zero outputs give 0.
  return error / std::max(largest, 1e-30);
}

// Seconds per forward of the last one-thread run of each case, and the
// scaling counter of the four-thread run against it.
std::map<std::string, double>& oneThreadTimes() {
  // Keyed by case and side, such as "ssd_head_300:ours", so each side is scaled against its own
  // one-thread time.
  static std::map<std::string, double> times;
  return times;
}

template <class Loop>
void timedLoop(benchmark::State& state, const std::string& key, int threads, Loop loop) {
  // The clock covers the whole of `loop` and nothing of the caller's set-up, so loading and
  // checking must stay outside the lambda.
  const auto t0 = std::chrono::steady_clock::now();
  const int64_t before = state.iterations();
  loop();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // 2 s over 100 iterations gives 0.02 s per forward. The lower bound of 1 avoids a division by
  // zero when no iteration ran.
  const double per = seconds / double(std::max<int64_t>(1, state.iterations() - before));
  if (threads == 1) {
    oneThreadTimes()[key] = per;
    return;
  }
  // Needs the one-thread run of the same key earlier in this process; if a filter left it out, the
  // counter is not reported. With 0.02 s stored, 0.006 s on four threads gives 0.3.
  const auto it = oneThreadTimes().find(key);
  if (it != oneThreadTimes().end() && it->second > 0)
    state.counters["t4_per_t1"] = per / it->second;
}

void oursWhole(benchmark::State& state, const NetCase* c, int threads) {
  const TestNetwork& n = network(*c);
  Ours ours(n, threads);
  if (!ours.ok) {
    state.SkipWithError("load failed");
    return;
  }
  std::vector<float> x = n.sampleInput();
  // The reference for the check is computed on one thread whatever `threads` is, as this setting
  // is process-wide.
  cv::setNumThreads(1);
  cv::dnn::Net peer = peerNet(n);
  peer.setInput(peerInput(n, x));
  const cv::Mat y = peer.forward(n.output);
  // This run also serves as the warm-up in which timing mode settles the algorithms, so it has to
  // come before the timed loop.
  const double d = disagreement(*c, ours.run(n, x), std::vector<float>(y.ptr<float>(), y.ptr<float>() + y.total()));
  if (d > 1e-4) {
    state.SkipWithError(("outputs differ: " + std::to_string(d)).c_str());
    return;
  }
  // Looked up once here, which keeps the search by name out of the timed loop.
  NamedTensor* in = ours.net.getTensorByName("data");
  timedLoop(state, std::string(c->name) + ":ours", threads, [&] {
    for (auto _ : state) {
      // Setting the input is part of the measured time, as it is in the peer's loop.
      in->setFloatMemoryData(x.data());
      ours.net.forward();
      benchmark::ClobberMemory();
    }
  });
}

void peerWhole(benchmark::State& state, const NetCase* c, int threads) {
  const TestNetwork& n = network(*c);
  // Applies to the whole process, hence the reset to one thread at the end of the function.
  cv::setNumThreads(threads);
  cv::dnn::Net peer = peerNet(n);
  std::vector<float> x = n.sampleInput();
  const cv::Mat in = peerInput(n, x);
  timedLoop(state, std::string(c->name) + ":peer", threads, [&] {
    for (auto _ : state) {
      peer.setInput(in);
      cv::Mat y = peer.forward(n.output);
      benchmark::DoNotOptimize(y.data);
    }
  });
  cv::setNumThreads(1);
}

// Resident memory a child process gains over its start while it loads the
// network and runs three forwards, in MiB.
long statusKb(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  // Stays -1 if the file cannot be opened or no line starts with the key. For "VmRSS:   20480 kB",
  // atol skips the blanks and stops at the unit, giving 20480.
  long v = -1;
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, key, std::strlen(key)) == 0) v = std::atol(line + std::strlen(key));
  if (f != nullptr) std::fclose(f);
  return v;
}

// Forks so that `work` allocates in a process of its own and leaves nothing behind in this one.
// The result returns through a pipe; -1 stands for any failure to get it.
double childPeakMiB(const std::function<void()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return -1.0;
  const pid_t pid = fork();
  if (pid == 0) {
    // Memory the parent freed stays mapped and would be reused unseen.
    malloc_trim(0);
    const int clear = open("/proc/self/clear_refs", O_WRONLY);
    if (clear >= 0) {
      (void)!write(clear, "5", 1);  // resets the peak to the current size
      close(clear);
    }
    // Read after the trim and the peak reset, so that memory inherited from the parent is not
    // counted as growth.
    const long start = statusKb("VmRSS:");
    work();
    // Both values are in kB: a start of 51200 and a peak of 92160 give 40 MiB.
    const double mib = (statusKb("VmHWM:") - start) / 1024.0;
    (void)!write(fds[1], &mib, sizeof mib);
    // Leaves without running exit handlers or static destructors, and without flushing output
    // buffered by the parent, which would then appear twice.
    _exit(0);
  }
  double mib = -1.0;
  // Must be closed before the read: with the parent's write end still open, a child that died
  // without writing would leave the read waiting forever instead of returning end of file.
  close(fds[1]);
  if (read(fds[0], &mib, sizeof mib) != static_cast<ssize_t>(sizeof mib)) mib = -1.0;
  close(fds[0]);
  // Reaps the child, so no zombie process is left for each measurement.
  waitpid(pid, nullptr, 0);
  return mib;
}

void peakMemory(benchmark::State& state, const NetCase* c, int threads) {
  const TestNetwork& n = network(*c);
  // Network and input are built in the parent, before either fork, so building them is not part of
  // the measured growth.
  std::vector<float> x = n.sampleInput();
  const std::string model = n.weights.SerializeAsString();
  double ours = 0.0, peer = 0.0;
  for (auto _ : state) {
    ours = childPeakMiB([&] {
      Ours o(n, threads);
      for (int i = 0; i < 3; ++i) o.run(n, x);
    });
    peer = childPeakMiB([&] {
      // Set inside the child, so the parent's thread count does not change.
      cv::setNumThreads(threads);
      cv::dnn::Net p = peerNet(n);
      for (int i = 0; i < 3; ++i) {
        p.setInput(peerInput(n, x));
        p.forward(n.output);
      }
    });
  }
  state.counters["ours_MiB"] = ours;
  state.counters["opencv_MiB"] = peer;
  // A failed peer measurement is -1, which gives a ratio of 0 here instead of a negative one.
  state.counters["ours_per_opencv"] = peer > 0 ? ours / peer : 0.0;
}

using layer_profile::LayerTime;

std::vector<LayerTime> profileOurs(const TestNetwork& n, int runs, int threads = 1) {
  Ours ours(n, threads);
  std::vector<float> x = n.sampleInput();
  // Fills the input and lets timing mode choose its algorithms before anything is timed; Profile
  // does neither itself.
  ours.run(n, x);
  return layer_profile::Profile(ours.net, runs);
}

// Layers the per-layer table shows: the 14 slowest, or DZ_BENCH_LAYERS of
// them when set (a profile of every layer of a network).
size_t kShownLayers() {
  const char* v = std::getenv("DZ_BENCH_LAYERS");
  // Unset, non-numeric, zero and negative values all fall back to 14. A number above the layer
  // count shows every layer, as the caller also stops at the end of its list.
  const long n = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
  return n > 0 ? static_cast<size_t>(n) : 14;
}

void perLayer(benchmark::State& state, const NetCase* c) {
  const TestNetwork& n = network(*c);
  std::vector<LayerTime> ours;
  for (auto _ : state) {
    ours = profileOurs(n, 20);
    const std::vector<LayerTime> four = profileOurs(n, 20, 4);
    // Both lists come from the same network in layer order, so an index names the same layer in
    // each. This pairing has to happen before the sort below.
    for (size_t i = 0; i < ours.size() && i < four.size(); ++i) {
      ours[i].ms4 = four[i].ms;
      ours[i].algorithm4 = four[i].algorithm;
    }
  }
  // OpenCV's own profile of its (fused) layers, one thread.
  cv::setNumThreads(1);
  cv::dnn::Net peer = peerNet(n);
  std::vector<float> x = n.sampleInput();
  std::map<std::string, double> peerByType, oursByType, oursByType4;
  for (int r = 0; r < 10; ++r) {
    peer.setInput(peerInput(n, x));
    peer.forward(n.output);
    std::vector<double> t;
    peer.getPerfProfile(t);
    const std::vector<std::string> names = peer.getLayerNames();
    // Converts ticks to milliseconds and averages over the ten passes: 2,500,000 ticks at 1e9 per
    // second are 2.5 ms and add 0.25. The peer's figures are thus means, while ours are minima.
    for (size_t i = 0; i < t.size() && i < names.size(); ++i)
      peerByType[peer.getLayer(names[i])->type] += t[i] * 1000.0 / cv::getTickFrequency() / 10;
  }
  double total = 0.0, total4 = 0.0;
  for (const LayerTime& t : ours) {
    total += t.ms;
    total4 += t.ms4;
    oursByType[t.type] += t.ms;
    oursByType4[t.type] += t.ms4;
  }
  // Ordered by one-thread time; the four-thread values move along inside each row.
  std::sort(ours.begin(), ours.end(), [](const LayerTime& a, const LayerTime& b) { return a.ms > b.ms; });
  std::printf("\n%s: ours %.3f ms in %zu layers (%.3f ms on 4 threads), fastest of 20 each;"
              " slowest (alg: c = calling thread, p = pool):\n",
              c->name, total, ours.size(), total4);
  for (size_t i = 0; i < ours.size() && i < kShownLayers(); ++i)
    std::printf("  %-24s %-14s alg %-4s %8.3f ms %5.1f%%  t4 alg %-4s %8.3f ms  t4/t1 %5.2f\n",
                ours[i].name.c_str(), ours[i].type.c_str(), ours[i].algorithm.c_str(), ours[i].ms,
                100.0 * ours[i].ms / total, ours[i].algorithm4.c_str(), ours[i].ms4,
                ours[i].ms > 0 ? ours[i].ms4 / ours[i].ms : 0.0);
  std::printf("  by type (ours ms, t4 ms | OpenCV ms, its layers fused):\n");
  for (const auto& [type, ms] : oursByType)
    std::printf("    %-14s %8.3f %8.3f\n", type.c_str(), ms, oursByType4[type]);
  // The empty 17-wide field spans our two 8-wide columns and the space between them, which puts
  // OpenCV's times in a column of their own.
  for (const auto& [type, ms] : peerByType)
    std::printf("    %-14s %17s | %8.3f\n", type.c_str(), "", ms);
}

// A convolution of a test network alone: ours in a one-layer net (timing
// mode 4) against oneDNN's direct convolution.
struct ConvShape {
  std::string label;
  // One value each for kernel, stride and pad, so only square kernels with equal stride and
  // padding in both directions can be described.
  int cin, h, w, cout, k, s, p, g;
  // Copies of the caffe blobs 0 and 1, so a shape does not depend on the network it came from.
  std::vector<float> weights, bias;
};

std::vector<ConvShape> slowestConvolutions() {
  std::vector<ConvShape> found;
  std::vector<std::pair<double, ConvShape>> all;
  for (const NetCase* c : {&kNets[0], &kNets[1]}) {
    const TestNetwork& n = network(*c);
    // Supplies the bottom shapes through its prepared layers; the times come from a separate
    // instance built inside profileOurs.
    Ours ours(n, 1);
    for (const LayerTime& t : profileOurs(n, 5)) {
      if (t.type != "Convolution") continue;
      Layer* l = ours.net.getLayerByName(t.name);
      // Parameters come from the structure message and values from the weights message, joined by
      // layer name. The pointers refer into the network cached by network(), so they stay valid
      // here.
      const caffe::LayerParameter* msg = nullptr;
      for (const auto& x : n.structure.layer())
        if (x.name() == t.name) msg = &x;
      const caffe::LayerParameter* blobs = nullptr;
      for (const auto& x : n.weights.layer())
        if (x.name() == t.name) blobs = &x;
      const auto& cp = msg->convolution_param();
      // Dimensions count from the innermost: dim(2) is channels, dim(1) height and dim(0) width.
      // The label joins case, layer and algorithm, as in "squeezenet_227/<layer>_alg<text>".
      ConvShape s{std::string(c->name) + "/" + t.name + "_alg" + t.algorithm,
                  static_cast<int>(l->bottoms[0]->dim(2)),
                  static_cast<int>(l->bottoms[0]->dim(1)),
                  static_cast<int>(l->bottoms[0]->dim(0)),
                  static_cast<int>(cp.num_output()),
                  static_cast<int>(cp.kernel_size()),
                  static_cast<int>(cp.stride()),
                  static_cast<int>(cp.pad()),
                  static_cast<int>(cp.group()),
                  std::vector<float>(blobs->blobs(0).data().begin(), blobs->blobs(0).data().end()),
                  std::vector<float>(blobs->blobs(1).data().begin(), blobs->blobs(1).data().end())};
      all.emplace_back(t.ms, std::move(s));
    }
  }
  // Ranks both networks together, so the three kept may all come from one of them.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < all.size() && i < 3; ++i) found.push_back(all[i].second);
  return found;
}

void convOurs(benchmark::State& state, const ConvShape* c) {
  const std::string text = "input: \"data\" input_dim: 1 input_dim: " + std::to_string(c->cin) +
                           " input_dim: " + std::to_string(c->h) + " input_dim: " + std::to_string(c->w) +
                           "\nlayer { name: \"l\" type: \"Convolution\" bottom: \"data\" top: \"out\" "
                           "convolution_param { num_output: " +
                           std::to_string(c->cout) + " kernel_size: " + std::to_string(c->k) +
                           " stride: " + std::to_string(c->s) + " pad: " + std::to_string(c->p) +
                           " group: " + std::to_string(c->g) + " } }";
  std::vector<float> w = c->weights;
  // The layer's weights go in as a single array, with the bias values following the kernel values.
  w.insert(w.end(), c->bias.begin(), c->bias.end());
  NetModel model{NetModelOptions{}};
  model.setAlgorithmMode(4);
  PrototxtMap map;
  MemoryInputStream stream(text.data(), text.size());
  Net net;
  // Evaluated left to right: the map must be parsed before a node can refer to it, and the net
  // needs a loaded model. Any refusal skips the benchmark.
  if (!parsePrototxt(map, stream) || !model.loadFromText(PrototxtNode(&map), {{"l", w}}) || !net.init(model) ||
      !net.prepare()) {
    state.SkipWithError("refused");
    return;
  }
  state.SetLabel("alg " + model.getLayerParameter(0)->algorithmText());
  // The cast comes first so that the whole product is computed in size_t and not in int. convDnnl
  // uses the same constant input.
  std::vector<float> x(size_t(c->cin) * c->h * c->w, 0.5f);
  net.getTensorByName("data")->setFloatMemoryData(x.data());
  for (auto _ : state) {
    net.forward();
    benchmark::ClobberMemory();
  }
}

void convDnnl(benchmark::State& state, const ConvShape* c) {
  omp_set_num_threads(1);  // oneDNN's OpenMP runtime, single thread as ours
  const conv_bench::PeerLayer l{c->cin, c->h, c->w, c->cout, c->k, c->s, c->p, 1, c->g};
  // The output size follows from the shape through H_out and W_out, so `y` has room for every
  // output channel.
  std::vector<float> x(size_t(c->cin) * c->h * c->w, 0.5f), y(size_t(c->cout) * l.H_out() * l.W_out()),
      w = c->weights, b = c->bias;
  conv_bench::onednn_convolution(state, l, x.data(), w.data(), b.data(), y.data());
}

int registerAll() {
  // Returns the registered benchmark so that callers can chain settings such as UseRealTime or
  // Iterations.
  const auto reg = [](const std::string& name, auto fn) {
    return benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond);
  };
  for (const NetCase& c : kNets) {
    // One thread comes first because timedLoop needs its stored time when the four-thread run
    // follows.
    for (int t : {1, 4}) {
      const std::string id = std::string(c.name) + "/t" + std::to_string(t);
      // Wall time, because the main thread's CPU time would leave out work done on pool threads.
      // `c` refers to an element of the static table and outlives the loop; `t` is a loop variable
      // and is captured by value.
      reg(id + ":ours", [&c, t](benchmark::State& s) { oursWhole(s, &c, t); })->UseRealTime();
      reg(id + ":peer", [&c, t](benchmark::State& s) { peerWhole(s, &c, t); })->UseRealTime();
    }
    // Fixed at one iteration, since each one forks two children that load and run a network.
    reg(std::string(c.name) + "/peak-rss", [&c](benchmark::State& s) {
      peakMemory(s, &c, 1);
    })->Iterations(1);
    reg(std::string(c.name) + "/peak-rss-t4", [&c](benchmark::State& s) {
      peakMemory(s, &c, 4);
    })->Iterations(1);
  }
  for (const NetCase& c : kNets)
    reg(std::string(c.name) + "/per-layer", [&c](benchmark::State& s) { perLayer(s, &c); })
        ->Iterations(1);
  // Static because the registered lambdas keep references to its elements. Filling it profiles two
  // networks during registration, whichever benchmarks are then selected.
  static const std::vector<ConvShape> slowest = slowestConvolutions();
  for (const ConvShape& c : slowest) {
    reg(c.label + "/layer-vs-dnnl:ours", [&c](benchmark::State& s) { convOurs(s, &c); });
    reg(c.label + "/layer-vs-dnnl:peer", [&c](benchmark::State& s) { convDnnl(s, &c); });
  }
  return 0;
}

// Exists for its initialiser, which registers everything during static initialisation. It must
// stay below kNets, as objects in one source file are initialised in order of definition.
const int kRegistered = registerAll();

}  // namespace
