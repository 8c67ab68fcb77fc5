// Sharpen: the pixel plus u_strength times its difference from the four
// neighbours (a Laplacian). With GX_SHARPEN_USE_MASK and a non-zero useMask
// the strength is weighted by mask_tex's red channel.
precision highp float;
varying vec2 vTexCoord;
varying vec2 vLeft;
varying vec2 vRight;
varying vec2 vUp;
varying vec2 vDown;
uniform sampler2D src_tex;
uniform float u_strength;
#ifdef GX_SHARPEN_USE_MASK
uniform sampler2D mask_tex;
uniform int useMask;
#endif
void main() {
  vec4 c = texture2D(src_tex, vTexCoord);
  vec3 around = texture2D(src_tex, vLeft).rgb + texture2D(src_tex, vRight).rgb +
                texture2D(src_tex, vUp).rgb + texture2D(src_tex, vDown).rgb;
  float amount = u_strength;
#ifdef GX_SHARPEN_USE_MASK
  if (useMask != 0) amount *= texture2D(mask_tex, vTexCoord).r;
#endif
  gl_FragColor = vec4(clamp(c.rgb + amount * (4.0 * c.rgb - around), 0.0, 1.0), c.a);
}
