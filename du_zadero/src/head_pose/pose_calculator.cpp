/*
 * Turns landmark frames into face and animal poses under two projection sets, perspective and
 * orthographic, each with its own face calculator and fitted head model. updateFaces must see a
 * frame first: it stores the upright size and rotation that later calls reuse, adapts both
 * projections to the frame shape and passes the landmarks on. Pose queries then read the
 * calculators, while fitPoseModel takes the filtered points of one face and fits the head model of
 * the chosen set. A changed projection reaches a head model through applyProjection, which also
 * restarts that model's pose.
 */
#include "head_pose/pose_calculator.h"

#include <cmath>
#include <cstring>

#include "head_pose/upright_frame.h"
#include "utils/log.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {

namespace {

// fitPoseModel hands over this many points; a loaded model has at least 106 vertices, so the count
// never exceeds N.
constexpr int kFacePoints = 106;
constexpr int kGlRgba = 0x1908;

bool Finite4(const float c[4]) {
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(c[i])) return false;
  return true;
}

// Stores value into field; true when it differed.
bool Store(float& field, float value) {
  // NaN compares unequal to itself, so storing NaN reports a change each time, even over a NaN
  // already held.
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

const std::vector<std::string>& AnimalPoseCalcKeys() {
  // The names are parsed as well as looked up: the first three letters select the animal and
  // "Orth" selects the projection set. getAnimalPose builds the same strings, so a renamed key
  // must change in all three places.
  static const std::vector<std::string> keys = {"CatOrth", "CatPers", "DogOrth", "DogPers"};
  return keys;
}

HeadPoseModelHolder loadHeadPoseModel() {
  HeadPoseModelHolder holder(nullptr, solve_pose::pose_model_destroy);
  std::shared_ptr<ar::GXMemoryBuffer> buffer;
  solve_pose::pose_model_t* model = nullptr;
  // The buffer is dereferenced only after a successful load, thanks to the short circuit. It may
  // go away on return because pose_model_create copies the shapes into the model's own vectors.
  if (!ar::LoadBuiltinResource("pose_model", buffer) ||
      solve_pose::pose_model_create(&model, buffer->data, static_cast<int64_t>(buffer->size)) != 0) {
    DZ_LOGE("decrypt pose model failed!");
    return holder;
  }
  holder.reset(model);
  return holder;
}

void releaseHeadPoseModel(HeadPoseModelHolder& holder) { holder.reset(); }

// Reduces the projection to the four matrix entries the model keeps. Their meaning depends on the
// mode: P00, P11, P03, P13 for orthographic, P00, P11, P22, P23 for perspective.
int applyProjection(HeadPoseModelHolder& holder, bool ortho, int width, int height,
                    const ProjectionParams& params) {
  if (!holder) return 0;
  float c[4];
  if (ortho) {
    // Bounds are in renderer units and the head model works in units 100 times smaller, the
    // inverse of the 0.01 in fitHeadPoseModel. The default -1..1 becomes -100..100, giving c[0] =
    // 2 / 200 = 0.01 and c[2] = 0.
    float L = params.left * 100.0f, R = params.right * 100.0f;
    float B = params.bottom * 100.0f, T = params.top * 100.0f;
    // The box is kept in the orientation of the unturned frame, so a quarter turn (rotate 1 or 3)
    // exchanges its horizontal and vertical bounds.
    if (params.rotate % 2 != 0) {
      std::swap(L, B);
      std::swap(R, T);
    }
    if (R == L || T == B) {
      DZ_LOGE("orthographic projection degenerate: [%f, %f] x [%f, %f]", static_cast<double>(L),
              static_cast<double>(R), static_cast<double>(B), static_cast<double>(T));
      return 0;
    }
    c[0] = 2.0f / (R - L);
    c[1] = 2.0f / (T - B);
    c[2] = -(R + L) / (R - L);
    c[3] = -(T + B) / (T - B);
  } else {
    // Each of these values would lead to a division by zero below; a zero fovy does so through
    // tan(0).
    if (params.far == params.near || params.aspect == 0.0f || params.fovy == 0.0f) {
      DZ_LOGE("perspective projection degenerate: fovy %f, aspect %f, near %f, far %f",
              static_cast<double>(params.fovy), static_cast<double>(params.aspect),
              static_cast<double>(params.near), static_cast<double>(params.far));
      return 0;
    }
    // 0.017453292 is pi / 180. A fovy of 60 gives f = 1 / tan(30 degrees), about 1.732.
    const float f = 1.0f / std::tan(params.fovy * 0.017453292f * 0.5f);
    c[0] = f / params.aspect;
    c[1] = f;
    c[2] = -(params.near + params.far) / (params.far - params.near);
    c[3] = -2.0f * params.far * params.near / (params.far - params.near);
  }
  // NaN bounds pass the equality tests above, and extreme ones can overflow; stopping here keeps
  // the model's previous camera in place.
  if (!Finite4(c)) {
    DZ_LOGE("projection coefficients not finite, not applied");
    return 0;
  }
  // Besides storing the camera this restarts the pose, so the next fit counts as a first frame.
  // Calling it on every frame would lose the continuity between fits.
  solve_pose::pose_model_set_camera(holder.get(), ortho, c, static_cast<float>(width),
                                    static_cast<float>(height));
  return 1;
}

// Drops only the continuity with earlier fits; the camera stays, so no new applyProjection is
// needed.
int resetHeadPoseModel(HeadPoseModelHolder& holder) {
  if (!holder) return 0;
  solve_pose::pose_model_reset(holder.get());
  return 1;
}

// M is input as well as output: parts not selected by flags keep the caller's values but still go
// through the scaling, unit change and offsets below. The caller must therefore pass a filled
// matrix even when asking for one part.
int fitHeadPoseModel(HeadPoseModelHolder& holder, bool ortho, const float* points, int count,
                     int flags, float M[16]) {
  if (!holder || !points || count < 1 || !M) return 0;
  float result[13];
  if (solve_pose::pose_model_fit(holder.get(), points, count, result) != 0) return 0;
  const float s = result[0];
  // The fit returns the rotation row by row and M is column-major, so row 0, column 1 moves from
  // result[2] to M[4].
  if (flags & 0x10)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) M[4 * c + r] = result[1 + 3 * r + c];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) M[4 * c + r] *= s;
  if (flags & 0x1)
    for (int r = 0; r < 3; ++r) M[12 + r] = result[10 + r];
  // D M D^-1 with D = diag(0.01, 0.01, 0.01, 1): the head model's units to
  // the renderer's.
  for (int r = 0; r < 3; ++r) {
    // The factors cancel inside the 3 x 3 block, so only the translation and the bottom row
    // change: a translation of -15.6 becomes -0.156, and a bottom row starting with zeros stays as
    // it is.
    M[12 + r] *= 0.01f;
    M[4 * r + 3] *= 100.0f;
  }
  // Subtracts s times the bottom row from the z row. With a bottom row of (0, 0, 0, 1) this lowers
  // the z translation by s and nothing else.
  if (ortho)
    for (int c = 0; c < 4; ++c) M[4 * c + 2] -= s * M[4 * c + 3];
  // Equals multiplying on the right by a translation of -0.015 along the model's own y axis. It
  // reads column 1 after scaling, so it has to stay last: with s = 2 and no rotation, M[13] drops
  // by 0.03.
  for (int r = 0; r < 4; ++r) M[12 + r] -= 0.015f * M[4 + r];
  return 1;
}

// Each set loads its own head model because a model holds one camera and one running pose. A
// failed load leaves an empty holder and construction carries on; fits for that set then return 0.
GXPoseCalculator::GXPoseCalculator()
    : perspectiveModel_(loadHeadPoseModel()), orthoModel_(loadHeadPoseModel()) {
  for (const std::string& key : AnimalPoseCalcKeys()) {
    const bool ortho = key.find("Orth") != std::string::npos;
    const int kind = key.compare(0, 3, "Dog") == 0 ? GXAnimalPoseCalc::kDog : GXAnimalPoseCalc::kCat;
    animalCalcs_[key] = std::make_shared<GXAnimalPoseCalc>(ortho, kind);
  }
}

GXPoseCalculator::~GXPoseCalculator() = default;

// Returns 0 whether the frame is accepted or refused; a refusal shows only in the log and leaves
// the state as it was.
int GXPoseCalculator::updateFaces(const du_zadero_human_action_t* result, int rotate, int width,
                                  int height) {
  if (!result || width <= 0 || height <= 0 || rotate < 0 || rotate > 3) {
    DZ_LOGE("head pose update refused, result: %p, size: %d x %d, rotate: %d",
            static_cast<const void*>(result), width, height, rotate);
    return 0;
  }
  const bool turned = rotate == 1 || rotate == 3;
  const std::array<int, 2> upright = UprightSize(rotate, width, height);
  const int w = upright[0], h = upright[1];
  bool changed = false;
  // Automatic field of view: 40 degrees for a landscape upright frame, 60 for portrait or square.
  if (autoFov_) changed |= Store(perspective_.fovy, w > h ? 40.0f : 60.0f);
  const float a = static_cast<float>(w) / static_cast<float>(h);
  if (a != perspective_.aspect) {
    perspective_.aspect = a;
    changed = true;
    // Keeps the box width and refits its height, centred on zero. With an upright aspect of
    // 0.5625, a turned frame and a 2 x 2 box, r is 1.778 and the height becomes 1.125; after the
    // swap in applyProjection the box is 1.125 wide and 2 high, which is 0.5625 again.
    const float rl = orthographic_.right - orthographic_.left;
    const float tb = orthographic_.top - orthographic_.bottom;
    const float r = turned ? 1.0f / a : a;
    const float boxHeight = std::fabs(rl / tb - r) > 0.01f ? rl / r : tb;
    orthographic_.top = boxHeight * 0.5f;
    orthographic_.bottom = boxHeight * -0.5f;
  }
  // Filter states and fitted poses belong to one frame geometry, so a new size, rotation or
  // projection restarts both sets.
  if (changed || rotate != rotate_ || w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    rotate_ = rotate;
    perspective_.rotate = orthographic_.rotate = rotate;
    orthoFaces_.resetStates();
    perspectiveFaces_.resetStates();
    applyProjection(orthoModel_, true, w, h, orthographic_);
    applyProjection(perspectiveModel_, false, w, h, perspective_);
  }
  if (result->face_count > 0 && result->p_face) {
    // The calculators get the size as passed in together with rotate, whereas the head models were
    // given the upright size. orthographic_.fovy is not altered by this class and keeps its
    // default of 40.
    orthoFaces_.updateFaces(result->p_face, result->face_count, rotate, width, height,
                            orthographic_.fovy);
    perspectiveFaces_.updateFaces(result->p_face, result->face_count, rotate, width, height,
                                  perspective_.fovy);
  } else {
    orthoFaces_.clearStates();
    perspectiveFaces_.clearStates();
    resetHeadPoseModel(orthoModel_);
    resetHeadPoseModel(perspectiveModel_);
  }
  return 0;
}

int GXPoseCalculator::updateAnimalFaces(const gx_animal_face_t* records, int count, int rotate,
                                        int width, int height) {
  for (auto& entry : animalCalcs_) {
    const bool ortho = entry.first.find("Orth") != std::string::npos;
    entry.second->update(records, count, rotate, width, height,
                         ortho ? orthographic_.fovy : perspective_.fovy);
  }
  return 0;
}

// Takes rotate_ quarter turns, in radians, off the third angle without wrapping: with rotate_ 1,
// 0.2 becomes about -1.371, and with rotate_ 3 the result can fall below -pi.
void GXPoseCalculator::compensate(float orientation[3]) const {
  constexpr float kPi = 3.1415927f;
  orientation[2] = static_cast<float>(static_cast<double>(orientation[2]) -
                                      static_cast<double>(static_cast<float>(rotate_)) *
                                          static_cast<double>(kPi) / 2.0);
}

int GXPoseCalculator::getFacePose(int id, float position[3], float orientation[3], bool ortho,
                                  bool compensateRotation) const {
  const int r = (ortho ? orthoFaces_ : perspectiveFaces_).getPose(id, position, orientation);
  if (compensateRotation) compensate(orientation);
  return r;
}

// Returns -1 for an unknown kind, -4 when no calculator has the key, and otherwise the
// calculator's own code; compensation is applied only on success.
int GXPoseCalculator::getAnimalPose(int offsetId, float position[3], float orientation[3],
                                    bool ortho, int kind, bool compensateRotation) const {
  std::string key;
  if (kind == GXAnimalPoseCalc::kDog) {
    key = "Dog";
  } else if (kind == GXAnimalPoseCalc::kCat) {
    key = "Cat";
  } else {
    DZ_LOGE("not supported animal type for get pose");
    return -1;
  }
  key += ortho ? "Orth" : "Pers";
  const auto it = animalCalcs_.find(key);
  if (it == animalCalcs_.end() || !it->second) {
    DZ_LOGE("Generated wrong animal pose type: %s", key.c_str());
    return -4;
  }
  const int r = it->second->getPose(offsetId, position, orientation);
  if (r != 0) {
    DZ_LOGE("get animal pose failed for id %d result: %d", offsetId, r);
    return r;
  }
  if (compensateRotation) compensate(orientation);
  return 0;
}

int GXPoseCalculator::fitPoseModel(int id, float matrix[16], int flags, bool ortho) {
  std::vector<gx_pointf_t> points;
  // Leaves before the model is touched, so an unknown face does not disturb the running fit of
  // another.
  if (!(ortho ? orthoFaces_ : perspectiveFaces_).getFilteredPoints(id, points)) return 0;
  // One head model serves every face, and its fit starts from and is held
  // towards the last pose it found: a fit for another face restarts it, or
  // that face would be pulled towards the previous one.
  HeadPoseModelHolder& model = ortho ? orthoModel_ : perspectiveModel_;
  int& fittedId = ortho ? orthoFitId_ : perspectiveFitId_;
  if (fittedId != id) {
    applyProjection(model, ortho, width_, height_, ortho ? orthographic_ : perspective_);
    fittedId = id;
  }
  float xy[2 * kFacePoints];
  // Relies on getFilteredPoints delivering at least 106 points whenever it returns true.
  for (int i = 0; i < kFacePoints; ++i) {
    xy[2 * i] = points[i].x;
    xy[2 * i + 1] = points[i].y;
  }
  if (fitHeadPoseModel(model, ortho, xy, kFacePoints, flags, matrix)) return 1;
  // A refused fit can leave the model's pose unusable for every later
  // frame: the next one starts afresh.
  applyProjection(model, ortho, width_, height_, ortho ? orthographic_ : perspective_);
  return 0;
}

// Returns 1 when a value changed, even if the new projection is degenerate and applyProjection
// refuses it. With autoFov on, the next accepted updateFaces replaces fovy by 40 or 60.
int GXPoseCalculator::setPerspectiveProjection(bool autoFov, float fovy, float aspect, float near,
                                               float far) {
  bool changed = Store(perspective_.fovy, fovy);
  // The |= operator does not short-circuit, so every field is stored even after the first change
  // is found.
  changed |= Store(perspective_.aspect, aspect);
  changed |= Store(perspective_.far, far);
  changed |= Store(perspective_.near, near);
  autoFov_ = autoFov;
  if (!changed) return 0;
  applyProjection(perspectiveModel_, false, width_, height_, perspective_);
  return 1;
}

int GXPoseCalculator::setOrthoProjection(float left, float right, float bottom, float top,
                                         float near, float far) {
  bool changed = Store(orthographic_.left, left);
  changed |= Store(orthographic_.right, right);
  changed |= Store(orthographic_.bottom, bottom);
  changed |= Store(orthographic_.top, top);
  changed |= Store(orthographic_.orthoFar, far);
  changed |= Store(orthographic_.orthoNear, near);
  if (!changed) return 0;
  applyProjection(orthoModel_, true, width_, height_, orthographic_);
  return 1;
}

// Sets a box 2s high and as wide as the perspective aspect demands: aspect 0.5625 and s = 2 give
// -1.125..1.125 by -2..2. There is no test for change, so each call restarts the orthographic fit.
int GXPoseCalculator::setOrthoScale(float s) {
  orthoScale_ = s;
  const float a = perspective_.aspect;
  orthographic_.left = -a * s;
  orthographic_.right = a * s;
  orthographic_.bottom = -s;
  orthographic_.top = s;
  applyProjection(orthoModel_, true, width_, height_, orthographic_);
  return 1;
}

bool GXPoseCalculator::getFilteredPoints(bool ortho, int id, std::vector<gx_pointf_t>& out) const {
  return (ortho ? orthoFaces_ : perspectiveFaces_).getFilteredPoints(id, out);
}

void GXPoseCalculator::setPoseSolution(int value) {
  perspectiveFaces_.setPoseSolution(value);
  orthoFaces_.setPoseSolution(value);
}

// Restarts both sets with the size remembered from the last accepted updateFaces, keeping the
// projection values.
void GXPoseCalculator::refreshProjections() {
  orthoFaces_.resetStates();
  perspectiveFaces_.resetStates();
  applyProjection(orthoModel_, true, width_, height_, orthographic_);
  applyProjection(perspectiveModel_, false, width_, height_, perspective_);
}

int PoseCalculatorPixelFormat() { return kGlRgba; }

}  // namespace dovoradad
