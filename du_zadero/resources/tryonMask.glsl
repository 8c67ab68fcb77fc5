// What every try-on mesh program reads: the frame, the standard-face
// position, and one mask image placed on the standard face with its weight
// function.
precision highp float;
varying vec2 vTexCoord;
varying vec2 vStandardPos;
uniform sampler2D uSrcTex;
uniform vec2 uMaskSize;
uniform vec2 uMaskOffset;
uniform float uMaskScale;
// Weight of a mask image placed on the standard face: its top-left corner at
// `offset` standard pixels, `invScale` standard pixels to mask pixels, `size`
// its pixels. 0 outside the image and for an empty image; red times alpha
// inside.
float tryonMaskWeight(sampler2D tex, vec2 standardPos, vec2 offset, float invScale, vec2 size) {
  if (size.x < 1.0 || size.y < 1.0) return 0.0;
  vec2 uv = (standardPos - offset) * invScale / size;
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return 0.0;
  vec4 m = texture2D(tex, uv);
  return m.r * m.a;
}
