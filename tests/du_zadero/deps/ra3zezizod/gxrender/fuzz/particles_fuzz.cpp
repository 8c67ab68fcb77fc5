// Arbitrary bytes become every setting of a particle system with a birth and
// a death sub-emitter (and an entry naming its own renderer): floats are
// drawn from NaN, infinities, negative, huge and raw values. Then 16 frames
// of instance updates, simulation and quad and trail geometry for two keys.
// Max particles is kept below 500 and the frames few so that an input costs
// milliseconds (birth sub-emitters add a linear count per trigger); the store
// cap itself is a unit test's.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "gxrender/game_object.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender/render_context.h"

namespace {
using namespace gxrender;

// Decodes the input as one forward-only byte stream, so what a byte means depends on every read
// before it. Fill draws a whole system from that stream and runs for parent, birth and death in
// turn, adding modules first and then filling those that exist. The entry point ties systems to
// renderers, borrows the shared geometry arrays and runs the frames, with the same stream still
// supplying the matrix, position and time step. A spent stream reads as zeros, so a short input
// still goes through every step.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Past the end at_ stays put and 0 comes back, so callers need no length check and loops counted
  // by a byte stop at once.
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  // The first byte ends up highest: 00 00 01 F4 gives 500. Shifting an unsigned value keeps the
  // top bit from overflowing a signed one.
  int32_t I32() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | U8();
    return int32_t(v);
  }
  float F() {
    static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), -1.0f, 0.0f, 1e30f, -1e30f, 0.5f,
                                     2.0f, 1e-30f};
    const uint8_t kind = U8();
    // Kinds 0 to 159 step by 1/32 from -1.0 to 3.96875; kind 64 gives 1.0. A spent stream
    // therefore yields -1.0 here, not 0.
    if (kind < 160) return float(kind) / 32.0f - 1.0f;
    // Eighty kinds share ten specials, eight each: 165 % 10 is 5, which picks 1e30.
    if (kind < 240) return kSpecial[kind % 10];
    // The last sixteen kinds take four more bytes as a raw bit pattern; memcpy reinterprets them
    // without breaking the aliasing rules.
    const int32_t bits = I32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  void Curve(AnimationCurve& c) {
    const uint8_t n = U8() % 5;
    for (uint8_t k = 0; k < n; ++k) {
      c.times.push_back(F());
      c.values.push_back(F());
      c.in_tangents.push_back(F());
    }
    // The three arrays grew in step up to here; this leaves values one longer than times and
    // in_tangents. A zero byte triggers it, so a spent stream does too.
    if (U8() % 8 == 0) c.values.push_back(F());  // a broken curve now and then
  }
  void Curve(MinMaxCurve& m) {
    m.mode = int32_t(U8() % 5);
    m.curveMultiplier = F();
    m.constant = F();
    m.constantMin = F();
    m.constantMax = F();
    Curve(m.curveMin);
    Curve(m.curveMax);
  }
  void Ramp(Gradient& g) {
    // One key is an alpha time, an alpha value, a colour time and three colour values, so two keys
    // give six colorValues. The extra push after the loop makes that seven, no longer a multiple
    // of three.
    for (uint8_t k = U8() % 4; k > 0; --k) {
      g.alphaTimes.push_back(F());
      g.alphaValues.push_back(F());
      g.colorTimes.push_back(F());
      for (int c = 0; c < 3; ++c) g.colorValues.push_back(F());
    }
    if (U8() % 8 == 0) g.colorValues.push_back(F());
  }
  void Colour(Vec4& c) { c = Vec4(F(), F(), F(), F()); }
  void Colour(MinMaxGradient& m) {
    m.mode = U8() % 6;
    Colour(m.color);
    Colour(m.colorMin);
    Colour(m.colorMax);
    Ramp(m.gradientMin);
    Ramp(m.gradientMax);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void Fill(Bytes& in, ParticleSystem& s, ParticleSystemRenderer* birth, ParticleSystemRenderer* death,
          ParticleSystemRenderer* self) {
  // startup and render are used without AddModule, so a new system must already hold them. Read
  // order is the input format: adding or moving a read changes the meaning of every later byte in
  // a saved corpus.
  ParticleStartupModule& st = *s.startup;
  st.duration = in.F();
  st.looping = in.U8() & 1;
  // The remainder keeps the sign, so the range is -499 to 499: -1234 becomes -234.
  st.maxParticles = in.I32() % 500;
  st.playOnWake = in.U8() % 8 != 0;
  st.scalingMode = in.U8() % 4;
  st.simulationSpace = in.U8() % 4;
  st.simulationSpeed = in.F();
  for (MinMaxCurve* c : {&st.startDelay, &st.startLifetime, &st.startSpeed, &st.startSize, &st.startRotationX,
                         &st.startRotationY, &st.startRotationZ})
    in.Curve(*c);
  in.Colour(st.startColor);
  const uint32_t present = uint32_t(in.I32());
  const char* names[] = {"ParticleColorBySpeedModule", "ParticleColorModule",       "ParticleEmissionModule",
                         "ParticleRotationBySpeedModule", "ParticleRotationModule",  "ParticleShapeModule",
                         "ParticleSizeBySpeedModule",  "ParticleSizeModule",        "ParticleUVModule",
                         "ParticleVelocityModule",     "ParticleSubEmissionModule", "ParticleTrailModule"};
  // Bit k adds names[k]: 0x5 adds the colour-by-speed and emission modules. Bits 12 and up are
  // ignored, and the bound must match the length of names.
  for (int k = 0; k < 12; ++k)
    if (present & (1u << k)) s.AddModule(names[k]);
  // From here on an absent module takes no bytes, so the present mask also decides how the rest of
  // the stream is split.
  if (auto* m = s.emission.get()) {
    in.Curve(m->rateOverTime);
    in.Curve(m->rateOverDistance);
    m->rateMultiplier = in.F();
    for (uint8_t k = in.U8() % 4; k > 0; --k) m->bursts.emplace_back(in.F(), in.I32(), in.I32(), in.I32(), in.F());
  }
  if (auto* m = s.shape.get()) {
    m->shape = in.U8() % 18;
    m->radius = in.F();
    m->angle = in.F();
    m->boxSize = Vec3(in.F(), in.F(), in.F());
  }
  if (auto* m = s.colorBySpeed.get()) {
    m->minSpeed = in.F();
    m->maxSpeed = in.F();
    in.Colour(m->color);
  }
  if (auto* m = s.color.get()) in.Colour(m->color);
  if (auto* m = s.rotationBySpeed.get()) {
    m->minSpeed = in.F();
    m->maxSpeed = in.F();
    in.Curve(m->rotateX);
    in.Curve(m->rotateY);
    in.Curve(m->rotateZ);
  }
  if (auto* m = s.rotation.get()) {
    in.Curve(m->rotateX);
    in.Curve(m->rotateY);
    in.Curve(m->rotateZ);
  }
  if (auto* m = s.sizeBySpeed.get()) {
    m->minSpeed = in.F();
    m->maxSpeed = in.F();
    in.Curve(m->sizeX);
  }
  if (auto* m = s.size.get()) in.Curve(m->sizeX);
  if (auto* m = s.uv.get()) {
    m->cycleCount = in.I32();
    m->tilesX = in.I32();
    m->tilesY = in.I32();
    in.Curve(m->frameOverTime);
  }
  if (auto* m = s.velocity.get()) {
    in.Curve(m->xSpeed);
    in.Curve(m->ySpeed);
    in.Curve(m->zSpeed);
  }
  if (auto* m = s.subEmission.get()) {
    // The parent gets all three targets, the birth system two nulls and itself, the death system
    // three nulls. The type is drawn separately, so it need not suit the renderer it is paired
    // with.
    ParticleSystemRenderer* targets[] = {birth, death, self};
    for (int k = 0; k < 3; ++k) {
      ParticleSubEmitter e;
      e.type = in.U8() % 4;
      e.inherit = in.U8();
      e.renderer = targets[k];
      m->subEmitters.push_back(e);
    }
  }
  if (auto* m = s.trail.get()) {
    m->ratio = in.F();
    in.Curve(m->lifetime);
    m->minVertexDistance = in.F();
    m->textureMode = in.U8() % 5;
    m->sizeAffectsWidth = in.U8() & 1;
    in.Colour(m->colorOverLifetime);
    in.Curve(m->widthOverTrail);
    in.Colour(m->colorOverTrail);
  }
  s.render->renderMode = in.U8() % 7;
  s.render->lengthScale = in.F();
  s.render->velocityScale = in.F();
}

// The geometry arrays a renderer makes at its first build (about 7 MB each)
// are lent to every input's renderers and taken back after it: building
// them anew per input was most of the run time. A build writes every
// element it reads, so what an earlier input left in them is never seen.
struct ParticlesFuzzArrays {
  std::vector<ParticleVertex> quadVertices, trailVertices;
  std::vector<uint32_t> quadIndices, trailIndices;
  // A swap undoes itself, so the same call lends the arrays and takes them back, moving only the
  // buffers' ownership and no elements.
  void Swap(ParticleSystemRenderer& r) {
    r.quadVertices.swap(quadVertices);
    r.quadIndices.swap(quadIndices);
    r.trailVertices.swap(trailVertices);
    r.trailIndices.swap(trailIndices);
  }
};

// Must be declared after the renderers it points at: locals die in reverse order, so the arrays
// are taken back while those renderers still exist.
struct ParticlesFuzzLoan {
  ParticleSystemRenderer* const* renderers;
  ParticlesFuzzArrays* arrays;
  ~ParticlesFuzzLoan() {
    for (int k = 0; k < 3; ++k) arrays[k].Swap(*renderers[k]);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  // Reseeding from the size for each input lets a saved input replay the same random sequence
  // whatever ran before it.
  SeedRandom(GetGlobalRandom(), uint32_t(size));
  GameObject parentObject(nullptr), birthObject(nullptr), deathObject(nullptr);
  parentObject.objectId = 1;
  parentObject.scale = Vec3(in.F(), in.F(), in.F());
  birthObject.objectId = 2;
  deathObject.objectId = 3;
  ParticleSystemRenderer parent(&parentObject), birth(&birthObject), death(&deathObject);
  ParticleSystem parentSystem, birthSystem, deathSystem;
  Fill(in, parentSystem, &birth, &death, &parent);
  Fill(in, birthSystem, nullptr, nullptr, &birth);
  Fill(in, deathSystem, nullptr, nullptr, nullptr);
  parent.SetParticleSystem(&parentSystem, true);
  birth.SetParticleSystem(&birthSystem, true);
  death.SetParticleSystem(&deathSystem, true);
  birth.SetSubEmitterType(1);
  death.SetSubEmitterType(2);
  RenderContext context;
  const float step = in.F();
  ParticleSystemRenderer* renderers[] = {&parent, &birth, &death};
  static ParticlesFuzzArrays arrays[3];
  for (int k = 0; k < 3; ++k) arrays[k].Swap(*renderers[k]);
  const ParticlesFuzzLoan loan{renderers, arrays};
  for (int frame = 0; frame < 16; ++frame) {
    // The step may be negative, NaN or infinite, so time can run backwards. An infinite step gives
    // NaN at frame 0 and infinity afterwards.
    const double t = double(step) * frame;
    Mat4 m;
    m[12] = in.F();
    m[13] = float(frame);
    parentObject.translation = Vec3(in.F(), 0.0f, 0.0f);
    // Every renderer receives both instance updates before the first one simulates, so a parent's
    // simulation meets sub-emitters already updated for this frame.
    for (ParticleSystemRenderer* r : renderers) {
      for (uint64_t instance = 0; instance < 2; ++instance)
        r->UpdateInstance(m, 0, (instance << 32) | uint32_t(r->owner()->objectId), t);
    }
    for (ParticleSystemRenderer* r : renderers) {
      r->Simulate(t);
      // The key must be composed as in the update above: instance in the upper 32 bits, object id
      // in the lower, so instance 1 of the birth object is 0x100000002.
      for (uint64_t instance = 0; instance < 2; ++instance)
        r->BuildVertices(context, (instance << 32) | uint32_t(r->owner()->objectId));
    }
  }
  return 0;
}
