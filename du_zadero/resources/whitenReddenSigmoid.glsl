precision mediump float;
#include <placedMask>
varying vec2 vTexCoord;
varying vec2 vMaskTexCoord;
uniform sampler2D uTexSrc;
uniform sampler2D uReddenTable;
uniform sampler2D uWhitenTable;
uniform sampler2D uMask;
uniform float uWhitenDegree;
uniform float uReddenDegree;
uniform float uMaskOn;

// Tables are 256 x 1: texel i holds each channel's output for level i.
vec3 tableTexel(sampler2D table, vec3 level) {
  vec3 u = (level + 0.5) / 256.0;
  return vec3(texture2D(table, vec2(u.r, 0.5)).r, texture2D(table, vec2(u.g, 0.5)).g,
              texture2D(table, vec2(u.b, 0.5)).b);
}

vec3 level(vec3 c) { return floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5); }

void main() {
  vec4 c = texture2D(uTexSrc, vTexCoord);
  // A mask of part of the frame: no skin outside its box.
  float mask = placedMask(uMask, vMaskTexCoord);
  vec3 rgb = clamp(mix(c.rgb, tableTexel(uReddenTable, level(c.rgb)), uReddenDegree), 0.0, 1.0);
  float whiten = uWhitenDegree * (1.0 - uMaskOn + uMaskOn * mask);
  // Whitening moves the colour toward white until its luma reaches the
  // table's curve at that luma: lighter and paler with its hue kept (a curve
  // on each channel would lift the weaker blue and green most and turn skin
  // yellow). A table whose channels differ tints by their difference.
  vec3 luma = level(vec3(dot(rgb, vec3(0.299, 0.587, 0.114))));
  vec3 toWhite = (tableTexel(uWhitenTable, luma) - luma / 255.0) / max(1.0 - luma / 255.0, 1.0 / 255.0);
  rgb = clamp(mix(rgb, rgb + toWhite * (1.0 - rgb), whiten), 0.0, 1.0);
  gl_FragColor = vec4(rgb, c.a);
}
