/*
 * Packs sticker packages in memory, parses modules against them and assembles detection results.
 * Modules get raw pointers to the environment's store and manager, so the environment should
 * outlive them. A detection result borrows the storage of its vectors, so it holds only until they
 * change.
 */
#include "sticker2d_test_kit.h"

#include <stdexcept>

namespace s2d_test {

StickerEnv::StickerEnv()
    : zip(new dovoradad::ZipManager()),
      manager(new dovoradad::ar::effect::GXPackageManager(&owner, zip.get(), nullptr)) {}

StickerEnv::~StickerEnv() {
  // The manager was built with the store's raw pointer, so it is destroyed before the store.
  manager.reset();
  zip.reset();
}

void StickerEnv::Load(const std::string& package, const dz_test::Members& members) {
  dz_test::Members all = {{package + "/" + package + ".json", "{}"}};
  all.insert(all.end(), members.begin(), members.end());
  std::string name;
  if (zip->LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(all)), name, 1, -1.0f) != 0)
    throw std::runtime_error("package " + package);
}

std::unique_ptr<GXInside2DStickerModule> StickerEnv::Make(const std::string& text,
                                                          const std::string& package,
                                                          const std::string& part,
                                                          const std::string& version,
                                                          int* result) {
  auto module = std::make_unique<GXInside2DStickerModule>(zip.get(), manager.get());
  module->setName(part);
  module->setPackageName(package);
  const int code = module->parseBaseJson(Json::parse(text), version, true);
  // A failed parse still returns the module; only the code tells.
  if (result) *result = code;
  return module;
}

void Detection::addFace(int id, float x0, float y0, float dx, float dy) {
  du_zadero_face_t face{};
  face.face106.ID = id;
  // Eleven points fill a row: k = 25 lands at column 3, row 2, and k = 105 at column 6, row 9.
  for (int k = 0; k < 106; ++k)
    face.face106.points_array[k] = {x0 + static_cast<float>(k % 11) * dx,
                                    y0 + static_cast<float>(k / 11) * dy};
  faces.push_back(face);
}

void Detection::addHand(int id, uint64_t action, gx_rect_t rect, gx_pointf_t first) {
  gx_hand_record_t hand{};
  hand.id = id;
  hand.hand_action = action;
  hand.rect = rect;
  hands.push_back(hand);
  handPoints.push_back(first);
}

du_zadero_human_action_t* Detection::get() {
  // Linked here rather than in addHand, because a later push_back may move handPoints and leave
  // earlier pointers dangling.
  for (size_t i = 0; i < hands.size(); ++i) {
    hands[i].p_key_points = &handPoints[i];
    hands[i].key_points_count = 1;
  }
  result.p_face = faces.empty() ? nullptr : faces.data();
  result.face_count = static_cast<int>(faces.size());
  result.p_hand = hands.empty() ? nullptr : hands.data();
  result.hand_count = static_cast<int>(hands.size());
  return &result;
}

}  // namespace s2d_test
