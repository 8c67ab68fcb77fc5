// One-dimensional colour table over Y, Cr and Cb (entries hold Y, Cr, Cb);
// the strength mixes in Y, Cr, Cb.
precision highp float;
varying vec2 coordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D lookupTableTexture;
uniform float intensity;
uniform float uTableSide;
#include <toneFilterColour>
#include <toneFilterMask>

float tableAt(float v) {
    return (v * 255.0 + 0.5) / uTableSide;
}

void main() {
    vec4 color = texture2D(inputImageTexture, coordinate);
    vec3 ycc = toneToYcrcb(color.rgb);
    vec3 mapped = vec3(texture2D(lookupTableTexture, vec2(tableAt(ycc.x), 0.5)).r,
                       texture2D(lookupTableTexture, vec2(tableAt(ycc.y), 0.5)).g,
                       texture2D(lookupTableTexture, vec2(tableAt(ycc.z), 0.5)).b);
    vec3 result = toneFromYcrcb(mix(ycc, mapped, intensity));
    gl_FragColor = vec4(toneApplyMask(result, coordinate, intensity), color.a);
}
