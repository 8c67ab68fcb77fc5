// The effect handle's colour filter: a du_zadero_gl_filter_ handle behind
// the filter link, made by the default creation hook.
#include "du_zadero_gl_filter.h"
#include "effect/handle/effect_engine_links.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Sole owner of the GL filter handle: MakeDefaultEffectColorFilter hands over a non-null one and
// the destructor destroys it, so a copied link would destroy the same handle twice.
class GLFilterHandleLink : public GXEffectColorFilterLink {
 public:
  explicit GLFilterHandleLink(du_zadero_gl_filter_handle_t handle) : handle_(handle) {}
  ~GLFilterHandleLink() override { du_zadero_gl_filter_destroy(handle_); }
  GLFilterHandleLink(const GLFilterHandleLink&) = delete;
  GLFilterHandleLink& operator=(const GLFilterHandleLink&) = delete;

  int setParam(int parameter, float value) override {
    return du_zadero_gl_filter_set_param(handle_, parameter, value);
  }
  int getParam(int parameter, float* out) override {
    return du_zadero_gl_filter_get_param(handle_, parameter, out);
  }
  int setStyle(const char* path) override { return du_zadero_gl_filter_set_style(handle_, path); }
  // The length is checked before the cast because a negative int would turn into a huge unsigned
  // size, -1 into 4294967295 with 32-bit integers. Null data or a length of 0 also gives -1 and
  // leaves the handle untouched.
  int setStyleFromBuffer(const void* data, int length) override {
    if (!data || length <= 0) return -1;
    return du_zadero_gl_filter_set_style_from_buffer(
        handle_, static_cast<const unsigned char*>(data), static_cast<unsigned int>(length));
  }
  int resetOutputBufferCache() override {
    return du_zadero_gl_filter_reset_output_buffer_cache(handle_);
  }
  void* engine() override { return handle_; }

 private:
  du_zadero_gl_filter_handle_t handle_;
};

}  // namespace

// Defined on the base class and reaches the filter only through the virtual engine(); a link whose
// engine() is null gets -1.
int GXEffectColorFilterLink::processTexture(uint32_t source, int width, int height,
                                            uint32_t destination) {
  void* handle = engine();
  if (!handle) return -1;
  return du_zadero_gl_filter_process_texture(handle, source, width, height, destination);
}

// Both the return code and the handle are tested, so a failed creation yields a null pointer
// instead of a link around null.
std::unique_ptr<GXEffectColorFilterLink> MakeDefaultEffectColorFilter() {
  du_zadero_gl_filter_handle_t handle = nullptr;
  if (du_zadero_gl_filter_create(&handle) != 0 || !handle) return nullptr;
  return std::unique_ptr<GXEffectColorFilterLink>(new GLFilterHandleLink(handle));
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
