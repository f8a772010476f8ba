/*
 * Defines the shininess override's starting values and multiplies the four colours, alpha
 * included, by 127 once, so 0.8 becomes 101.6.
 */
#include "lib/Lumo/Material.h"

int32_t Material::useGlobalShininess = 0;
int32_t Material::globalShininess = 5;

void Material::scaleColours() {
  if (scaled) return;
  scaled = 1;
  for (Math::Vector4* c : {&ambientColor, &diffuseColor, &specularColor, &emissiveColor}) *c *= 127.0f;
}
