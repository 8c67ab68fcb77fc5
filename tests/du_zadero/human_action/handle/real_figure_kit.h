// Human-action handles with the person-segmentation package the build
// converts from the open network, for the tests of the figure mask.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "du_zadero_human_action.h"

namespace real_figure_kit {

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
