attribute vec4 aPosition;
attribute vec2 aTexCoord;
uniform float widthOffset;
uniform float heightOffset;
varying vec2 vTexCoord;
varying vec4 vStepOne;
varying vec4 vStepTwo;
void main() {
    gl_Position = aPosition;
    vec2 stepOffset = vec2(widthOffset, heightOffset);
    vTexCoord = aTexCoord;
    vStepOne = vec4(aTexCoord - stepOffset, aTexCoord + stepOffset);
    vStepTwo = vec4(aTexCoord - 2.0 * stepOffset, aTexCoord + 2.0 * stepOffset);
}
