/*
 * Keeps the mesh settings and builds the two triangle lists that callers draw from. Setters check
 * a value and store it in an atomic; getMeshList then reads the mode bits under lock_ and sorts
 * face regions into list 1 or list 2. The faces come from the standard mesh if one is loaded,
 * otherwise from the model's own list, which is fetched once and cached. Both lists live in
 * members, so the pointers handed out are borrowed. Building them also sets the face count that
 * computeNormals uses, so normals stay zero until a list has been built.
 */
#include "human_action/GXMesh.h"

#include <algorithm>
#include <cmath>

#include "dz/saturate.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr size_t kReservedSlots = 10;
constexpr int kModelRegionTable = 7;  // (marker, first, end) entries closing the model list
constexpr int kMaxModelFaces = 9999;

// The triangles lie back to back, so the receiver can read 3 * count ints from the pointer. An
// empty list gives null.
void Hand(std::vector<MeshTriangle>& list, size_t count, du_zadero_mesh_list_t* out) {
  out->p_faces = list.empty() ? nullptr : list.front().data();
  out->face_count = static_cast<int>(count);
}

}  // namespace

GXMesh::GXMesh() { slots_.reserve(kReservedSlots); }

GXMesh::~GXMesh() = default;

GXMesh::FaceSlot& GXMesh::slot(size_t i) {
  while (slots_.size() <= i) slots_.push_back(std::make_unique<FaceSlot>());
  return *slots_[i];
}

int GXMesh::setFaceModelMode(float value) {
  if (std::isnan(value)) {
    DZ_LOGE("face model mode cannot be: %s\n", "nan");
    return -1;
  }
  const uint32_t mode = static_cast<uint32_t>(dz::saturate_f32_to_i32(value));
  // The unsigned cast turns negative values into huge ones, so this single test refuses them too:
  // -1 becomes 4294967295.
  if (mode > 127) {
    DZ_LOGE("face model mode cannot be: %d\n", static_cast<int>(mode));
    return -1;
  }
  faceModelMode_.store(mode);
  return 0;
}

int GXMesh::setMeshStartScale(float value) {
  const float end = meshEndScale_.load();
  // Start must stay strictly below end, and a NaN fails the comparison and is refused. Each setter
  // compares with the other's current value, so order matters: going from 2 and 3 to 4 and 5, the
  // end has to be set first.
  if (value < end) {
    meshStartScale_.store(value);
    return 0;
  }
  DZ_LOGE("mesh start scale(%f) must less than end scale(%f)", value, end);
  return -1;
}

int GXMesh::setMeshEndScale(float value) {
  const float start = meshStartScale_.load();
  // The mirror case: going from 2 and 3 down to 0.5 and 1, the start has to be set first.
  if (value > start) {
    meshEndScale_.store(value);
    return 0;
  }
  DZ_LOGE("mesh end scale(%f) must more than start scale(%f)", value, start);
  return -1;
}

int GXMesh::setReferenceOutput(float value) {
  referenceOutput_.store(value != 0.f);
  return 0;
}

int GXMesh::setContourShrink(float value) {
  contourShrink_.store(value != 0.f);
  return 0;
}

int GXMesh::getFaceModelMode(float* value) const {
  if (value != nullptr) *value = static_cast<float>(faceModelMode_.load());
  return 0;
}

int GXMesh::getMeshStartScale(float* value) const {
  if (value != nullptr) *value = meshStartScale_.load();
  return 0;
}

int GXMesh::getMeshEndScale(float* value) const {
  if (value != nullptr) *value = meshEndScale_.load();
  return 0;
}

int GXMesh::getReferenceOutput(float* value) const {
  if (value != nullptr) *value = referenceOutput_.load() ? 1.f : 0.f;
  return 0;
}

// With neither size flag set the call still returns 0 and leaves *value as it was.
int GXMesh::getMeshVertexCount(float* value) const {
  if (value == nullptr) return -1;
  if (size2396_) *value = 2396.f;
  if (size2422_) *value = 2422.f;
  return 0;
}

int GXMesh::getContourShrink(float* value) const {
  if (value != nullptr) *value = contourShrink_.load() ? 1.f : 0.f;
  return 0;
}

// regionEnds_ holds running totals, so a region begins where the one before it ends: with ends 100
// and 250, region 1 is faces [100, 250). A bad region is logged and adds nothing; the rest of the
// list is still built.
void GXMesh::appendRegion(int r, std::vector<MeshTriangle>& list) {
  if (r < 0 || r >= 8 || static_cast<size_t>(r) >= regionEnds_.size()) {
    DZ_LOGE("face part id out of range while append faces: %d, range: %zu", r, regionEnds_.size());
    return;
  }
  const int start = r == 0 ? 0 : regionEnds_[static_cast<size_t>(r - 1)];
  const int end = regionEnds_[static_cast<size_t>(r)];
  if (start < 0 || start > end || static_cast<size_t>(end) > standardFaces_.size()) {
    DZ_LOGE("face region: [%d, %d) out of range: %zu", start, end, standardFaces_.size());
    return;
  }
  list.insert(list.end(), standardFaces_.begin() + start, standardFaces_.begin() + end);
}

int GXMesh::getMeshList(du_zadero_mesh_list_t* list1, du_zadero_mesh_list_t* list2) {
  if (list1 == nullptr || list2 == nullptr) return -1;
  std::lock_guard<std::mutex> guard(lock_);
  if (!loaded_) {
    DZ_LOGE("face mesh model not loaded, no mesh list\n");
    return -4;
  }
  if (standardFaces_.empty()) return getMeshListFromModel(list1, list2);
  const int len = meshSize_ == 2396 ? 6 : meshSize_ == 2422 ? 7 : 0;
  // A 2396 mesh has six regions chosen by bits and a 2422 mesh seven; one closing region follows
  // in both, so 7 or 8 ends are expected.
  if (len > 0 && regionEnds_.size() != static_cast<size_t>(len + 1)) {
    DZ_LOGE("standard obj do not match model, please re-load the matching obj and model.");
    return -42;
  }
  const uint32_t mode = faceModelMode_.load();
  auto bit = [&](int i) { return ((mode >> i) & 1u) != 0; };
  const bool sized = meshSize_ != 0;
  meshList1_.clear();
  for (int r = 0; r < len; ++r)
    if (bit(r)) appendRegion(r, meshList1_);
  // The closing region joins list 1 only with bit 3 on and bit 4 off. For a 2396 mesh, mode 9
  // (bits 0 and 3) gives regions 0, 3 and 6 in list 1, and 1, 2 and 5 in list 2.
  if (sized && bit(3) && !bit(4)) appendRegion(len, meshList1_);
  meshList2_.clear();
  if (!bit(1)) appendRegion(1, meshList2_);
  if (!bit(2)) appendRegion(2, meshList2_);
  if (sized && !bit(3)) appendRegion(3, meshList2_);
  if (sized && !bit(5)) appendRegion(5, meshList2_);
  meshList1Count_ = meshList1_.size();
  Hand(meshList1_, meshList1_.size(), list1);
  Hand(meshList2_, meshList2_.size(), list2);
  return 0;
}

int GXMesh::getMeshListFromModel(du_zadero_mesh_list_t* list1, du_zadero_mesh_list_t* list2) {
  if (modelFaces_.empty()) {
    int* faces = nullptr;
    int count = 0;
    const int code = getFaceList(&faces, &count);
    if (code != 0) {
      DZ_LOGE("get face list error: %d\n", code);
      return code;
    }
    if (faces == nullptr || count == 0) {
      DZ_LOGE("get face list error: result is NULL or list_count is zero %d\n", 0);
      releaseFaceList(faces);
      return -4;
    }
    // Checked before the resize, because the count decides both the allocation and how many ints
    // are read from the model's list.
    if (count < 1 || count > kMaxModelFaces) {
      DZ_LOGE("get face list error, list_count: %d is out of range\n", count);
      releaseFaceList(faces);
      return -4;
    }
    modelFaces_.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < modelFaces_.size(); ++i)
      modelFaces_[i] = {faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]};
    // The faces have been copied by now, so the model's list can go back at once and later calls
    // use the cache.
    releaseFaceList(faces);
  }
  const int len = meshSize_ == 2396 ? 6 : meshSize_ == 2422 ? 7 : 0;
  meshList1_.clear();
  meshList2_.clear();
  // A list too short to close with its region table gives empty lists.
  if (len > 0 && modelFaces_.size() >= static_cast<size_t>(kModelRegionTable)) {
    // The last seven entries describe regions and are not triangles. With 1000 entries the table
    // starts at 993, and faces may come only from 0 to 992.
    const size_t table = modelFaces_.size() - kModelRegionTable;
    const uint32_t mode = faceModelMode_.load();
    auto bit = [&](int i) { return ((mode >> i) & 1u) != 0; };
    // Region faces are earlier entries of the list, before the table.
    auto append = [&](const MeshTriangle& e, std::vector<MeshTriangle>& to) {
      // An empty or reversed range is skipped quietly, while one reaching outside the faces is
      // logged.
      if (e[1] >= e[2]) return;
      if (e[1] < 0 || static_cast<size_t>(e[2]) > table) {
        DZ_LOGE("face region: [%d, %d) out of range: %zu", e[1], e[2], table);
        return;
      }
      to.insert(to.end(), modelFaces_.begin() + e[1], modelFaces_.begin() + e[2]);
    };
    for (int i = 0; i < len; ++i) {
      const MeshTriangle& e = modelFaces_[table + static_cast<size_t>(i)];
      // List 1 needs the -1 marker as well as the bit. List 2 takes only regions 1 and 2 here,
      // when their bits are off.
      if (e[0] == -1 && bit(i)) append(e, meshList1_);
      if ((i == 1 || i == 2) && !bit(i)) append(e, meshList2_);
    }
    if (bit(3) && !bit(4)) append(modelFaces_.back(), meshList1_);
  }
  meshList1Count_ = meshList1_.size();
  Hand(meshList1_, meshList1_.size(), list1);
  Hand(meshList2_, meshList2_.size(), list2);
  return 0;
}

}  // namespace dovoradad
