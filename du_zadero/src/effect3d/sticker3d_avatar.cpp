// Avatar driving: the avatar's expression and head follow the first tracked
// face through the engine's fitting, and its eyeball bones turn by the eye
// coefficients.
#include <cstring>
#include <string>
#include <vector>

#include "de3rido/bones_clips.h"
#include "de3rido/de3rido_avatar.h"
#include "effect3d/avatar_drive_math.h"
#include "effect3d/sticker3d_renderer.h"
#include "head_pose/pose_calculator.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr float kAvatarEyeMaxAngle = 30.0f;
// Left before right: the index is shared with eyeballRest, turns and records in driveEyeballs.
const char* const kAvatarEyeBones[2] = {"eyeball_p_L", "eyeball_p_R"};
const char* const kAvatarHeadRigBones[4] = {"Bip001", "Bip001 Spine1", "Bip001 Head",
                                            "head_all_p_N"};

std::string AvatarBoneName(const gx_bone_matrix_t& record) {
  // The name may fill its array without a terminating zero, so the length is bounded by the array
  // size.
  return std::string(record.name, strnlen(record.name, sizeof(record.name)));
}

// Local transforms of every bone of instance 0 (row-major), none on failure.
std::vector<gx_bone_matrix_t> ReadAvatarBones(gx_render_object_t* object) {
  int count = 0;
  if (gx_get_render_object_bone_count(0, object, &count) != 0 || count <= 0) return {};
  std::vector<gx_bone_matrix_t> bones(static_cast<size_t>(count));
  if (gx_get_render_object_all_bone_transform(0, object, 0, bones.data(), count) != 0) return {};
  return bones;
}

// Swaps rows and columns: the x translation at rows[3] lands in m[12], where the Mat4f functions
// expect it.
Mat4f AvatarColumnMajor(const float* rows) {
  Mat4f m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[4 * c + r] = rows[4 * r + c];
  return m;
}

}  // namespace

// Answers from the stored state without reading bones. It uses find, so asking about an unknown
// avatar gives false and adds no entry.
bool Sticker3DRenderer::avatarHeadRig(const gx_render_object_t* avatar) const {
  const auto it = avatarStates_.find(avatar);
  return it != avatarStates_.end() && it->second.headRig;
}

// Needs all four rig bones by exact name. The bones are read from the engine on each call, and a
// failed read counts as no rig.
bool Sticker3DRenderer::hasAvatarHeadRig(gx_render_object_t* avatar) {
  const std::vector<gx_bone_matrix_t> bones = ReadAvatarBones(avatar);
  for (const char* wanted : kAvatarHeadRigBones) {
    bool found = false;
    for (const gx_bone_matrix_t& bone : bones) found = found || AvatarBoneName(bone) == wanted;
    if (!found) return false;
  }
  return !bones.empty();
}

void Sticker3DRenderer::driveAvatar(gx_render_object_t* object, const du_zadero_face_t* face,
                                    bool& fit, const std::array<float, 3>& offset, bool headRig,
                                    int32_t projectionType, int32_t eyesOrder) {
  if (!object || !handle_) return;
  // Visibility is set before the face is checked, so an avatar whose face is lost stays on screen
  // as it was last driven.
  gx_set_render_object_visibility(handle_, object, 1, 0);
  if (!face || !poses_) return;
  const int32_t key = face->face106.ID;
  const bool ortho = projectionType == 0;
  float t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
  if (poses_->getFacePose(key, t, r, ortho, false) != 0) return;
  if (!ReadAvatarCoefficients(*face, avatarCoefficients_)) return;
  const Vec3f angles = AvatarHeadAngles(r);
  // neutral is 1 just when fit is false and there is no head rig; a rig or a pending fit makes it
  // 0.
  const int neutral = (!fit && !headRig) ? 1 : 0;
  const int code = gx_fit_avatar_model(handle_, 0, object, neutral, angles.data(),
                                       avatarCoefficients_.data(), eyesOrder);
  // The flag is kept per avatar, so the refusal of one does not silence the message for another.
  // The lookup creates the entry on first use.
  bool& refused = avatarStates_[object].fitRefused;
  if (code != 0) {
    // A refused fit leaves the avatar as the last good frame had it; the
    // refusal is said once until this avatar's fit is taken again, not every
    // frame.
    if (!refused) DZ_LOGE("avatar fit refused: %d, avatar not driven.", code);
    refused = true;
    return;
  }
  refused = false;
  // Copied after the refusal check, so this array holds the last coefficients the engine accepted.
  std::copy(avatarCoefficients_.begin(), avatarCoefficients_.begin() + kAvatarCoefficientCount,
            lastAvatarCoefficients_.begin());
  // Without a head rig the work ends with the expression: the object's transform, the eyeballs and
  // fit are left alone.
  if (!headRig) return;
  Mat4f head = IdentityMat4();
  // A head the model could not be fitted to keeps the last good frame's
  // place: the bare identity would put it in the middle of the frame.
  if (!poses_->fitPoseModel(key, head.data(), 0x111, ortho)) {
    DZ_LOGE("avatar head fit failed, face id: %d", key);
    return;
  }
  head = MultiplyMat4(inverseView_, head);
  // The shift is multiplied on the right, so the offset runs along the head's own axes and turns
  // with it. For a head turned 90 degrees about z, an offset of (0, -1.5, 0) moves it by (1.5, 0,
  // 0). On the left it would be a fixed shift in world axes.
  Mat4f shift = IdentityMat4();
  for (int i = 0; i < 3; ++i) shift[12 + i] = offset[i];
  head = MultiplyMat4(head, shift);
  gx_set_render_object_transform(handle_, object, head.data(), 0);
  driveEyeballs(object, avatarCoefficients_.data(), eyesOrder);
  // Cleared after a complete drive; the early returns above leave the caller's request standing
  // for a later frame.
  fit = false;
}

void Sticker3DRenderer::driveEyeballs(gx_render_object_t* object, const float* coefficients,
                                      int32_t order) {
  if (!object || !handle_ || !coefficients) return;
  std::array<float, 9> turns[2];
  EyeballRotations(coefficients, order, kAvatarEyeMaxAngle, rotations_[4], rotations_[5],
                   turns[0], turns[1]);
  AvatarDriveState& state = avatarStates_[object];
  // The rest transforms must be taken before this method first writes the bones; read later, they
  // would already contain a turn. The lookup repeats on each call until one read finds both eyes.
  if (state.eyeballLookupPending) {
    bool found[2] = {false, false};
    for (const gx_bone_matrix_t& bone : ReadAvatarBones(object))
      for (int e = 0; e < 2; ++e)
        if (!found[e] && AvatarBoneName(bone) == kAvatarEyeBones[e]) {
          state.eyeballRest[e] = AvatarColumnMajor(bone.matrix);
          found[e] = true;
        }
    if (found[0] && found[1]) state.eyeballLookupPending = false;
  }
  // With one eye bone missing neither is moved, so the eyes cannot turn separately.
  if (state.eyeballLookupPending) return;
  gx_bone_matrix_t records[2];
  for (int e = 0; e < 2; ++e) {
    std::memset(&records[e], 0, sizeof(records[e]));
    // The record was zeroed and one byte is held back, so a name cut to fit still ends in a zero.
    std::strncpy(records[e].name, kAvatarEyeBones[e], sizeof(records[e].name) - 1);
    // Each frame turns the rest transform rather than the last result, so the turns do not add up
    // over time. The loops below write it back row-major, undoing AvatarColumnMajor: turned[12]
    // goes to matrix[3].
    const Mat4f turned = EyeballBoneTransform(state.eyeballRest[e], turns[e]);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) records[e].matrix[4 * r + c] = turned[4 * c + r];
  }
  // Clip animation of the two eye bones is switched off before they are written, so that a playing
  // clip does not set them again.
  gx_set_bone_animation_enabled(handle_, 0, object, 0, kAvatarEyeBones, 2);
  gx_set_render_object_all_bone_transform(0, object, records, 2, 1);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
