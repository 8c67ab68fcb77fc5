#version 300 es
// 2D sticker quads drawn with a blend mode (instanced): each instance's
// placement matrix takes the corner (x, y, 1) to the frame (first two
// columns) and offsets the texture coordinate (third column); the frame
// underneath is read at the quad's own position.
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 inputTextureCoordinate;
uniform mat3 posTransMat[20];
out vec2 textureCoordinate;
out vec2 srcCoordinate;
void main() {
    mat3 m = posTransMat[gl_InstanceID];
    vec3 p = vec3(position.xy, 1.0);
    vec2 ndc = vec2(dot(p, m[0]), dot(p, m[1]));
    gl_Position = vec4(ndc, position.z, position.w);
    textureCoordinate = inputTextureCoordinate.xy + m[2].xy;
    srcCoordinate = ndc * 0.5 + 0.5;
}
