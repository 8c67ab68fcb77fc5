// Sharpen: the pixel plus u_strength times the luma of a band-pass detail,
// the 3 x 3 binomial blur minus the wider ring blur. At low frequencies the
// detail equals the four-neighbour Laplacian; both blurs vanish at the
// alternating-pixel frequencies, so single-pixel noise and the finest
// texture pass unchanged (gain 1 there) instead of being multiplied. Adding
// one detail to every channel leaves colour differences as they were. With
// GX_SHARPEN_USE_MASK and a non-zero useMask the strength is weighted by
// mask_tex's red channel.
precision highp float;
varying vec2 vTexCoord;
varying vec4 vNear1;
varying vec4 vNear2;
varying vec4 vFar1;
varying vec4 vFar2;
uniform sampler2D src_tex;
uniform float u_strength;
#ifdef GX_SHARPEN_USE_MASK
uniform sampler2D mask_tex;
uniform int useMask;
#endif
void main() {
  vec4 c = texture2D(src_tex, vTexCoord);
  vec3 nearBlur = texture2D(src_tex, vNear1.xy).rgb + texture2D(src_tex, vNear1.zw).rgb +
                  texture2D(src_tex, vNear2.xy).rgb + texture2D(src_tex, vNear2.zw).rgb;
  vec3 farBlur = texture2D(src_tex, vFar1.xy).rgb + texture2D(src_tex, vFar1.zw).rgb +
                 texture2D(src_tex, vFar2.xy).rgb + texture2D(src_tex, vFar2.zw).rgb;
  float detail = dot(nearBlur - farBlur, vec3(0.299, 0.587, 0.114)) * 0.25;
  float amount = u_strength;
#ifdef GX_SHARPEN_USE_MASK
  if (useMask != 0) amount *= texture2D(mask_tex, vTexCoord).r;
#endif
  gl_FragColor = vec4(clamp(c.rgb + amount * detail, 0.0, 1.0), c.a);
}
