// The frame where the figure mask marks the person, transparent black
// elsewhere, premultiplied by the mask for a (one, one - source alpha) draw.
precision highp float;
uniform sampler2D inputImageTexture;
uniform sampler2D maskTexture;
// The turned coordinate into the mask placed there (identity for a mask of
// the whole frame).
uniform mat3 uMaskPlace;
varying vec2 textureCoordinate;
varying vec2 maskCoordinate;
void main() {
    vec4 color = texture2D(inputImageTexture, textureCoordinate);
    // Outside the box of a mask of part of the frame there is no figure. The
    // mask is read under the test (it has no mipmaps), which keeps a
    // whole-frame mask's output as it was, bit for bit.
    vec2 p = (uMaskPlace * vec3(maskCoordinate, 1.0)).xy;
    bool inBox = all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, vec2(1.0)));
    float m = inBox ? texture2D(maskTexture, p).r : 0.0;
    gl_FragColor = vec4(color.rgb * m, m);
}
