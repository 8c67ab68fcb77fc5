/*
 * Builds one run's scripted hand network outputs, in the order box, score, class that tests index
 * into.
 */
#include "hand_test_kit.h"

namespace hand_test {

std::vector<dz_test::ScriptedBlob> HandOutputs(std::vector<float> values, float score, int label,
                                               int classes) {
  // The channel count must be read before values is moved from.
  dz_test::ScriptedBlob box = dz_test::MakeBlob("box", {1, static_cast<int>(values.size()), 1, 1});
  box.values = std::move(values);
  dz_test::ScriptedBlob s = dz_test::MakeBlob("score", {1, 2, 1, 1});
  s.values = {score, 1.f - score};
  dz_test::ScriptedBlob cls = dz_test::MakeBlob("cls", {1, classes, 1, 1}, 0.01f);
  // A label outside the range, such as -1, raises no class to 0.9.
  if (label >= 0 && label < classes) cls.values[static_cast<size_t>(label)] = 0.9f;
  return {box, s, cls};
}

}  // namespace hand_test
