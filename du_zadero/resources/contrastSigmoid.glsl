precision mediump float;
varying vec2 vTexCoord;
uniform sampler2D uTexSrc;
uniform sampler2D uContrast;
uniform float uContrastDegree;

void main() {
  vec4 c = texture2D(uTexSrc, vTexCoord);
  vec3 u = (floor(c.rgb * 255.0 + 0.5) + 0.5) / 256.0;
  vec3 t = vec3(texture2D(uContrast, vec2(u.r, 0.5)).r, texture2D(uContrast, vec2(u.g, 0.5)).g,
                texture2D(uContrast, vec2(u.b, 0.5)).b);
  gl_FragColor = vec4(mix(c.rgb, t, uContrastDegree), c.a);
}
