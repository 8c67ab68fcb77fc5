/*
 * Produces one probability byte for each frame pixel, whatever size and placement the figure entry
 * has. It loads the package into a handle of its own, detects once, checks the entry, resamples
 * its mask by nearest pixel and destroys the handle on the way out.
 */
#include "demo_figure.h"

#include <algorithm>
#include <cstdio>

#include "du_zadero_human_action.h"

bool RealFigureMask(const std::string& models, const std::vector<unsigned char>& rgba, int W, int H,
                    std::vector<unsigned char>* mask) {
  const std::string path = models + "/figure_segment.model";
  du_zadero_handle_t handle = nullptr;
  // Image mode: the mask comes at the frame's size.
  if (du_zadero_human_action_create(nullptr, 1u << 18, &handle) != 0 ||
      du_zadero_human_action_add_sub_model(handle, path.c_str()) != 0) {
    std::fprintf(stderr, "cannot load %s: run scripts/setup-deps.sh, then build dz_real_models\n", path.c_str());
    du_zadero_human_action_destroy(handle);
    return false;
  }
  du_zadero_human_action_t result{};
  const int rc = du_zadero_human_action_detect(handle, rgba.data(), GX_PIX_FMT_RGBA8888, W, H, 4 * W, 0,
                                               DU_ZADERO_SEG_BACKGROUND, &result);
  const gx_segment_entry_t* figure = result.p_segments != nullptr ? result.p_segments->p_figure : nullptr;
  // Each pointer is tested before it is followed. The scales are divisors below, and the negated
  // comparison turns away NaN as well as zero and negative values.
  if (rc != 0 || figure == nullptr || figure->p_segment == nullptr || figure->p_segment->data == nullptr ||
      figure->p_segment->pixel_format != GX_PIX_FMT_GRAY8 || !(figure->scale.x > 0.f) ||
      !(figure->scale.y > 0.f)) {
    std::fprintf(stderr, "the human-action handle gave no figure mask (%d)\n", rc);
    du_zadero_human_action_destroy(handle);
    return false;
  }
  // Each frame pixel takes the mask pixel the entry places over it.
  const gx_image_t& m = *figure->p_segment;
  // Resized only after the checks, so a false return leaves the caller's mask as it was.
  mask->resize(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y) {
    // The pixel's centre is taken back through offset and scale: with offset 0 and scale 2, row 5
    // gives 5.5 / 2 = 2.75, so mask row 2. Pixels beyond the mask repeat its edge.
    const int my = std::clamp(static_cast<int>((y + 0.5f - figure->offset.y) / figure->scale.y), 0, m.height - 1);
    for (int x = 0; x < W; ++x) {
      const int mx = std::clamp(static_cast<int>((x + 0.5f - figure->offset.x) / figure->scale.x), 0, m.width - 1);
      (*mask)[static_cast<size_t>(y) * W + x] = m.data[static_cast<size_t>(my) * m.stride + mx];
    }
  }
  du_zadero_human_action_destroy(handle);
  return true;
}
