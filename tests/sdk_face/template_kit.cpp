#include "template_kit.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "caffe_model_registry.h"
#include "cv_common_model.h"
#include "imgproc/cv_common_exception.h"
#include "package_writer.h"
#include "scripted_network.h"

namespace template_test {

namespace {

using protector::ShadowBlob;

ShadowBlob Owning(std::array<int, 4> shape, const std::vector<float>& values) {
  ShadowBlob b(shape, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  std::copy(values.begin(), values.end(), static_cast<float*>(b.data()));
  return b;
}

const float* Floats(const ShadowBlob& b) { return static_cast<const float*>(b.data()); }

class SimNetwork : public protector::CaffeModel {
 public:
  bool Init(const protector::EntryList&, const std::string&, int64_t, EngineConfig*) override {
    shared_ = std::vector<float>(kChannels, 0.f);
    return true;
  }
  std::vector<ShadowBlob> Run(const std::vector<ShadowBlob>& inputs, const char* start,
                              const char* end, bool share) override {
    return Run(inputs, std::vector<std::string>{start ? start : ""},
               std::vector<std::string>{end ? end : ""}, share);
  }
  std::vector<ShadowBlob> Run(const std::vector<ShadowBlob>& inputs,
                              const std::vector<std::string>& starts,
                              const std::vector<std::string>&, bool) override {
    TemplateSim& sim = Sim();
    if (!starts.empty() && starts[0] == "init_from") {
      const int b = inputs[0].shape_[0];
      const size_t each = static_cast<size_t>(sim.exemplar) * sim.exemplar;
      ++sim.init_runs;
      sim.init_batches.push_back(b);
      sim.exemplar_crops.emplace_back(Floats(inputs[0]), Floats(inputs[0]) + b * each);
      std::vector<float> rot, templ;
      for (int k = 0; k < b; ++k) {
        const float* crop = Floats(inputs[0]) + k * each;
        std::vector<float> logits =
            sim.rotation ? sim.rotation(static_cast<size_t>(k), crop)
                         : std::vector<float>(static_cast<size_t>(sim.rotation_bins), 0.f);
        rot.insert(rot.end(), logits.begin(), logits.end());
        const float mean = std::accumulate(crop, crop + each, 0.f) / static_cast<float>(each);
        templ.push_back(mean);
        templ.push_back(crop[each / 2]);
      }
      const bool short_tensor = sim.fail_init_after >= 0 && sim.init_runs > sim.fail_init_after;
      shared_ = short_tensor ? std::vector<float>(static_cast<size_t>(sim.short_values), 0.f) : templ;
      return {Owning({b, static_cast<int>(rot.size()) / std::max(b, 1), 1, 1}, rot)};
    }
    const int b = inputs[1].shape_[0];
    const size_t each = static_cast<size_t>(sim.instance) * sim.instance;
    ++sim.track_runs;
    sim.track_batches.push_back(b);
    sim.instance_crops.emplace_back(Floats(inputs[1]), Floats(inputs[1]) + b * each);
    sim.templates_set.push_back(set_);
    std::vector<float> scores, deltas;
    const size_t ncol = static_cast<size_t>(sim.ncol);
    for (int k = 0; k < b; ++k) {
      std::vector<float> s(2 * ncol, 0.f), d(4 * ncol, 0.f);
      if (sim.track) {
        sim.track(static_cast<size_t>(k), set_.data() + k * kChannels,
                  Floats(inputs[1]) + k * each, s, d);
      } else {
        s[ncol + ncol / 2] = 5.f;  // centre anchor of ratio 0
      }
      if (sim.score_values >= 0) s.resize(static_cast<size_t>(sim.score_values));
      if (sim.delta_values >= 0) d.resize(static_cast<size_t>(sim.delta_values));
      scores.insert(scores.end(), s.begin(), s.end());
      deltas.insert(deltas.end(), d.begin(), d.end());
    }
    const int sv = static_cast<int>(scores.size()) / std::max(b, 1);
    const int dv = static_cast<int>(deltas.size()) / std::max(b, 1);
    return {Owning({b, 1, 1, 1}, std::vector<float>(static_cast<size_t>(b), 0.f)),
            Owning({b, sv, 1, 1}, scores), Owning({b, dv, 1, 1}, deltas)};
  }
  int GetInputCount() override { return 2; }
  int GetOutputCount() override { return 3; }
  ShadowBlob GetBlobByName(const std::string& name, bool) override {
    if (name != "shared") throw CV_Common_Exception("GetBlobByName: getTensorByName failed", -4);
    const int n = static_cast<int>(shared_.size()) / kChannels;
    if (n == 0) return Owning({1, 1, 1, 1}, shared_);
    return Owning({n, kChannels, 1, 1}, shared_);
  }
  bool SetBlobByName(const std::string& name, const ShadowBlob& blob) override {
    if (name != "shared") throw CV_Common_Exception("SetBlobByName: getTensorByName failed", -4);
    if (Sim().refuse_templates) return false;
    set_.assign(Floats(blob), Floats(blob) + blob.count_);
    return true;
  }
  std::array<int, 4> GetInputShape(int index) override {
    const TemplateSim& sim = Sim();
    return index == 0 ? std::array<int, 4>{1, 1, sim.exemplar, sim.exemplar + (sim.non_square ? 1 : 0)}
                      : std::array<int, 4>{1, 1, sim.instance, sim.instance};
  }
  std::array<int, 4> GetOutputShape(int) override { return {1, 1, 1, 1}; }
  int GetOutputElementCount() override { return 0; }

 private:
  std::vector<float> shared_;
  std::vector<float> set_;
};

}  // namespace

TemplateSim& Sim() {
  static TemplateSim sim;
  return sim;
}

void ResetSim() { Sim() = TemplateSim(); }

void SimTest::SetUp() {
  ScriptedTest::SetUp();
  RegisterSimNetwork();
  ResetSim();
}

void RegisterSimNetwork() {
  CaffeModelRegistry::Instance().Register(kSimBackend, [] { return new SimNetwork(); });
}

json BaseSettings() {
  return json{{"iou_smooth_threshold", 0.9},  {"has_rotate", true},
              {"rotate_cls_threshold", 0.5},  {"two_thread_maxsamplerate", 2},
              {"total_stride", 8},            {"context_amount", 0.5},
              {"ratios", {1.0}},              {"score_size", 3},
              {"penalty_k", 0.0},             {"window_influence", 0.0},
              {"lr", 0.0},                    {"init_from", "init_from"},
              {"init_to", "init_to"},         {"track_from", "track_from"},
              {"track_to", "track_to"},       {"shared_tensor", "shared"},
              {"batch_mode", true}};
}

TemplatePackage::TemplatePackage(const json& settings, bool with_network)
    : bytes_(dz_test::WriteDetectorPackage(
          "M_Template", {{"param", settings.dump()}},
          with_network ? std::vector<std::string>{"track"} : std::vector<std::string>{})) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes_.data());
  package_.LoadFromMemory(begin, begin + bytes_.size());
  cv_common_model_set_net_options(&package_, nullptr, kSimBackend, nullptr);
}

void PlaceCorners(vizov::landmarks_result& r, const cv_rect_t& b, float score) {
  const float l = static_cast<float>(b.left), t = static_cast<float>(b.top);
  const float rr = static_cast<float>(b.right), bb = static_cast<float>(b.bottom);
  r.points = {{l, t, 0}, {rr, t, 0}, {rr, bb, 0}, {l, bb, 0}};
  r.score = score;
}

void WorldAligner::AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                              vizov::landmarks_result** results, int degree) {
  AlignRects(image, rects, std::vector<float>(rects.size(), static_cast<float>(degree)), results);
}

void WorldAligner::AlignRects(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                              const std::vector<float>& degrees,
                              vizov::landmarks_result** results) {
  calls.push_back({rects, degrees});
  const int64_t frame = image->timestamp_sec;
  const std::vector<cv_rect_t> faces = world_->faces(frame);
  for (size_t i = 0; i < rects.size(); ++i) {
    const float cx = (rects[i].left + rects[i].right) / 2.f;
    const float cy = (rects[i].top + rects[i].bottom) / 2.f;
    *results[i] = vizov::landmarks_result();
    for (size_t k = 0; k < faces.size(); ++k) {
      const cv_rect_t& f = faces[k];
      if (cx < f.left || cx > f.right || cy < f.top || cy > f.bottom) continue;
      PlaceCorners(*results[i], f, world_->score ? world_->score(k, frame) : 0.8f);
      if (world_->roll) {
        const double a = world_->roll(k, frame) * M_PI / 180.0;
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        const float fx = (f.left + f.right) / 2.f, fy = (f.top + f.bottom) / 2.f;
        for (vizov::landmark_point& p : results[i]->points) {
          const float x = p.x - fx, y = p.y - fy;
          p.x = fx + c * x - s * y;
          p.y = fy + s * x + c * y;
        }
      }
      break;
    }
  }
}

}  // namespace template_test
