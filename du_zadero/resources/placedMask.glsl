// A segment mask that may cover only part of the frame, read at mask
// texture coordinate p: no mask (0) outside its box. It is read under the
// test (mask textures have no mipmaps), so inside the box it gives the texel
// exactly and a whole-frame mask reads as it always did.
float placedMask(sampler2D mask, vec2 p) {
  bool inBox = all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, vec2(1.0)));
  return inBox ? texture2D(mask, p).r : 0.0;
}
