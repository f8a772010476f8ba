/*
 * Builds and drives a tree of sub-menus whose entries are bound to Viewer member functions. init()
 * makes the root, optionally fills the tree, creates the text area and registers it as the menu
 * library's display; setUI() has to follow, since init() clears the input device. Each entry goes
 * through makeItem(), which asks its function for a label with a negative argument; a selection
 * comes back through onEntrySelected(), which calls it with the positive one and shows the answer.
 * The menu owns its sub-menus, entries and bindings, while the tree links them by plain pointers.
 */
#include "lib/viewer/ViewerMenu.h"

#include "console/ee/Console.h"
#include "lib/Lumo/Font.h"
#include "lib/Lumo/Text2D.h"
#include "lib/input/UI.h"
#include "lib/menu/MenuEntry.h"
#include "lib/menu/SubMenu.h"
#include "lib/sound/Source.h"

namespace {

// The menu sounds of the whole tree: items without callbacks of their own
// pass highlight and activation up to the root. Each plays once (the
// client's argument is the loop flag).
void playSound(Sound::Source* source) {
  if (source) source->play(0);
}
// The sound pointer is read when the callback runs, so a sound set or changed on the viewer after
// the tree is built is still picked up.
void playHover(void* viewer) { playSound(static_cast<Viewer*>(viewer)->menuHoverSound); }
void playClick(void* viewer) { playSound(static_cast<Viewer*>(viewer)->menuClickSound); }
void playBack(void* viewer) { playSound(static_cast<Viewer*>(viewer)->menuBackSound); }

// Takes components from 0 to 255 and scales them to 0 to 1: 144 becomes about 0.565. Alpha is
// scaled the same way.
Math::Vector4 rgba255(float r, float g, float b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

}  // namespace

Viewer::Menu::Menu() = default;

Viewer::Menu::~Menu() {
  // The destructor body runs before the members are destroyed, so the library lets go of the text
  // area while it still exists. The comparison keeps a display set by someone else in place.
  if (text_ && MenuItem::getTextDisplay() == text_.get()) MenuItem::setTextDisplay(nullptr);
}

void Viewer::Menu::init(Viewer* owner, int viewerOptions, int showDebugMenu) {
  viewer = owner;
  menus_.push_back(std::make_unique<SubMenu>("Root"));
  root = menus_.back().get();
  // enableSound is read only here: switching it on after init() adds no callbacks to this tree.
  if (Viewer::enableSound) {
    root->addHighlightCallback(&playHover, owner);
    root->addConfirmCallback(&playClick, owner);
    root->setBackCallback(&playBack, owner);
  }
  SubMenu* parent = root;
  if (viewerOptions) {
    menus_.push_back(std::make_unique<SubMenu>("Viewer Options"));
    parent = menus_.back().get();
    if (showDebugMenu) root->addItem(parent);
  }
  if (showDebugMenu) buildTree(parent);
  makeText(*owner, showDebugMenu);
  ui = nullptr;
}

// The returned pointer stays good while more menus are added: the vector may move its unique_ptrs,
// but the SubMenu objects stay where they are.
SubMenu* Viewer::Menu::addSubMenu(SubMenu* parent, const char* title) {
  menus_.push_back(std::make_unique<SubMenu>(title));
  parent->addItem(menus_.back().get());
  return menus_.back().get();
}

void Viewer::Menu::add(SubMenu* parent, LabelFunction function, int arg) {
  parent->addItem(makeItem(viewer, function, arg));
}

// arg must be positive: -arg asks only for the label and arg performs the action, so linesLabel is
// called with -1 here and with 1 on selection. The function already runs while the tree is built,
// so it has to cope with there being no world yet. The Binding is allocated on its own because its
// address is given to the callback and must survive growth of bindings_.
MenuEntry* Viewer::Menu::makeItem(Viewer* owner, LabelFunction function, int arg) {
  bindings_.push_back(std::make_unique<Binding>(Binding{owner, function, arg, nullptr}));
  Binding* binding = bindings_.back().get();
  entries_.push_back(std::make_unique<MenuEntry>((owner->*function)(-arg)));
  binding->entry = entries_.back().get();
  binding->entry->addSelectCallback(&Menu::onEntrySelected, binding);
  return binding->entry;
}

// Only the selected entry is given a new label. The label comes from the same call that performs
// the action, so it already describes the new state.
void Viewer::Menu::onEntrySelected(void* object) {
  Binding& b = *static_cast<Binding*>(object);
  b.entry->setLabel((b.viewer->*b.function)(b.arg));
}

void Viewer::Menu::buildTree(SubMenu* parent) {
  SubMenu* drawMode = addSubMenu(parent, "Draw Mode");
  for (int arg : {1, 2, 3, 51, 83, 115}) add(drawMode, &Viewer::drawModeLabel, arg);

  SubMenu* switches = addSubMenu(parent, "Switches");
  for (LabelFunction f : {&Viewer::mainTextLabel, &Viewer::linesLabel, &Viewer::shadowsLabel,
                          &Viewer::headlightsLabel, &Viewer::texturesLabel, &Viewer::movablesLabel,
                          &Viewer::staticInstancesLabel, &Viewer::coplanarsLabel, &Viewer::solidsLabel,
                          &Viewer::transparentsLabel, &Viewer::billboardsLabel, &Viewer::skyLabel,
                          &Viewer::spritesLabel, &Viewer::clearLabel, &Viewer::cullingLabel,
                          &Viewer::printTextureMemory, &Viewer::resetTextureMemoryLabel})
    add(switches, f, 1);
  SubMenu* reflection = addSubMenu(switches, "Reflection Switches");
  // 5 is left out because reflectLitLabel() has no case for it and would answer with its
  // placeholder.
  for (int arg : {1, 2, 3, 4, 6}) add(reflection, &Viewer::reflectLitLabel, arg);
  add(reflection, &Viewer::reflectPainterLabel, 1);
  add(reflection, &Viewer::reflectPainterPassLabel, 1);
  for (int arg = 1; arg <= 4; ++arg) add(reflection, &Viewer::dynamicReflectionLabel, arg);
  add(switches, &Viewer::lodLabel, 1);

  SubMenu* layers = addSubMenu(parent, "Layers");
  // Ten arguments cover five layers with two entries each: 1 is layer 0's solids, 2 its
  // transparents, and 10 the transparents of layer 4.
  for (int arg = 1; arg <= 10; ++arg) add(layers, &Viewer::layerLabel, arg);

  SubMenu* visibility = addSubMenu(parent, "Visibility");
  for (int arg = 1; arg <= 5; ++arg) add(visibility, &Viewer::visibilityLabel, arg);

  SubMenu* lod = addSubMenu(parent, "LOD Calibration");
  // Stepping functions take 1 for the entry that lowers the value and 2 for the one that raises
  // it.
  add(lod, &Viewer::lodKLabel, 1);
  add(lod, &Viewer::lodKLabel, 2);
  add(lod, &Viewer::lodLLabel, 1);
  add(lod, &Viewer::lodLLabel, 2);
  add(lod, &Viewer::triMeshKLabel, 1);
  add(lod, &Viewer::privateLodLKLabel, 1);

  SubMenu* resolution = addSubMenu(parent, "Screen Resolution");
  for (int arg = 1; arg <= 4; ++arg) add(resolution, &Viewer::screenResolutionLabel, arg);

  SubMenu* specular = addSubMenu(parent, "Specular Calibration");
  add(specular, &Viewer::shininessLabel, 1);
  add(specular, &Viewer::shininessLabel, 2);
  add(specular, &Viewer::globalShininessLabel, 1);

  for (int arg = 1; arg <= 3; ++arg) add(parent, &Viewer::viewLabel, arg);
  add(parent, &Viewer::superLODLabel, 1);

  SubMenu* more = addSubMenu(parent, "More");
  for (LabelFunction f : {&Viewer::barsLabel, &Viewer::gfxStatsLabel, &Viewer::appStatsLabel,
                          &Viewer::particleStatsLabel, &Viewer::tachDebugLabel, &Viewer::cameraStatsLabel,
                          &Viewer::resetLineStatsLabel, &Viewer::racingLineDebugLabel, &Viewer::directorDebugLabel,
                          &Viewer::rankDebugLabel, &Viewer::timeVU1Label})
    add(more, f, 1);
}

// Call only after init(): add() binds the entries to the viewer stored there. target belongs to
// the caller, but its new entries are owned by this menu, so the menu must outlive their use.
void Viewer::Menu::initProgMenu(SubMenu* target) {
  ee::consoleOut() << "Menu::initProgMenu\n";
  for (LabelFunction f : {&Viewer::mainTextLabel, &Viewer::barsLabel, &Viewer::gfxStatsLabel, &Viewer::appStatsLabel})
    add(target, f, 1);
}

void Viewer::Menu::addProgramItems(SubMenu* target) {
  for (LabelFunction f : {&Viewer::cameraStatsLabel, &Viewer::resetLineStatsLabel, &Viewer::directorDebugLabel})
    add(target, f, 1);
}

void Viewer::Menu::makeText(Viewer& owner, int debugStyle) {
  if (debugStyle) {
    // The scale below makes up for a substitute font: if a 12 point font is found, 15 / 12 gives
    // 1.25. A missing font or a point size of 0 leaves the scale alone and avoids dividing by
    // zero.
    text_ = std::make_unique<Text2D>("Courier New", 15);
    // Another font in its place keeps the asked size.
    if (Font* font = text_->getFont(); font && font->pointSize > 0) text_->setScale(15.0f / float(font->pointSize));
    text_->setColor(Math::Vector4(0.5f, 0.5f, 0.5f, 1.0f), 0);
    text_->setColor(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f), 1);
    text_->setColor(Math::Vector4(0.3f, 0.3f, 0.3f, 0.3f), 2);
    // A tenth of the line height between lines.
    text_->setLineSpacing(2);
    text_->setMargins(5, 7);
  } else {
    text_ = std::make_unique<Text2D>(owner.menuFontName.c_str(), owner.menuFontSize);
    text_->setColor(rgba255(144, 194, 255, 150), 0);
    text_->setColor(rgba255(144, 194, 255, 220), 1);
    text_->setColor(rgba255(96, 96, 96, 96), 2);
    text_->setColor(rgba255(255, 255, 255, 220), 3);
    text_->setMargins(10, 7);
  }
  text_->setPosition(0.0f, 0.0f);
  text_->setHScrAlign(2);
  text_->setVScrAlign(2);
  text_->setHAlign(2);
  text_->setVAlign(2);
  text_->setBackground(1);
  text_->setBackgroundColor(Math::Vector4(0.05f, 0.05f, 0.05f, 0.875f));
  // The display is one setting for the whole menu library, so the menu set up last takes it over.
  MenuItem::setTextDisplay(text_.get());
}

// Without a device or a tree it answers true, so the caller doesn't take the menu as closed. START
// is tested first, so the tree doesn't navigate in the frame that closes the menu.
bool Viewer::Menu::update(int closeOnReturn) {
  if (!ui || !root) return true;
  if (ui->pressed(UI_MAIN_START)) return false;
  return root->navigate(ui, closeOnReturn != 0) != 0;
}

void Viewer::Menu::setTitle(const char* title) {
  // The newline puts the title on a line of its own. The text is held in title_, so the pointer
  // given to the root stays good until the next setTitle().
  title_ = title && *title ? std::string(title) + "\n" : std::string();
  if (root) root->setText(title_.c_str());
}

void Viewer::Menu::hide() {
  if (root) root->hide();
}

void Viewer::Menu::draw(Lumo::RenderState&) {
  if (root) root->drawMenu(nullptr);
}

void Viewer::Menu::resetTree() {
  if (root) root->resetAll();
}

void Viewer::Menu::closeInnermost() {
  if (root) root->closeActive(false);
}

// Before init() there is no tree, and that counts as being at the top.
bool Viewer::Menu::atTop() const { return !root || root->isActive(); }
