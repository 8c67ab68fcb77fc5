// One-dimensional colour table over R, G and B (table entries hold B, G, R:
// red reads the third byte). Entry v of the byte value v lies at texel v.
precision highp float;
varying vec2 coordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D lookupTableTexture;
uniform float intensity;
uniform float uTableSide;
#include <toneFilterMask>

float tableAt(float v) {
    return (v * 255.0 + 0.5) / uTableSide;
}

void main() {
    vec4 color = texture2D(inputImageTexture, coordinate);
    vec3 mapped = vec3(texture2D(lookupTableTexture, vec2(tableAt(color.r), 0.5)).b,
                       texture2D(lookupTableTexture, vec2(tableAt(color.g), 0.5)).g,
                       texture2D(lookupTableTexture, vec2(tableAt(color.b), 0.5)).r);
    vec3 result = mix(color.rgb, mapped, intensity);
    gl_FragColor = vec4(toneApplyMask(result, coordinate, intensity), color.a);
}
