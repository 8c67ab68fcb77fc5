/*
 * Supports the 3D effect suites without a real renderer. Env joins a zip store and a package
 * manager to a render link that only notes which module asked for which target, and Load puts
 * packages zipped in memory into that store, so a test loads first and then makes its modules.
 * Detection gathers hand-made tracking records, and its get() presents them as the C structure
 * with pointers and counts.
 */
#include "effect3d_test_kit.h"

#include <cmath>

#include <stdexcept>

#include "effect/module/module_kinds.h"

namespace e3d_test {

dovoradad::ar::effect::GXRenderInstance* RecordingRenderLink::createInstance(
    dovoradad::ar::effect::GXInsideBaseModule* module, int32_t targetId) {
  requests.emplace_back(module->getModuleId(), targetId);
  return nullptr;
}

std::set<int32_t> RecordingRenderLink::targetsOf(int32_t moduleId) const {
  std::set<int32_t> out;
  for (const auto& r : requests)
    if (r.first == moduleId) out.insert(r.second);
  return out;
}

Env::Env(bool waitForMaterials)
    : zip(new dovoradad::ZipManager()),
      manager(new dovoradad::ar::effect::GXPackageManager(&owner, zip.get(), &render)) {
  manager->setWaitingMaterialLoaded(waitForMaterials);
  // Installs the kinds and the "parts3d" step (a static library's load-time
  // registration is not linked by itself).
  dovoradad::ar::effect::RegisterModuleKinds(dovoradad::ar::effect::ModuleKinds());
}

Env::~Env() {
  // The manager was built with the store's raw pointer, so it has to go while the store still
  // exists.
  manager.reset();
  zip.reset();
}

void Env::Load(const std::string& package, const dz_test::Members& members) {
  // For package "bear" the first entry is "bear/bear.json" with an empty object, and the test's
  // own members follow it.
  dz_test::Members all = {{package + "/" + package + ".json", "{}"}};
  all.insert(all.end(), members.begin(), members.end());
  std::string name;
  if (zip->LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(all)), name, 1, -1.0f) != 0 ||
      name != package)
    throw std::runtime_error("package " + package);
}

int CountLines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

void Detection::addFace(int id, du_zadero_face_mesh_t* mesh) {
  du_zadero_face_t face{};
  face.face106.ID = id;
  face.p_face_mesh = mesh;
  faces.push_back(face);
}

void Detection::addHand(int id, uint64_t action) {
  gx_hand_record_t hand{};
  hand.id = id;
  hand.hand_action = action;
  hands.push_back(hand);
}

void SetModelFace(du_zadero_face_t& face, const float* meanShape, float cx, float cy, float scale,
                  float roll) {
  const float c = std::cos(roll), s = std::sin(roll);
  for (int i = 0; i < 106; ++i) {
    // The model's y points up and the picture's points down, hence the minus: with scale 10 and no
    // roll, the mean point (1, 2) lands at (cx + 10, cy - 20).
    const float x = scale * meanShape[3 * i], y = -scale * meanShape[3 * i + 1];
    face.face106.points_array[i] = {cx + c * x - s * y, cy + s * x + c * y};
    face.face106.visibility_array[i] = 1.0f;
  }
}

void Detection::addFoot(int id) {
  gx_foot_record_t foot{};
  foot.id = id;
  feet.push_back(foot);
}

void Detection::addWrist(int id) {
  gx_foot_record_t wrist{};
  wrist.id = id;
  wrists.push_back(wrist);
}

du_zadero_human_action_t* Detection::get() {
  // The record is rebuilt on each call and points into the vectors. Adding another face or hand
  // may move their storage, so get() must be called again after any add.
  result = du_zadero_human_action_t{};
  result.p_face = faces.empty() ? nullptr : faces.data();
  result.face_count = static_cast<int>(faces.size());
  result.p_hand = hands.empty() ? nullptr : hands.data();
  result.hand_count = static_cast<int>(hands.size());
  result.p_feet = feet.empty() ? nullptr : feet.data();
  result.feet_count = static_cast<int>(feet.size());
  result.p_wrist = wrists.empty() ? nullptr : wrists.data();
  result.wrist_count = static_cast<int>(wrists.size());
  return &result;
}

}  // namespace e3d_test
