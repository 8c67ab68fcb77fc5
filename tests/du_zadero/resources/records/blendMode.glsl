vec3 blendNormal(vec3 base, vec3 blend) { return blend; }
