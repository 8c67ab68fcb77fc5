// Clip playback of the 3D models: the playback changes the modules record
// per target start or stop the model's clip, the engine reports the end of
// a clip back to the module, and the callback goes when its module goes.
#include "de3rido/bones_clips.h"
#include "de3rido/render_handle.h"
#include "effect/module/gx_event.h"
#include "effect3d/inside_base3d_module.h"
#include "effect3d/sticker3d_renderer.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr int32_t kClipAvatarType = 9;
constexpr int32_t kClipStatePlaying = 2;
constexpr int32_t kClipStateLastFrame = 4;

// The engine names the played instance; the module restarts that target.
void Render3DClipEvent(const gxrender::AnimationEventSource* source, int event, int, const char*,
                       void* userData) {
  if (!source || !userData) return;
  const int32_t key = static_cast<int32_t>(source->instance);
  GXInsideBase3DModule::onEngineAnimationEvent(&key, event,
                                               static_cast<GXInsideBase3DModule*>(userData));
}

}  // namespace

void Sticker3DRenderer::playPendingEvent(GXInsideBase3DModule* module, gx_render_object_t* object,
                                         int32_t key) {
  auto& pending = module->pendingEvents();
  const auto it = pending.find(key);
  if (it == pending.end()) return;
  const int32_t state = it->second ? it->second->state : -1;
  pending.erase(it);
  if (!object) return;
  // A model without clips (glasses, a hat) has nothing to start or stop.
  if (gx_get_render_object_animation_count(handle_, object) <= 0) return;
  if (gx_set_render_object_animation_callback(object, &Render3DClipEvent, module) == 0)
    animationCallbacks_[module->getModuleId()] = {module->getPackageId(), module->getName()};
  const int32_t instance = module->moduleType() == kClipAvatarType ? 0 : key;
  int clip = -1;
  if (state == kClipStateLastFrame) {
    gx_stop_render_object_animation(handle_, instance, object, 0);
  } else if (state == kClipStatePlaying && gx_get_render_object_first_clip_id(handle_, object, &clip) == 0) {
    gx_set_render_object_animation(handle_, instance, object, clip, 1, module->isLooping(key) ? 1 : 0,
                                   0.0f);
  }
}

void Sticker3DRenderer::clearAnimationCallback(int32_t moduleId) {
  const auto it = animationCallbacks_.find(moduleId);
  if (it == animationCallbacks_.end()) return;
  const auto scene = scenes_.find(it->second.first);
  if (scene != scenes_.end()) {
    const auto object = scene->second.objects.find(it->second.second);
    if (object != scene->second.objects.end() && object->second)
      gx_set_render_object_animation_callback(object->second, nullptr, nullptr);
  }
  animationCallbacks_.erase(it);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
