// Human-action handles with the person-segmentation package the build
// converts from the open network, for the tests of the figure mask.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"

namespace real_figure_kit {

struct Rect {
  std::string what;
  int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

// A picture of figure_mask_regions.json as its labels describe it (cut to
// "crop", then scaled to "size"), its regions and, for a video frame, the
// "lead_in" frames before it.
struct Picture {
  std::string name;
  cv::Mat bgr;
  std::vector<cv::Mat> lead;
  std::vector<Rect> figure, background;
};

std::vector<Rect> Rects(const nlohmann::json& list);
// The picture of a "source" record: a photograph of libdlib's faces folder
// or opencv-doc's data folder, or a frame of a video (of the video cache or
// opencv-doc); the `lead` frames before it go to *lead when given.
cv::Mat LoadSource(const nlohmann::json& source, int lead = 0, std::vector<cv::Mat>* lead_frames = nullptr);
// Every picture of figure_mask_regions.json; empty when it cannot be read.
std::vector<Picture> LoadPictures();

// A BGR picture in a pixel format, made by the library's own conversion.
struct Frame {
  std::vector<unsigned char> bytes;
  int format, width, height, stride;
};
bool MakeFrame(const cv::Mat& bgr, int format, Frame* f);

// Handles made here are destroyed with the kit.
class FigureHandles {
 public:
  FigureHandles() = default;
  FigureHandles(const FigureHandles&) = delete;
  FigureHandles& operator=(const FigureHandles&) = delete;
  ~FigureHandles() {
    for (du_zadero_handle_t h : handles_) du_zadero_human_action_destroy(h);
  }
  // A handle of `config` holding the package, with the figure's turn-back
  // switch (parameter 402) on when `back`; null when it cannot be made.
  du_zadero_handle_t Make(uint32_t config, bool back = false) {
    du_zadero_handle_t h = nullptr;
    EXPECT_EQ(du_zadero_human_action_create(nullptr, config, &h), 0);
    if (h == nullptr) return nullptr;
    handles_.push_back(h);
    EXPECT_EQ(du_zadero_human_action_add_sub_model(
                  h, (std::string(DZ_REAL_MODELS_DIR) + "/figure_segment.model").c_str()),
              0);
    if (back) {
      EXPECT_EQ(du_zadero_human_action_setparam(h, 402, 1.0f), 0);
    }
    return h;
  }

 private:
  std::vector<du_zadero_handle_t> handles_;
};

}  // namespace real_figure_kit
