// The mask that bounds sharpening: the hair mask softened by a cone (centre
// 4, edges 2, corners 1, over 16), never below the last eroded mask.
precision highp float;
varying vec2 vTexCoord;
varying vec2 vStep;
uniform sampler2D uMaskTex;
uniform sampler2D uErodeMask;
void main() {
  float sum = 4.0 * texture2D(uMaskTex, vTexCoord).r;
  sum += 2.0 * (texture2D(uMaskTex, vTexCoord + vec2(vStep.x, 0.0)).r +
                texture2D(uMaskTex, vTexCoord - vec2(vStep.x, 0.0)).r +
                texture2D(uMaskTex, vTexCoord + vec2(0.0, vStep.y)).r +
                texture2D(uMaskTex, vTexCoord - vec2(0.0, vStep.y)).r);
  sum += texture2D(uMaskTex, vTexCoord + vStep).r + texture2D(uMaskTex, vTexCoord - vStep).r +
         texture2D(uMaskTex, vTexCoord + vec2(vStep.x, -vStep.y)).r +
         texture2D(uMaskTex, vTexCoord + vec2(-vStep.x, vStep.y)).r;
  float m = max(sum / 16.0, texture2D(uErodeMask, vTexCoord).r);
  gl_FragColor = vec4(m, m, m, 1.0);
}
