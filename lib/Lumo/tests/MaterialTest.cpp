// Materials written by the builder and read from a QZ file: the field list,
// the ×127 scaling of the object model's initialisation, and a second
// initialisation that leaves the colours alone.
#include "lib/Lumo/Material.h"

#include <gtest/gtest.h>

#include "console/ee/Console.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "tools/scenebuild/PainterWriters.h"

namespace {

// Builds a scene file in memory, loads it through the QZ reader and looks the materials up by
// name. Loading leaves the colours as written; the later initialisation of the whole registry
// multiplies them by 127, once per material. The registry and the memory files are shared by the
// process, so each test clears both.
struct MaterialTest : ::testing::Test {
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
  }
  void load(const std::vector<uint8_t>& bytes) {
    // The copy is kept in the fixture, so the bytes handed over below last until the file is
    // removed in TearDown.
    files.push_back(bytes);
    Qz::addMemoryFile("materials.qz", files.back().data(), files.back().size());
    ee::ConsoleCapture capture;
    QzIn in;
    in.open("materials.qz");
    // Room for the objects is reserved after the file is opened and before it is loaded.
    BaseDescriptor::reserveAll();
    in.load();
    ASSERT_FALSE(in.failed()) << in.error() << capture.err();
  }
  std::vector<std::vector<uint8_t>> files;
};

TEST_F(MaterialTest, ColoursAreScaledOnceWhateverTimesTheObjectModelInitialises) {
  scenebuild::SceneFile file;
  scenebuild::MaterialDesc orangeDesc;
  orangeDesc.name = "orange";
  orangeDesc.id = 3;
  orangeDesc.maxID = 9;
  orangeDesc.uniqueID = 1234;
  orangeDesc.ambient = {0.1f, 0.2f, 0.3f, 1};
  orangeDesc.diffuse = {1, 0.5f, 0, 1};
  orangeDesc.specular = {0, 0, 1, 0.5f};
  orangeDesc.emissive = {0.25f, 0, 0, 1};
  orangeDesc.shininess = 12.5f;
  scenebuild::addMaterial(file, orangeDesc);
  scenebuild::MaterialDesc defaults;
  defaults.name = "defaults";
  scenebuild::addMaterial(file, defaults);
  load(file.bytes());
  Material* orange = Base<Material>::find("orange");
  ASSERT_NE(orange, nullptr);
  EXPECT_EQ(orange->getId(), 3);
  EXPECT_EQ(orange->getMaxID(), 9);
  EXPECT_EQ(orange->getUniqueID(), 1234);
  EXPECT_EQ(orange->getShininess(), 12.5f);
  EXPECT_FALSE(orange->isScaled()) << "read as the file holds it";
  EXPECT_EQ(orange->getDiffuseColor().y, 0.5f);

  // The second round expects the same numbers as the first; scaling twice would turn the 127 into
  // 16129.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "second initialisation" : "first initialisation");
    ee::ConsoleCapture capture;
    QzIn::initAll();
    const Math::Vector4& d = orange->getDiffuseColor();
    EXPECT_EQ(d.x, 127.0f);
    // 0.5 × 127. Halves and quarters are exact in binary, so these compare exactly, while 0.3 and
    // the default 0.2 need the tolerant comparison.
    EXPECT_EQ(d.y, 63.5f);
    EXPECT_EQ(d.z, 0.0f);
    EXPECT_EQ(d.w, 127.0f);
    EXPECT_EQ(orange->getSpecularColor().w, 63.5f);
    EXPECT_EQ(orange->getEmissiveColor().x, 31.75f);
    EXPECT_FLOAT_EQ(orange->getAmbientColor().z, 0.3f * 127);
    EXPECT_EQ(orange->getShininess(), 12.5f) << "not a colour";
    const Math::Vector4& a = Base<Material>::find("defaults")->getAmbientColor();
    // The default ambient is 0.2, and 0.2 × 127 is 25.4.
    EXPECT_FLOAT_EQ(a.x, 25.4f);
    EXPECT_FLOAT_EQ(a.z, 25.4f);
    EXPECT_EQ(a.w, 127.0f);
  }
}

TEST_F(MaterialTest, AMaterialMadeInCodeKeepsItsColoursAndTheClassWideShininessStartsOff) {
  Material m;
  EXPECT_EQ(m.getDiffuseColor().x, 0.8f);
  EXPECT_EQ(m.getEmissiveColor().w, 1.0f);
  ee::ConsoleCapture capture;
  // Initialisation walks the registry, and a material made on the stack is not in it.
  QzIn::initAll();
  EXPECT_EQ(m.getDiffuseColor().x, 0.8f) << "not in the registry: not scaled";
  m.setSpecularColor({1, 2, 3, 4});
  EXPECT_EQ(m.getSpecularColor().z, 3.0f);
  EXPECT_EQ(Material::useGlobalShininess, 0);
  EXPECT_EQ(Material::globalShininess, 5);
}

}  // namespace
