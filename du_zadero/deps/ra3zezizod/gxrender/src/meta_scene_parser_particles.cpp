// Scene documents: particle-system objects, their modules and the curve,
// gradient and colour values the modules are made of.
#include <climits>
#include <memory>
#include <stdexcept>

#include "gxrender/meta_scene_parser.h"
#include "gxrender/particlesystem/particle_system.h"
#include "scene_json.h"

namespace gxrender {

using namespace scenejson;

namespace {

using WordTable = std::pair<const char*, int32_t>;

// Turns parallel arrays into a curve and keeps the result only when they agree. "length" must not
// be negative and must equal the number of times, and values and in-tangents need that same number
// of entries. With length 3, three times and two values, all four arrays are emptied, so a
// malformed curve ends up with no keys instead of mismatched ones. An absent length counts as 0,
// so a document that gives times without it also ends up empty.
void ReadSceneCurve(const picojson::object& json, AnimationCurve& curve) {
  int32_t length = 0;
  Int(json, "length", &length);
  LeadingFloats(json, "time", &curve.times);
  LeadingFloats(json, "value", &curve.values);
  LeadingFloats(json, "intangent", &curve.in_tangents);
  LeadingFloats(json, "outtangent", &curve.out_tangents);
  const size_t n = curve.times.size();
  if (length < 0 || n != static_cast<size_t>(length) || curve.values.size() != n || curve.in_tangents.size() != n) {
    curve.times.clear();
    curve.values.clear();
    curve.in_tangents.clear();
    curve.out_tangents.clear();
  }
}

// An absent key leaves the curve exactly as the caller passed it; nothing is cleared here.
void ReadSceneCurveKey(const picojson::object& json, const char* key, AnimationCurve& curve) {
  if (const picojson::object* o = Object(json, key)) ReadSceneCurve(*o, curve);
}

// Reads just the keys that belong to the chosen mode, so a document may carry keys of another mode
// without effect.
void ReadMinMaxCurve(const picojson::object& json, MinMaxCurve& curve) {
  static const WordTable kModes[] = {{"constant", 0}, {"curve", 1}, {"twocurves", 2}, {"twoconstants", 3}};
  int32_t mode = -1;
  const bool known = Word(json, "mode", kModes, &mode);
  curve.curveMultiplier = 1.0f;
  Float(json, "curvemultiplier", &curve.curveMultiplier);
  // By this point the multiplier is already set, to 1 or to the document's number. An unknown or
  // missing mode therefore still resets the multiplier but leaves the stored mode, constants and
  // curves alone.
  if (!known) return;
  curve.mode = mode;
  if (mode == 0) {
    curve.constant = 0.0f;
    Float(json, "constant", &curve.constant);
  } else if (mode == 3) {
    // Both bounds are zeroed first, so a document that gives only "constantmax" 4 yields the range
    // 0 to 4.
    curve.constantMin = curve.constantMax = 0.0f;
    Float(json, "constantmin", &curve.constantMin);
    Float(json, "constantmax", &curve.constantMax);
  } else if (mode == 1) {
    // A single curve lives in curveMin, the same slot that holds the lower curve of mode 2.
    // curveMax is not touched, so code handling mode 1 must read curveMin.
    ReadSceneCurveKey(json, "curve", curve.curveMin);
  } else {
    ReadSceneCurveKey(json, "curvemin", curve.curveMin);
    ReadSceneCurveKey(json, "curvemax", curve.curveMax);
  }
}

void ReadMinMaxCurveKey(const picojson::object& json, const char* key, MinMaxCurve& curve) {
  if (const picojson::object* o = Object(json, key)) ReadMinMaxCurve(*o, curve);
}

// Alpha and colour keys are separate lists with their own times. Each alpha time pairs with one
// value and each colour time with three, so two colour times need six colour values. A mismatch in
// either list empties both: a gradient with good alpha keys but five colour values for two times
// loses its alpha keys too.
void ReadGradient(const picojson::object& json, Gradient& g) {
  LeadingFloats(json, "alphatimekey", &g.alphaTimes);
  LeadingFloats(json, "alphavalue", &g.alphaValues);
  LeadingFloats(json, "colortimekey", &g.colorTimes);
  LeadingFloats(json, "colorvalue", &g.colorValues);
  if (g.alphaValues.size() != g.alphaTimes.size() || g.colorValues.size() != 3 * g.colorTimes.size()) {
    g.alphaTimes.clear();
    g.alphaValues.clear();
    g.colorTimes.clear();
    g.colorValues.clear();
  }
}

void ReadGradientKey(const picojson::object& json, const char* key, Gradient& g) {
  if (const picojson::object* o = Object(json, key)) ReadGradient(*o, g);
}

// The colour changes only when all four components could be read; otherwise the caller's value
// stays.
void ReadColorKey(const picojson::object& json, const char* key, Vec4& color) {
  float c[4];
  if (FloatsN(json, key, c, 4)) color = Vec4(c[0], c[1], c[2], c[3]);
}

void ReadMinMaxGradient(const picojson::object& json, MinMaxGradient& g) {
  static const WordTable kModes[] = {{"color", 0}, {"gradient", 1}, {"twocolors", 2}, {"twogradients", 3}};
  // 4 lies outside the table and stands for no recognised mode. It is stored in g.mode below and
  // matches no branch, so the colours and gradients stay as they were. This differs from
  // ReadMinMaxCurve, which keeps the previous mode in that case.
  int32_t mode = 4;
  Word(json, "mode", kModes, &mode);
  g.mode = static_cast<uint8_t>(mode);
  if (mode == 0) {
    ReadColorKey(json, "color", g.color);
  } else if (mode == 2) {
    ReadColorKey(json, "colormin", g.colorMin);
    ReadColorKey(json, "colormax", g.colorMax);
  } else if (mode == 1) {
    // As with curves, the single gradient goes into the min slot and gradientMax is left alone.
    ReadGradientKey(json, "gradient", g.gradientMin);
  } else if (mode == 3) {
    ReadGradientKey(json, "gradientmin", g.gradientMin);
    ReadGradientKey(json, "gradientmax", g.gradientMax);
  }
}

void ReadMinMaxGradientKey(const picojson::object& json, const char* key, MinMaxGradient& g) {
  if (const picojson::object* o = Object(json, key)) ReadMinMaxGradient(*o, g);
}

// "minspeed" (absent 0) and "maxspeed" (absent 1) of the by-speed modules.
void ReadSpeedRange(const picojson::object& json, float& minSpeed, float& maxSpeed) {
  // The range is written even when the document has neither key, so values the module held before
  // do not survive.
  minSpeed = 0.0f;
  maxSpeed = 1.0f;
  Float(json, "minspeed", &minSpeed);
  Float(json, "maxspeed", &maxSpeed);
}

// prefix + "x", "y", "z" into the three curves.
void ReadCurveTriple(const picojson::object& json, const std::string& prefix, MinMaxCurve& x, MinMaxCurve& y,
                     MinMaxCurve& z) {
  ReadMinMaxCurveKey(json, (prefix + "x").c_str(), x);
  ReadMinMaxCurveKey(json, (prefix + "y").c_str(), y);
  ReadMinMaxCurveKey(json, (prefix + "z").c_str(), z);
}

// Per-axis curves when separate, else the single key into `single`.
void ReadAxisCurves(const picojson::object& json, bool separate, const std::string& key, MinMaxCurve& x,
                    MinMaxCurve& y, MinMaxCurve& z, MinMaxCurve& single) {
  // Callers pass the same curve as `single` and as one of the axes: x for sizes, z for the start
  // rotation. Only one branch runs, so the shared slot is filled from one key at most. With
  // separate set and key "size", the keys read are "sizex", "sizey" and "sizez", and a plain
  // "size" is ignored.
  if (separate) {
    ReadCurveTriple(json, key, x, y, z);
  } else {
    ReadMinMaxCurveKey(json, key.c_str(), single);
  }
}

// Leading decimal digits with an optional sign, saturated to int32; 0 when
// there are none.
int32_t DecimalText(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  bool negative = false;
  // The increment inside the comparison consumes the sign, so digits must follow it directly:
  // "-12abc" gives -12, while "- 12" gives 0.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    // Clamping after each digit keeps the int64 from overflowing however long the text is. The cap
    // is one above INT_MAX so that "-2147483648" still reaches INT32_MIN; a positive "3000000000"
    // is held at 2147483648 here and lowered to 2147483647 after the sign is applied.
    if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int32_t>(value);
}

// A strict place of the format: the wrong type ends the whole read.
[[noreturn]] void StrictTypeFailure(const char* what) { throw std::runtime_error(what); }

}  // namespace

// Fills a system from its document, one optional object per module. The startup module must come
// before emission, because ParseEmissionModule copies simulationSpeed out of it. Modules other
// than startup and render are added only when their key is present. A strict failure in the bursts
// or sub-emitters throws through this method and leaves the system partly filled.
void MetaSceneParser::ParseParticleSystem(const picojson::object& json, ParticleSystem& system) {
  if (const std::string* s = Text(json, "name")) system.name = *s;
  if (const std::string* s = Text(json, "path")) system.path = *s;
  if (const picojson::object* o = Object(json, "startup_module")) ParseStartupModule(*o, system);
  if (const picojson::object* o = Object(json, "colorbyspeed_module")) {
    // The cast is unchecked, so the name given to AddModule and the type in the cast must always
    // be changed together. The same holds for the other AddModule calls.
    auto* m = static_cast<ParticleColorBySpeedModule*>(system.AddModule("ParticleColorBySpeedModule"));
    ReadSpeedRange(*o, m->minSpeed, m->maxSpeed);
    ReadMinMaxGradientKey(*o, "color", m->color);
  }
  if (const picojson::object* o = Object(json, "color_module")) {
    auto* m = static_cast<ParticleColorModule*>(system.AddModule("ParticleColorModule"));
    ReadMinMaxGradientKey(*o, "color", m->color);
  }
  if (const picojson::object* o = Object(json, "emission_module")) ParseEmissionModule(*o, system);
  ParseSpeedModules(json, system);
  if (const picojson::object* o = Object(json, "render_module")) ParseRenderModule(*o, system);
  if (const picojson::object* o = Object(json, "subEmission_module")) ParseSubEmissionModule(*o, system);
  if (const picojson::object* o = Object(json, "trail_module")) ParseTrailModule(*o, system);
}

void MetaSceneParser::ParseStartupModule(const picojson::object& json, ParticleSystem& system) {
  // The startup module has to exist already; it is dereferenced without being created here. Scalar
  // defaults are assigned first and then overwritten by the keys that are present, while the two
  // word fields and the curves get no default and keep their current values when their key is
  // missing.
  ParticleStartupModule& m = *system.startup;
  m.looping = true;
  m.playOnWake = true;
  m.prewarm = false;
  m.startSize3D = false;
  m.startRotation3D = false;
  m.duration = 5.0f;
  m.maxParticles = 100;
  m.simulationSpeed = 1.0f;
  m.randomizeRotation = 0.0f;
  Bool(json, "looping", &m.looping);
  Bool(json, "playonwake", &m.playOnWake);
  Bool(json, "prewarm", &m.prewarm);
  Bool(json, "startsize3d", &m.startSize3D);
  Bool(json, "startrotation3d", &m.startRotation3D);
  Float(json, "duration", &m.duration);
  Int(json, "maxparticle", &m.maxParticles);
  Float(json, "simulationspeed", &m.simulationSpeed);
  Float(json, "randomizerotation", &m.randomizeRotation);
  static const WordTable kSpaces[] = {{"local", 0}, {"world", 1}, {"custom", 2}};
  static const WordTable kScaling[] = {{"hierarchy", 0}, {"local", 1}, {"shape", 2}};
  Word(json, "simuspace", kSpaces, &m.simulationSpace);
  Word(json, "scalemode", kScaling, &m.scalingMode);
  ReadMinMaxCurveKey(json, "startdelay", m.startDelay);
  ReadMinMaxCurveKey(json, "startlifetime", m.startLifetime);
  ReadMinMaxCurveKey(json, "startspeed", m.startSpeed);
  // Depends on startSize3D and startRotation3D having been read above, since they select the key
  // names. A single "startsize" lands in startSize, which is also the x slot, while a single
  // "startrotation" lands in the z slot, the angle that the billboard quads turn by.
  ReadAxisCurves(json, m.startSize3D, "startsize", m.startSize, m.startSizeY, m.startSizeZ, m.startSize);
  ReadAxisCurves(json, m.startRotation3D, "startrotation", m.startRotationX, m.startRotationY, m.startRotationZ,
                 m.startRotationZ);
  ReadMinMaxGradientKey(json, "startcolor", m.startColor);
  ReadMinMaxCurveKey(json, "gravitymodifier", m.gravityModifier);
}

void MetaSceneParser::ParseEmissionModule(const picojson::object& json, ParticleSystem& system) {
  auto* m = static_cast<ParticleEmissionModule*>(system.AddModule("ParticleEmissionModule"));
  ReadMinMaxCurveKey(json, "rateovertime", m->rateOverTime);
  ReadMinMaxCurveKey(json, "rateoverdist", m->rateOverDistance);
  if (const picojson::array* bursts = Array(json, "bursts")) {
    for (const picojson::value& element : *bursts) {
      // Entries that are not arrays, or have fewer than five elements, are skipped without an
      // error. An entry that is long enough is held to a stricter rule: a non-number among its
      // first five elements throws. Elements past the fifth are ignored.
      if (!element.is<picojson::array>()) continue;
      const picojson::array& b = element.get<picojson::array>();
      if (b.size() < 5) continue;
      for (size_t i = 0; i < 5; ++i) {
        if (!b[i].is<double>()) StrictTypeFailure("burst element is not a number");
      }
      // Counts and cycles are unsigned in documents; the burst keeps them
      // as int32, so they stop at INT32_MAX.
      auto count = [&b](size_t i) {
        const uint32_t u = dz::saturate_f64_to_u32(b[i].get<double>());
        // 3000000000 fits the unsigned type but not int32, so it is stored as 2147483647 instead
        // of wrapping to a negative count.
        return static_cast<int32_t>(u > uint32_t(INT32_MAX) ? uint32_t(INT32_MAX) : u);
      };
      m->bursts.emplace_back(b[0].get<double>(), count(1), count(2), count(3), b[4].get<double>());
    }
  }
  // This is a copy of the speed at parse time. When the document has no "startup_module", it takes
  // whatever simulationSpeed the startup module already held.
  m->rateMultiplier = system.startup->simulationSpeed;
}

void MetaSceneParser::ParseShapeModule(const picojson::object& json, ParticleSystem& system) {
  auto* m = static_cast<ParticleShapeModule*>(system.AddModule("ParticleShapeModule"));
  // The two word tables belong to the parser, unlike the local tables of the other modules. They
  // are read before the defaults below, and neither word has a default assigned here.
  Word(json, "shape", shape_words_, &m->shape);
  Word(json, "shapemode", shape_mode_words_, &m->shapeMode);
  m->alignToDirection = false;
  m->radius = 0.5f;
  m->arc = 360.0f;
  m->angle = 30.0f;
  m->length = 0.1f;
  m->shapeSpread = 0.0f;
  m->randomDirectionAmount = 0.0f;
  m->spherizeDirection = 0.0f;
  Bool(json, "aligntodirection", &m->alignToDirection);
  Float(json, "radius", &m->radius);
  Float(json, "arc", &m->arc);
  Float(json, "angle", &m->angle);
  Float(json, "length", &m->length);
  Float(json, "shapespread", &m->shapeSpread);
  Float(json, "randomdirectionamount", &m->randomDirectionAmount);
  Float(json, "spherizedirection", &m->spherizeDirection);
  float box[3];
  // The box changes only when three numbers could be read, so a missing "boxsize" keeps the
  // module's own size.
  if (FloatsN(json, "boxsize", box, 3)) m->boxSize = Vec3(box[0], box[1], box[2]);
}

// The modules between emission and render, in the format's key order.
void MetaSceneParser::ParseSpeedModules(const picojson::object& json, ParticleSystem& system) {
  if (const picojson::object* o = Object(json, "rotationbyspeed_module")) {
    auto* m = static_cast<ParticleRotationBySpeedModule*>(system.AddModule("ParticleRotationBySpeedModule"));
    ReadSpeedRange(*o, m->minSpeed, m->maxSpeed);
    Bool(*o, "separateaxes", &m->separateAxes);
    // All three axis curves are read whatever separateAxes says; the flag is just stored with
    // them. The size modules below behave differently and use the flag to choose between "size"
    // and the per-axis keys.
    ReadCurveTriple(*o, "rotate", m->rotateX, m->rotateY, m->rotateZ);
  }
  if (const picojson::object* o = Object(json, "rotation_module")) {
    auto* m = static_cast<ParticleRotationModule*>(system.AddModule("ParticleRotationModule"));
    Bool(*o, "separateaxes", &m->separateAxes);
    ReadCurveTriple(*o, "rotate", m->rotateX, m->rotateY, m->rotateZ);
  }
  if (const picojson::object* o = Object(json, "shape_module")) ParseShapeModule(*o, system);
  if (const picojson::object* o = Object(json, "sizebyspeed_module")) {
    auto* m = static_cast<ParticleSizeBySpeedModule*>(system.AddModule("ParticleSizeBySpeedModule"));
    ReadSpeedRange(*o, m->minSpeed, m->maxSpeed);
    Bool(*o, "separateaxes", &m->separateAxes);
    // With separateAxes off, the one "size" curve goes into sizeX, and sizeY and sizeZ are not
    // written. Code that uses the module has to check the flag before it reads y or z.
    ReadAxisCurves(*o, m->separateAxes, "size", m->sizeX, m->sizeY, m->sizeZ, m->sizeX);
  }
  if (const picojson::object* o = Object(json, "size_module")) {
    auto* m = static_cast<ParticleSizeModule*>(system.AddModule("ParticleSizeModule"));
    Bool(*o, "separateaxes", &m->separateAxes);
    ReadAxisCurves(*o, m->separateAxes, "size", m->sizeX, m->sizeY, m->sizeZ, m->sizeX);
  }
  if (const picojson::object* o = Object(json, "uv_module")) {
    auto* m = static_cast<ParticleUVModule*>(system.AddModule("ParticleUVModule"));
    static const WordTable kModes[] = {{"wholesheet", 0}, {"singlerow", 1}};
    // No defaults are assigned for this module, so a field whose key is missing keeps the value
    // the module was created with.
    Word(*o, "mode", kModes, &m->mode);
    Int(*o, "tilex", &m->tilesX);
    Int(*o, "tiley", &m->tilesY);
    Int(*o, "cyclecount", &m->cycleCount);
    Bool(*o, "flipu", &m->flipU);
    Bool(*o, "flipv", &m->flipV);
    Bool(*o, "randomrow", &m->randomRow);
    ReadMinMaxCurveKey(*o, "startframe", m->startFrame);
    ReadMinMaxCurveKey(*o, "frameovertime", m->frameOverTime);
  }
  if (const picojson::object* o = Object(json, "velocity_module")) {
    auto* m = static_cast<ParticleVelocityModule*>(system.AddModule("ParticleVelocityModule"));
    static const WordTable kSpaces[] = {{"local", 0}, {"world", 1}, {"custom", 2}};
    Word(*o, "mode", kSpaces, &m->space);
    // Pointers are paired with the keys so that the loop writes into the module's own curves and
    // not into copies.
    for (auto axis : {std::make_pair("xspeed", &m->xSpeed), std::make_pair("yspeed", &m->ySpeed),
                      std::make_pair("zspeed", &m->zSpeed)}) {
      ReadMinMaxCurveKey(*o, axis.first, *axis.second);
    }
  }
}

void MetaSceneParser::ParseRenderModule(const picojson::object& json, ParticleSystem& system) {
  // The render module is expected to exist before parsing, like the startup module, and is changed
  // in place.
  ParticleRenderModule& m = *system.render;
  static const WordTable kModes[] = {{"billboard", 0},         {"stretch", 1}, {"horizontalbillboard", 2},
                                     {"verticalbillboard", 3}, {"mesh", 4},    {"none", 5}};
  static const WordTable kSort[] = {{"none", 0}, {"distance", 1}, {"oldestinfront", 2}, {"youngestinfront", 3}};
  static const WordTable kAlign[] = {{"view", 0}, {"world", 1}, {"local", 2}, {"facing", 3}};
  Word(json, "rendermode", kModes, &m.renderMode);
  Word(json, "sortmode", kSort, &m.sortMode);
  Word(json, "alignment", kAlign, &m.alignment);
  m.minSize = 0.1f;
  m.maxSize = 0.1f;
  m.sortFudge = 0.0f;
  m.normalDirection = 0.0f;
  m.cameraScale = 1.0f;
  m.lengthScale = 1.0f;
  m.velocityScale = 1.0f;
  Float(json, "minsize", &m.minSize);
  Float(json, "maxsize", &m.maxSize);
  Float(json, "sortfudge", &m.sortFudge);
  Float(json, "normaldir", &m.normalDirection);
  Float(json, "camerascale", &m.cameraScale);
  Float(json, "lengthscale", &m.lengthScale);
  Float(json, "velocityscale", &m.velocityScale);
  // A material object is created only when its key is present. The difference matters when
  // drawing: quads without a particle material still draw with the fallback shader, whereas trails
  // without a trail material are not drawn at all.
  if (const picojson::object* o = Object(json, "psmaterialdef")) {
    m.particleMaterial.reset(new LegacyMaterial());
    ParseLegacyMaterial(*o, *m.particleMaterial);
  }
  if (const picojson::object* o = Object(json, "trailmaterialdef")) {
    m.trailMaterial.reset(new LegacyMaterial());
    ParseLegacyMaterial(*o, *m.trailMaterial);
  }
}

void MetaSceneParser::ParseTrailModule(const picojson::object& json, ParticleSystem& system) {
  auto* m = static_cast<ParticleTrailModule*>(system.AddModule("ParticleTrailModule"));
  const std::string* mode = Text(json, "mode");
  // Only the exact word "perparticle" selects mode 0; a missing mode or any other text gives 1.
  m->mode = mode && *mode == "perparticle" ? 0 : 1;
  static const WordTable kTexture[] = {
      {"stretch", 0}, {"tile", 1}, {"distributepersegment", 2}, {"repeatpersegment", 3}};
  Word(json, "textureMode", kTexture, &m->textureMode);
  m->ratio = 1.0f;
  m->minVertexDistance = 0.2f;
  // Most keys of this module are in camel case, unlike those of the other modules, and must be
  // matched as written.
  Float(json, "ratio", &m->ratio);
  Float(json, "minVertexDistance", &m->minVertexDistance);
  Bool(json, "worldSpace", &m->worldSpace);
  Bool(json, "dieWithParticles", &m->dieWithParticles);
  Bool(json, "sizeAffectsWidth", &m->sizeAffectsWidth);
  Bool(json, "sizeAffectsLifetime", &m->sizeAffectsLifetime);
  Bool(json, "inheritParticleColor", &m->inheritParticleColor);
  ReadMinMaxCurveKey(json, "lifetime", m->lifetime);
  ReadMinMaxGradientKey(json, "colorOverLifetime", m->colorOverLifetime);
  ReadMinMaxCurveKey(json, "widthOverTrail", m->widthOverTrail);
  ReadMinMaxGradientKey(json, "colorOverTrail", m->colorOverTrail);
}

void MetaSceneParser::ParseSubEmissionModule(const picojson::object& json, ParticleSystem& system) {
  auto* m = static_cast<ParticleSubEmissionModule*>(system.AddModule("ParticleSubEmissionModule"));
  // The queue receives the addresses of the system and its new module, so both must stay alive and
  // in place until the queue has been used. Queuing happens before the list is looked at, so a
  // module with no "subemitter" array is queued as well.
  sub_emission_queue_.emplace_back(&system, m);
  const picojson::array* list = Array(json, "subemitter");
  if (!list) return;
  static const WordTable kTriggers[] = {{"birth", 1}, {"death", 2}, {"collision", 3}};
  for (const picojson::value& element : *list) {
    // Unlike a malformed burst entry, which is skipped, a list element of the wrong kind ends the
    // read.
    if (!element.is<picojson::object>()) StrictTypeFailure("sub-emitter is not an object");
    const picojson::object& o = element.get<picojson::object>();
    ParticleSubEmitter sub;
    if (const picojson::value* type = Member(o, "type")) {
      if (!type->is<std::string>()) StrictTypeFailure("sub-emitter type is not a string");
      // A "type" that is present but not in the table becomes 0, while an absent one keeps the
      // default of ParticleSubEmitter.
      sub.type = 0;
      Word(o, "type", kTriggers, &sub.type);
    }
    if (const picojson::value* id = Member(o, "instanceId")) {
      if (!id->is<double>()) StrictTypeFailure("sub-emitter instanceId is not a number");
      sub.instanceId = dz::saturate_f64_to_i32(id->get<double>());
    }
    // Accepts a number or text, so 3, "3" and "3 items" all give 3. Any other JSON type, such as
    // true or null, gives 0, and an absent key keeps the default.
    if (const picojson::value* inherit = Member(o, "inherit")) {
      if (inherit->is<double>()) {
        sub.inherit = dz::saturate_f64_to_i32(inherit->get<double>());
      } else if (inherit->is<std::string>()) {
        sub.inherit = DecimalText(inherit->get<std::string>());
      } else {
        sub.inherit = 0;
      }
    }
    m->subEmitters.push_back(sub);
  }
}

}  // namespace gxrender
