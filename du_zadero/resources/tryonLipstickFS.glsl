// Lipstick: the colour over the lips where the mouth is not covered. The
// finishes smooth the lips over uSmoothRadius pixels and add a specular shine
// from the frame's own light; metal adds glitter from the noise image.
#include <tryonMask>
uniform sampler2D uMaskTex;
uniform float uWidth;
uniform float uHeight;
uniform float uSmoothRadius;
uniform float uSpecStrength;
uniform float uShinness;
uniform int uLipType;
uniform float uStrength;
uniform float uShinStrength;
uniform vec3 uTargetColor;
uniform sampler2D uNoiseTex;
uniform vec2 uNoiseOffset;
uniform vec2 uNoiseSize;
#include <tryonLipOcclusion>
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  float a = tryonMaskWeight(uMaskTex, vStandardPos, uMaskOffset, uMaskScale, uMaskSize) * uStrength;
  a *= 1.0 - tryonLipOcclusion(vTexCoord);
  vec2 px = uSmoothRadius / vec2(uWidth, uHeight);
  vec3 smoothed = (src.rgb * 2.0 + texture2D(uSrcTex, vTexCoord + vec2(px.x, 0.0)).rgb +
                   texture2D(uSrcTex, vTexCoord - vec2(px.x, 0.0)).rgb +
                   texture2D(uSrcTex, vTexCoord + vec2(0.0, px.y)).rgb +
                   texture2D(uSrcTex, vTexCoord - vec2(0.0, px.y)).rgb) / 6.0;
  float light = dot(smoothed, vec3(0.299, 0.587, 0.114));
  vec3 color = uTargetColor;
  if (uLipType > 1) color *= 0.6 + 0.8 * light;
  float shine = pow(light, uShinness) * uSpecStrength * uShinStrength;
  if (uLipType == 5) {
    vec2 noiseUV = (vStandardPos - uNoiseOffset) / uNoiseSize;
    shine += texture2D(uNoiseTex, clamp(noiseUV, 0.0, 1.0)).r * uShinStrength;
  }
  vec3 painted = clamp(color + vec3(shine), 0.0, 1.0);
  gl_FragColor = vec4(mix(src.rgb, painted, clamp(a, 0.0, 1.0)), src.a);
}
