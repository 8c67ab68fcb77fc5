// Square colour table of side t^3 (uTableSide): t x t tiles in row-major
// order, each t^2 x t^2 texels of t^2 levels; blue picks the two nearest
// tiles, red the column and green the row inside a tile, and the two samples
// are mixed by blue's fraction. Entries hold R, G, B; the strength mixes in
// R, G, B.
precision highp float;
varying vec2 coordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D lookupTableTexture;
uniform float intensity;
uniform float uTableSide;

vec3 tile(float index, float tiles, float levels, vec2 rg) {
    float row = floor((index + 0.5) / tiles);
    float column = index - row * tiles;
    vec2 at = (vec2(column, row) * levels + rg * (levels - 1.0) + 0.5) / uTableSide;
    return texture2D(lookupTableTexture, at).rgb;
}

void main() {
    vec4 color = texture2D(inputImageTexture, coordinate);
    float tiles = floor(pow(uTableSide, 1.0 / 3.0) + 0.5);
    float levels = tiles * tiles;
    float z = color.b * (levels - 1.0);
    float lower = floor(z);
    float upper = min(lower + 1.0, levels - 1.0);
    vec3 mapped = mix(tile(lower, tiles, levels, color.rg), tile(upper, tiles, levels, color.rg),
                      z - lower);
    gl_FragColor = vec4(clamp(mix(color.rgb, mapped, intensity), 0.0, 1.0), color.a);
}
