// The pass base: its property store and the GL state it saves and restores
// around a draw.
#include <cstring>

#include "gxrender/base_material.h"
#include "gxrender/report.h"
#include "gxrender/shader_program.h"

namespace gxrender {

namespace {
// Stores a pass's shader inputs as named byte blocks tagged with a kind, and brackets a draw with
// saved GL state. Setters take a document key, which m_keyMap turns into a property name; getters
// take the property name itself. Textures are stored as a pointer and a unit number, packed into
// the same byte block. ApplyRenderState fills m_saved and RestoreRenderState reads it back, so the
// two must be called in pairs, in that order.
bool IsTextureKind(PassProperty::Kind kind) {
  return kind == PassProperty::Kind::kTexture || kind == PassProperty::Kind::kCubeTexture;
}

// Gives a null texture and unit 0 for a property that is not a texture, so callers test the
// pointer, not the unit. The bytes are copied out with memcpy because the byte block promises no
// alignment for a pointer.
PassProperty::TextureSlot ReadSlot(const PassProperty& property) {
  PassProperty::TextureSlot slot{nullptr, 0};
  if (IsTextureKind(property.kind) && property.bytes.size() == sizeof slot) {
    std::memcpy(&slot, property.bytes.data(), sizeof slot);
  }
  return slot;
}

void WriteSlot(PassProperty& property, PassProperty::Kind kind, const void* texture, int32_t unit) {
  PassProperty::TextureSlot slot{texture, unit};
  // Sizes the block to exactly one slot, since ReadSlot rejects any other length.
  property.bytes.assign(sizeof slot, 0);
  std::memcpy(property.bytes.data(), &slot, sizeof slot);
  property.kind = kind;
}
}  // namespace

BasePass::~BasePass() = default;

PassProperty* BasePass::FindProperty(const std::string& name) {
  for (PassProperty& property : m_properties) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

const PassProperty* BasePass::FindProperty(const std::string& name) const {
  // The other overload changes nothing, so the cast only lets both share one search.
  return const_cast<BasePass*>(this)->FindProperty(name);
}

// A new property starts with kind kNone and no bytes; PutTexture relies on that to tell it from
// one that already has a unit. The pointer leads into m_properties, so use it before adding
// another property.
PassProperty* BasePass::FindOrAddProperty(const std::string& name) {
  if (PassProperty* found = FindProperty(name)) return found;
  m_properties.push_back(PassProperty{name, {}, PassProperty::Kind::kNone});
  return &m_properties.back();
}

void BasePass::SetBytes(const std::string& key, PassProperty::Kind kind, const void* value, size_t size,
                        bool report) {
  auto mapped = m_keyMap.find(key);
  // A key the pass does not map is dropped and no property is made. Only SetVec3 asks for a report
  // of it.
  if (mapped == m_keyMap.end()) {
    if (report) GX3D_REPORT("==== de3rido error ==== no json key named %s", key.c_str());
    return;
  }
  PassProperty* property = FindOrAddProperty(mapped->second);
  // Replaces the old value whole, size and kind included, so a property can change type between
  // calls.
  property->bytes.assign(size, 0);
  std::memcpy(property->bytes.data(), value, size);
  property->kind = kind;
}

void BasePass::SetInt(const std::string& key, int value) {
  SetBytes(key, PassProperty::Kind::kInt, &value, sizeof value, false);
}
void BasePass::SetFloat(const std::string& key, float value) {
  SetBytes(key, PassProperty::Kind::kFloat, &value, sizeof value, false);
}
void BasePass::SetVec2(const std::string& key, const float value[2]) {
  SetBytes(key, PassProperty::Kind::kVec2, value, 2 * sizeof(float), false);
}
void BasePass::SetVec3(const std::string& key, const float value[3]) {
  SetBytes(key, PassProperty::Kind::kVec3, value, 3 * sizeof(float), true);
}
void BasePass::SetVec4(const std::string& key, const float value[4]) {
  SetBytes(key, PassProperty::Kind::kVec4, value, 4 * sizeof(float), false);
}
void BasePass::SetMat3(const std::string& key, const float value[9]) {
  SetBytes(key, PassProperty::Kind::kMat3, value, 9 * sizeof(float), false);
}
void BasePass::SetMat4(const std::string& key, const Mat4& value) {
  // GetMat4 accepts only a block of 16 floats, so the size stored here has to match that.
  SetBytes(key, PassProperty::Kind::kMat4, value.m, sizeof value.m, false);
}

// Shared by SetTexture (keepUnit true) and AddTexture (false). With keepUnit, a null texture or
// unmapped key is ignored silently and the old texture stays; without it, both are reported.
void BasePass::PutTexture(const std::string& key, PassProperty::Kind kind, const void* texture, bool keepUnit) {
  if (!texture) {
    if (!keepUnit) GX3D_REPORT("==== de3rido error ==== trying to add empty tex %s", key.c_str());
    return;
  }
  auto mapped = m_keyMap.find(key);
  if (mapped == m_keyMap.end()) {
    if (!keepUnit) GX3D_REPORT("==== de3rido error ==== no json key named %s", key.c_str());
    return;
  }
  PassProperty* property = FindOrAddProperty(mapped->second);
  // Swapping a texture keeps its unit. With m_textureUnitCount at 2, a first texture gets unit 2
  // and the count becomes 3; SetTexture on the same key then writes the new pointer with unit 2
  // and leaves the count at 3.
  if (keepUnit && IsTextureKind(property->kind)) {
    WriteSlot(*property, kind, texture, ReadSlot(*property).unit);
    return;
  }
  WriteSlot(*property, kind, texture, static_cast<int32_t>(m_textureUnitCount++));
}

void BasePass::SetTexture(const std::string& key, CTexture* texture) {
  PutTexture(key, PassProperty::Kind::kTexture, texture, true);
}
void BasePass::AddTexture(const std::string& key, CTexture* texture) {
  PutTexture(key, PassProperty::Kind::kTexture, texture, false);
}
void BasePass::AddTexture(const std::string& key, CCubeTexture* texture) {
  PutTexture(key, PassProperty::Kind::kCubeTexture, texture, false);
}

// True means that the property exists, not that out was written. A different kind or size leaves
// out untouched, so callers should give it a starting value. GetVec3, for example, copies only
// from a kVec3 block of 3 floats.
template <typename T>
bool BasePass::Get(const std::string& name, PassProperty::Kind kind, T* out, size_t count) const {
  const PassProperty* property = FindProperty(name);
  if (!property) return false;
  if (property->kind == kind && property->bytes.size() == count * sizeof(T) && out) {
    std::memcpy(out, property->bytes.data(), count * sizeof(T));
  }
  return true;
}

bool BasePass::GetInt(const std::string& name, int* out) const { return Get(name, PassProperty::Kind::kInt, out, 1); }
bool BasePass::GetFloat(const std::string& name, float* out) const {
  return Get(name, PassProperty::Kind::kFloat, out, 1);
}
bool BasePass::GetVec2(const std::string& name, float out[2]) const {
  return Get(name, PassProperty::Kind::kVec2, out, 2);
}
bool BasePass::GetVec3(const std::string& name, float out[3]) const {
  return Get(name, PassProperty::Kind::kVec3, out, 3);
}
bool BasePass::GetVec4(const std::string& name, float out[4]) const {
  return Get(name, PassProperty::Kind::kVec4, out, 4);
}
bool BasePass::GetMat3(const std::string& name, float out[9]) const {
  return Get(name, PassProperty::Kind::kMat3, out, 9);
}
bool BasePass::GetMat4(const std::string& name, float out[16]) const {
  return Get(name, PassProperty::Kind::kMat4, out, 16);
}

namespace {
template <typename T>
bool ReadTexture(const PassProperty* property, PassProperty::Kind kind, T** texture, int* unit) {
  // The kind must match exactly: a cube texture asked for as a plain one gives false. On false
  // neither output is written, and either may be null when the caller does not need it.
  if (!property || property->kind != kind) return false;
  const PassProperty::TextureSlot slot = ReadSlot(*property);
  if (!slot.texture) return false;
  if (texture) *texture = static_cast<T*>(const_cast<void*>(slot.texture));
  if (unit) *unit = slot.unit;
  return true;
}
}  // namespace

bool BasePass::GetTexture(const std::string& name, CTexture** texture, int* unit) const {
  return ReadTexture(FindProperty(name), PassProperty::Kind::kTexture, texture, unit);
}

bool BasePass::GetCubeTexture(const std::string& name, CCubeTexture** texture, int* unit) const {
  return ReadTexture(FindProperty(name), PassProperty::Kind::kCubeTexture, texture, unit);
}

bool BasePass::HasTexture(const std::string& name) const {
  const PassProperty* property = FindProperty(name);
  // Accepts both texture kinds, unlike the two typed getters.
  return property && ReadSlot(*property).texture != nullptr;
}

void BasePass::CopyTo(BasePass* target) const {
  if (!target) return;
  // Programs are shared with the target, not duplicated. The property bytes hold texture pointers,
  // so the target also refers to the same textures on the same units; copying the unit count makes
  // its next new texture continue after them.
  target->m_program = m_program;
  target->m_plainProgram = m_plainProgram;
  target->m_textureUnitCount = m_textureUnitCount;
  if (target != this) {
    target->m_keyMap = m_keyMap;
    target->m_properties = m_properties;
  }
  target->m_enabled = m_enabled;
}

void BasePass::ApplyRenderState(const RenderContext& /*context*/) {
  // Must run before any state is changed for the draw. There is one m_saved per pass, so a second
  // call before the restore would overwrite the caller's state.
  m_saved.cull = glIsEnabled(GL_CULL_FACE);
  m_saved.blend = glIsEnabled(GL_BLEND);
  m_saved.depthTest = glIsEnabled(GL_DEPTH_TEST);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &m_saved.depthMask);
  glGetIntegerv(GL_CULL_FACE_MODE, &m_saved.cullMode);
  glGetIntegerv(GL_BLEND_SRC_RGB, &m_saved.blendSrcRgb);
  glGetIntegerv(GL_BLEND_DST_RGB, &m_saved.blendDstRgb);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &m_saved.blendSrcAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &m_saved.blendDstAlpha);
  glGetIntegerv(GL_DEPTH_FUNC, &m_saved.depthFunc);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &m_saved.clearDepth);
  // Decided on every draw from the flag the material has just set, whatever the caller had
  // enabled.
  if (m_disableDepthTest) {
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
  }
}

void BasePass::RestoreRenderState(const RenderContext& /*context*/) {
  if (m_saved.cull) {
    glEnable(GL_CULL_FACE);
    glCullFace(static_cast<GLenum>(m_saved.cullMode));
  } else {
    glDisable(GL_CULL_FACE);
  }
  if (m_saved.blend) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  // All four factors: the caller's colour factors may differ from its alpha ones.
  glBlendFuncSeparate(static_cast<GLenum>(m_saved.blendSrcRgb), static_cast<GLenum>(m_saved.blendDstRgb),
                      static_cast<GLenum>(m_saved.blendSrcAlpha), static_cast<GLenum>(m_saved.blendDstAlpha));
  if (m_saved.depthTest) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(static_cast<GLenum>(m_saved.depthFunc));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(m_saved.depthMask);
  glClearDepthf(m_saved.clearDepth);
  // The colour mask is not among the saved values; all four channels are left writable.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace gxrender
