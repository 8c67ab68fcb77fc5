#include "glimmerix_extension_delegate.h"

#include <climits>
#include <cstring>
#include <new>
#include <optional>

#include "gl/eagl_context.h"
#include "yuv420_to_rgba.h"

namespace glimmerix {

using vorna::rtc::LOG_LEVEL_ERROR;
using vorna::rtc::LOG_LEVEL_INFO;

namespace {

enum class JsonKind { kInt, kDouble, kString };

bool HasKind(const rapidjson::Value& value, JsonKind kind) {
  switch (kind) {
    case JsonKind::kInt: return value.IsInt();
    case JsonKind::kDouble: return value.IsDouble();
    case JsonKind::kString: return value.IsString();
  }
  return false;
}

// The first member of that name when it exists with that kind, else null. A
// string with a NUL inside ("\u0000") counts as another kind: the C calls
// would see only the text before it, a path the caller did not name.
const rapidjson::Value* MemberOfKind(const rapidjson::Value& root, const char* name, JsonKind kind) {
  const auto found = root.FindMember(name);
  if (found == root.MemberEnd() || !HasKind(found->value, kind)) return nullptr;
  if (kind == JsonKind::kString &&
      std::strlen(found->value.GetString()) != found->value.GetStringLength())
    return nullptr;
  return &found->value;
}

// The two required members of an object-valued property; false (nothing
// called, nothing logged) at the first that is missing or of another kind.
bool TwoMembers(const rapidjson::Document& root, const char* first_name, JsonKind first_kind,
                const char* second_name, JsonKind second_kind, const rapidjson::Value** first,
                const rapidjson::Value** second) {
  if (!root.IsObject() || root.MemberCount() == 0) return false;
  *first = MemberOfKind(root, first_name, first_kind);
  if (*first == nullptr) return false;
  *second = MemberOfKind(root, second_name, second_kind);
  return *second != nullptr;
}

// The filter's own context, current for one call. The handles work only in
// the context they were first used in, and another filter or the host may
// have made its own current on this thread since: that one is current again
// after the call. A thread that had none, or this one, keeps this one, as
// after start. Nothing before start.
class OwnContextScope {
 public:
  explicit OwnContextScope(EGLHelper& egl) {
    if (!egl.HasContext()) return;
    void* const current = dovoradad::eagl_current_context();
    if (current != nullptr && current != egl.ContextHandle()) other_.emplace();
    egl.MakeCurrent();
  }

 private:
  std::optional<dovoradad::EaglNoContextScope> other_;
};

constexpr uint64_t kFaceDetection = 1;  // bit 0 of the detection configuration

int RotationCode(int degrees) {
  switch (degrees) {
    case 90: return 1;
    case 180: return 2;
    case 270: return 3;
    default: return 0;
  }
}

}  // namespace

GlimmerixExtensionDelegate::GlimmerixExtensionDelegate() : egl_(new EGLHelper()) {
  Bind("du_zadero_effect_create_handle",
       [this](const rapidjson::Document&) { return CreateEffectHandle(); });
  Bind("du_zadero_effect_set_beauty_strength",
       [this](const rapidjson::Document& document) { return SetBeautyStrength(document); });
  Bind("du_zadero_human_action_create",
       [this](const rapidjson::Document& document) { return CreateHumanAction(document); });
  Bind("du_zadero_effect_set_beauty",
       [this](const rapidjson::Document& document) { return SetBeauty(document); });
}

GlimmerixExtensionDelegate::~GlimmerixExtensionDelegate() {
  if (effect_ != nullptr || human_action_ != nullptr) {
    const OwnContextScope own(*egl_);
    DestroyHandles();
  }
  FreeFrameRecords();
  egl_.reset();
}

void GlimmerixExtensionDelegate::OnCreate(ExtensionContext* context) { context_ = context; }

void GlimmerixExtensionDelegate::OnDestroy() {
  // A frame in flight still uses the frame records.
  std::lock_guard<std::mutex> hold(lock_);
  FreeFrameRecords();
}

void GlimmerixExtensionDelegate::OnStart() {
  // Frames read the context under the lock.
  std::lock_guard<std::mutex> hold(lock_);
  // Started again while running (a new control): the handles keep working
  // only in the context they were made in, so it stays.
  if (!egl_->HasContext()) egl_->Init();
  egl_->MakeCurrent();
}

void GlimmerixExtensionDelegate::OnStop() {
  // A frame in flight holds the lock and uses the handles; they go before
  // the context they were made on.
  std::lock_guard<std::mutex> hold(lock_);
  const OwnContextScope own(*egl_);
  DestroyHandles();
  ready_.store(false, std::memory_order_release);
  egl_->Release();
}

void GlimmerixExtensionDelegate::SetEnabled(bool enabled) {
  enabled_.store(enabled, std::memory_order_release);
}

bool GlimmerixExtensionDelegate::IsEnabled() { return enabled_.load(std::memory_order_acquire); }

int GlimmerixExtensionDelegate::SetProperty(const char* name, const void* data, size_t size) {
  std::lock_guard<std::mutex> hold(lock_);
  if (name == nullptr || data == nullptr || size == 0) return -2;
  // Up to the terminating NUL, never past the bytes the host handed over.
  const char* text = static_cast<const char*>(data);
  const size_t length = strnlen(text, size);
  rapidjson::Document document;
  // The iterative reader keeps deep nesting off the stack.
  document.Parse<rapidjson::kParseIterativeFlag>(text, length);
  if (document.HasParseError()) return -2;
  // A handler may make or replace the effect handle.
  const OwnContextScope own(*egl_);
  return ProcessPropertyFunc(name, document);
}

int GlimmerixExtensionDelegate::GetProperty(const char* name, void* buffer, size_t size) {
  (void)name;
  (void)buffer;
  (void)size;
  std::lock_guard<std::mutex> hold(lock_);
  return 0;
}

bool GlimmerixExtensionDelegate::ProcessFrame(VideoFrameData& frame) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!enabled_.load(std::memory_order_acquire)) return false;
  ProcessEffect(frame);
  return true;
}

void GlimmerixExtensionDelegate::GetExtensionConfig(ExtensionConfig& config) {
  config.preferredSampleRate = 0;
  config.processMode = vorna::rtc::IExtensionVideoFilter::kSync;
  config.processFlag = true;
  config.frameType = VideoFrameData::kRawPixels;
  config.pixelFormat = vorna::rtc::RawPixelBuffer::kI420;
}

int GlimmerixExtensionDelegate::CreateEffectHandle() {
  du_zadero_effect_handle_t made = nullptr;
  const int ret = du_zadero_effect_create_handle(2, &made);
  if (ret == 0 && made != nullptr) {
    // The old handle goes once its replacement exists.
    if (effect_ != nullptr) du_zadero_effect_destroy_handle(effect_);
    effect_ = made;
    ready_.store(true, std::memory_order_release);
  }
  Log(LOG_LEVEL_INFO, "%s ret: %d", "du_zadero_effect_create_handle", ret);
  return ret;
}

int GlimmerixExtensionDelegate::SetBeautyStrength(const rapidjson::Document& document) {
  const rapidjson::Value *param = nullptr, *val = nullptr;
  if (!TwoMembers(document, "param", JsonKind::kInt, "val", JsonKind::kDouble, &param, &val))
    return -2;
  const int ret = du_zadero_effect_set_beauty_strength(effect_, param->GetInt(),
                                                       static_cast<float>(val->GetDouble()));
  Log(LOG_LEVEL_INFO, "%s ret: %d", "du_zadero_effect_set_beauty_strength", ret);
  return ret;
}

int GlimmerixExtensionDelegate::CreateHumanAction(const rapidjson::Document& document) {
  const rapidjson::Value *path = nullptr, *config = nullptr;
  if (!TwoMembers(document, "model_path", JsonKind::kString, "config", JsonKind::kInt, &path,
                  &config))
    return -2;
  du_zadero_handle_t made = nullptr;
  const int ret = du_zadero_human_action_create(path->GetString(),
                                                static_cast<uint32_t>(config->GetInt()), &made);
  if (ret == 0 && made != nullptr) {
    if (human_action_ != nullptr) du_zadero_human_action_destroy(human_action_);
    human_action_ = made;
  }
  Log(LOG_LEVEL_INFO, "%s ret: %d", "du_zadero_human_action_create", ret);
  return ret;
}

int GlimmerixExtensionDelegate::SetBeauty(const rapidjson::Document& document) {
  const rapidjson::Value *param = nullptr, *path = nullptr;
  if (!TwoMembers(document, "param", JsonKind::kInt, "path", JsonKind::kString, &param, &path))
    return -2;
  return du_zadero_effect_set_beauty_b(param->GetInt(), path->GetString());
}

int GlimmerixExtensionDelegate::du_zadero_effect_set_beauty_b(int type, const char* path) {
  const int ret = du_zadero_effect_set_beauty(effect_, type, path);
  Log(LOG_LEVEL_INFO, "%s ret: %d", "du_zadero_effect_set_beauty", ret);
  // A new resource can change what detection must find. Frames are only
  // rendered when a face is found, so face detection always stays asked
  // for: an effect that needs no detection (a colour filter alone) would
  // otherwise never be rendered.
  unsigned long long config = 0;
  const int query = du_zadero_effect_get_detect_config(effect_, &config);
  if (query == 0)
    detect_config_ = config | kFaceDetection;
  else
    Log(LOG_LEVEL_ERROR, "%s ret: %d", "du_zadero_effect_get_detect_config", query);
  return ret;
}

void GlimmerixExtensionDelegate::ProcessEffect(VideoFrameData& frame) {
  if (!ready_.load(std::memory_order_acquire)) return;
  const OwnContextScope own(*egl_);
  uint8_t* pixels = frame.pixels.data;
  const int width = frame.width, height = frame.height;
  // 4:2:0 planes need even sides; the RGBA copy must stay addressable by int.
  const int64_t area = static_cast<int64_t>(width) * height;
  if (pixels == nullptr || width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0 ||
      4 * area > INT_MAX || frame.pixels.size < static_cast<uint64_t>(area * 3 / 2)) {
    Log(LOG_LEVEL_INFO, "frame refused: %dx%d, %zu bytes at %p", width, height, frame.pixels.size,
        static_cast<void*>(pixels));
    return;
  }
  du_zadero_human_action_t result{};
  const int rotate = RotationCode(frame.rotation);
  const int detected = du_zadero_human_action_detect(human_action_, pixels, GX_PIX_FMT_YUV420P,
                                                     width, height, width, rotate, detect_config_,
                                                     &result);
  if (detected != 0) {
    Log(LOG_LEVEL_INFO, "%s ret: %d", "du_zadero_human_action_detect", detected);
    return;
  }
  if (result.face_count < 1 || result.p_face == nullptr) return;

  if (!rgba_ || rgba_width_ != width || rgba_height_ != height) {
    rgba_.reset();
    rgba_width_ = rgba_height_ = 0;
    rgba_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(4 * area)]);
    if (!rgba_) {
      Log(LOG_LEVEL_INFO, "frame refused: no memory for %dx%d RGBA", width, height);
      return;
    }
    rgba_width_ = width;
    rgba_height_ = height;
  }
  const uint8_t* u = pixels + area;
  const uint8_t* v = u + area / 4;
  YUV420_To_RGBA(pixels, u, v, rgba_.get(), width, height);

  if (!render_in_) render_in_.reset(new (std::nothrow) gx_effect_render_in_param_t());
  if (!render_out_) render_out_.reset(new (std::nothrow) gx_effect_render_out_param_t());
  if (!image_in_) image_in_.reset(new (std::nothrow) gx_image_t());
  if (!image_out_) image_out_.reset(new (std::nothrow) gx_image_t());
  if (!render_in_ || !render_out_ || !image_in_ || !image_out_) {
    Log(LOG_LEVEL_INFO, "frame refused: no memory for the render records");
    return;
  }
  const double stamp = static_cast<double>(frame.timestamp_ms);
  *image_in_ = gx_image_t{rgba_.get(), GX_PIX_FMT_RGBA8888, width, height, 4 * width, stamp};
  *image_out_ = gx_image_t{pixels, GX_PIX_FMT_YUV420P, width, height, width, stamp};
  gx_effect_render_in_param_t& in = *render_in_;
  in = gx_effect_render_in_param_t{};
  in.p_human = &result;
  in.rotate = rotate;  // effects are oriented as the faces were found
  in.rotate2 = 0;
  in.p_image = image_in_.get();
  in.time_stamp_ms = stamp;
  gx_effect_render_out_param_t& out = *render_out_;
  out.p_tex = nullptr;
  out.p_image = image_out_.get();
  // No moved detection is asked for: the delegate reads none, and the one
  // record at hand is this frame's detection, which points into the
  // human-action handle's storage. A render copies into its output record by
  // reusing or freeing the buffers there, so given this one it wrote into
  // the handle's storage, and freed it where a count differed.
  out.p_human = nullptr;
  const int rendered = du_zadero_effect_render(effect_, &in, &out);
  if (rendered != 0) Log(LOG_LEVEL_ERROR, "du_zadero_effect_render ret: %d", rendered);
}

void GlimmerixExtensionDelegate::FreeFrameRecords() {
  rgba_.reset();
  rgba_width_ = rgba_height_ = 0;
  render_in_.reset();
  render_out_.reset();
  image_in_.reset();
  image_out_.reset();
}

void GlimmerixExtensionDelegate::DestroyHandles() {
  if (effect_ != nullptr) du_zadero_effect_destroy_handle(effect_);
  effect_ = nullptr;
  if (human_action_ != nullptr) du_zadero_human_action_destroy(human_action_);
  human_action_ = nullptr;
}

}  // namespace glimmerix
