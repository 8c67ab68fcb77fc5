// The frame where the figure mask marks the person, transparent black
// elsewhere, premultiplied by the mask for a (one, one - source alpha) draw.
precision highp float;
#include <placedMask>
uniform sampler2D inputImageTexture;
uniform sampler2D maskTexture;
// The turned coordinate into the mask placed there (identity for a mask of
// the whole frame).
uniform mat3 uMaskPlace;
varying vec2 textureCoordinate;
varying vec2 maskCoordinate;
void main() {
    vec4 color = texture2D(inputImageTexture, textureCoordinate);
    // Outside the box of a mask of part of the frame there is no figure.
    vec2 p = (uMaskPlace * vec3(maskCoordinate, 1.0)).xy;
    float m = placedMask(maskTexture, p);
    gl_FragColor = vec4(color.rgb * m, m);
}
