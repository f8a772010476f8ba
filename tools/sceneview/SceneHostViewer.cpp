// What the scene host gives the viewer until the viewer's own set-up and
// menus exist: the controllers of ports 0 and 1, the VIF1 handler and the
// three text areas.
#include <memory>

#include "console/kernel/Kernel.h"
#include "lib/Lumo/Text2D.h"
#include "lib/input/PSXPad.h"
#include "lib/viewer/Viewer.h"
#include "tools/sceneview/SceneHost.h"

namespace sceneview {

namespace {

// The areas' fonts, as the viewer's menu set-up asks for them.
constexpr const char* kMainFont = "Courier New";
constexpr int kMainFontSize = 18;

}  // namespace

void SceneHost::attachViewer(Viewer& viewer) {
  setViewer(&viewer);
  for (int port = 0; port < 2; ++port) {
    pads_[port] = std::make_unique<PSXPad>(port, port);
    pads_[port]->connect(port);
  }
  viewer.controller1 = pads_[0].get();
  viewer.controller2 = pads_[1].get();
  if (viewer.renderState) lightTheEnvironment(*viewer.renderState);
  if (vif1Handler_ < 0) {
    vif1Handler_ = AddIntcHandler(INTC_VIF1, &Viewer::vif1Handler, 0);
    EnableIntc(INTC_VIF1);
  }
  // Text2D's codes: vertical 3 top, 4 bottom; horizontal 0 left, 2 centre.
  statsText_ = std::make_unique<Text2D>(nullptr, 0);
  statsText_->setVAlign(3);
  statsText_->setHScrAlign(0);
  statsText_->setVScrAlign(3);
  statsText_->setPosition(20.0f, 30.0f);
  helpText_ = std::make_unique<Text2D>(viewer.menuFontName.empty() ? nullptr : viewer.menuFontName.c_str(),
                                       viewer.menuFontSize);
  helpText_->setVAlign(3);
  helpText_->setHAlign(2);
  helpText_->setHScrAlign(2);
  helpText_->setVScrAlign(3);
  helpText_->setPosition(0.0f, 20.0f);
  helpText_->setScale(viewer.menuHelpScale);
  helpText_->setColor(Math::Vector4(0.5647059f, 0.7607843f, 1.0f, 0.5882353f), 0);
  helpText_->setBackground(1);
  helpText_->setBackgroundColor(Math::Vector4(0.05f, 0.05f, 0.05f, 0.875f));
  helpText_->setMargins(5, 10);
  mainText_ = std::make_unique<Text2D>(kMainFont, kMainFontSize);
  mainText_->setVAlign(4);
  mainText_->setHScrAlign(0);
  mainText_->setVScrAlign(4);
  mainText_->setPosition(130.0f, 15.0f);
  mainText_->setColor(Math::Vector4(1.0f, 0.9f, 0.0f, 1.0f), 0);
  mainText_->setBackground(1);
  mainText_->setBackgroundColor(Math::Vector4(0.5f, 0.5f, 1.0f, 0.75f));
  viewer.statsText = statsText_.get();
  viewer.helpText = helpText_.get();
  viewer.mainText = mainText_.get();
}

void SceneHost::releaseViewerParts() {
  if (vif1Handler_ > 0) {
    RemoveIntcHandler(INTC_VIF1, vif1Handler_);
    DisableIntc(INTC_VIF1);
    vif1Handler_ = -1;
  }
  statsText_.reset();
  helpText_.reset();
  mainText_.reset();
  for (auto& pad : pads_) pad.reset();
  viewer_ = nullptr;
}

}  // namespace sceneview
