// Loadable classes read from QZ data files; their fields and
// initialisation come with the rendering library.
#pragma once

#include "lib/Lumo/Registered.h"

class Texture : public Registered<Texture> {
 public:
  static constexpr const char* qzName = "Texture";
};

class ImageTexture : public Registered<ImageTexture, Texture> {
 public:
  static constexpr const char* qzName = "ImageTexture";
  static constexpr int qzInitOrder = 5;
};

class CropImageTexture : public Registered<CropImageTexture, Texture> {
 public:
  static constexpr const char* qzName = "CropImageTexture";
};

class SharedImageTexture : public Registered<SharedImageTexture, Texture> {
 public:
  static constexpr const char* qzName = "SharedImageTexture";
  static constexpr int qzInitOrder = 4;
};

class CropSharedImageTexture : public Registered<CropSharedImageTexture, CropImageTexture> {
 public:
  static constexpr const char* qzName = "CropSharedImageTexture";
  static constexpr int qzInitOrder = 3;
};

class AnimatedTexture : public Registered<AnimatedTexture, Texture> {
 public:
  static constexpr const char* qzName = "AnimatedTexture";
};

class CLUT : public Registered<CLUT> {
 public:
  static constexpr const char* qzName = "CLUT";
};
