precision mediump float;
uniform vec4 matColorDiffuse;
uniform sampler2D uMaskTex;
uniform float uThreshold;
varying vec4 vClip;
// Occluders fill depth (and, when visible, draw their tint). Where the
// screen-space mask falls below the threshold the occluder is cut away; a
// negative threshold keeps everything.
void main() {
  vec2 screen = vClip.xy / vClip.w * 0.5 + 0.5;
  if (uThreshold >= 0.0 && texture2D(uMaskTex, screen).r < uThreshold) discard;
  gl_FragColor = matColorDiffuse;
}
