// Square 512 x 512 colour table: 8 x 8 tiles in row-major order, each 64 x 64
// texels of 64 levels; blue picks the two nearest tiles, red the column and
// green the row inside a tile, mixed by blue's fraction. Entries hold R, G, B;
// the strength mixes in R, G, B.
precision highp float;
varying vec2 coordinate;
uniform sampler2D uSrcTex;
uniform sampler2D uTableTex;
uniform float uStrength;

vec3 tableTile(float index, vec2 rg) {
    float row = floor((index + 0.5) / 8.0);
    float column = index - row * 8.0;
    vec2 at = (vec2(column, row) * 64.0 + rg * 63.0 + 0.5) / 512.0;
    return texture2D(uTableTex, at).rgb;
}

void main() {
    vec4 color = texture2D(uSrcTex, coordinate);
    float z = color.b * 63.0;
    float lower = floor(z);
    float upper = min(lower + 1.0, 63.0);
    vec3 mapped = mix(tableTile(lower, color.rg), tableTile(upper, color.rg), z - lower);
    gl_FragColor = vec4(clamp(mix(color.rgb, mapped, uStrength), 0.0, 1.0), color.a);
}
