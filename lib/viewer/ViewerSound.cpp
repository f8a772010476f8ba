// The viewer's background music and the sounds of its menu.
#include <cstddef>
#include <utility>

#include "console/ee/Random.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/sound/BGMChannel.h"
#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Sound.h"
#include "lib/sound/Source.h"
#include "lib/util/ErrorStream.h"
#include "lib/viewer/Viewer.h"

namespace {

// Sets up the menu's sound context with its listener, its sounds and the music channel, and then
// plays tracks or the playlist on that channel. setupSound has to come first; with enableSound off
// it makes no channel, and the music calls test for that. bgmTrack and bgmPlaylistPlaying record
// what is playing, and both play calls go through stopPlayingBGM before they set one of them. A
// menu sound with an empty name gets no source, so its pointer is null.
Sound::Source* makeMenuSound(Sound::Context& context, const rt::string& name, float volume) {
  if (name.empty()) return nullptr;
  auto* source = new Sound::Source(name.c_str(), 0, 0, 0);
  context.addSource(source);
  source->setVolume(volume);
  source->setPitch(1.0f);
  return source;
}

}  // namespace

void Viewer::setupSound() {
  if (enableSound) {
    Sound::init(0);
    menuSoundContext = new Sound::Context;
    menuListener = new Sound::Listener(0);
    menuListener->active = 1;
    menuSoundContext->addListener(menuListener);
    menuBackSound = makeMenuSound(*menuSoundContext, menuBackSoundFilename, menuBackSoundVolume);
    menuHoverSound = makeMenuSound(*menuSoundContext, menuHoverSoundFilename, menuHoverSoundVolume);
    menuClickSound = makeMenuSound(*menuSoundContext, menuClickSoundFilename, menuClickSoundVolume);

    bgmChannel = new Sound::BGMChannel(0);
    // A name is taken when the channel's track list grows: other devices'
    // names are answered yes without a track.
    rt::vector<int> accepted;
    for (const rt::string& name : BGMFilenames) {
      // accepted maps a place in BGMFilenames to a track number. If the second of three names
      // gives no track, it holds 0, -1, 1, and a playlist of 2, 1, 0 becomes 1, 0.
      const std::size_t before = bgmChannel->tracks().size();
      bgmChannel->addTrack(name.c_str());
      accepted.push_back(bgmChannel->tracks().size() > before ? static_cast<int>(before) : -1);
    }
    rt::vector<int> playlist;
    for (int entry : BGMPlaylist) {
      if (entry < 0 || static_cast<std::size_t>(entry) >= accepted.size()) {
        LOG_MESSAGE(LOG_WARNING, "Viewer: BGMPlaylist entry " << entry << " names no entry of BGMFilenames ("
                                                              << accepted.size() << " names); dropped");
        continue;
      }
      if (accepted[static_cast<std::size_t>(entry)] >= 0) playlist.push_back(accepted[static_cast<std::size_t>(entry)]);
    }
    // From here on BGMPlaylist holds track numbers instead of places in BGMFilenames, so this
    // block must not run twice on the same list.
    BGMPlaylist = playlist;
    menuSoundContext->addChannel(bgmChannel);
    if (BGMShuffle) {
      for (std::size_t i = 1; i < BGMPlaylist.size(); ++i) {
        // j runs from 0 to i, so an entry may also stay in place. Lists of none or one skip the
        // loop.
        const std::size_t j = static_cast<std::size_t>(ee::rand()) % (i + 1);
        std::swap(BGMPlaylist[i], BGMPlaylist[j]);
      }
    }
    // The pointer goes into the member list, which outlives this call, and not into the local one.
    bgmChannel->setPlaylist(static_cast<int32_t>(BGMPlaylist.size()), BGMPlaylist.data());
  }
  orbitCamera.enableListener(enableSound ? 1 : 0);
}

void Viewer::releaseSound() {
  if (menuSoundContext) {
    // The context must leave both the current slot and the stack before it is deleted, or they
    // would point to freed memory.
    if (Sound::currentContext() == menuSoundContext) Sound::setCurrentContext(nullptr);
    Sound::contextStack().remove(menuSoundContext);
  }
  delete menuHoverSound;
  delete menuClickSound;
  delete menuBackSound;
  delete menuListener;
  delete bgmChannel;
  delete menuSoundContext;
}

// Callers test bgmChannel first, as it is used here without a test. The volume is left at 0, so
// whoever starts music next must set it again.
void Viewer::stopPlayingBGM() {
  if (bgmTrack >= 0 || bgmPlaylistPlaying) {
    bgmChannel->setVolume(0.0f);
    bgmChannel->stop();
    bgmChannel->next();
  }
  bgmPlaylistPlaying = 0;
  bgmTrack = -1;
}

void Viewer::playBGMTrack(int track, int loop) {
  if (!bgmChannel) return;
  stopPlayingBGM();
  // A refused track leaves the music stopped and bgmTrack at -1.
  if (!bgmChannel->playTrack(track, loop)) return;
  bgmChannel->start();
  bgmChannel->setVolume(musicVolume);
  bgmTrack = track;
}

void Viewer::nextBGMTrack() {
  if (!bgmChannel) return;
  stopPlayingBGM();
  bgmChannel->playPlaylist();
  bgmChannel->start();
  bgmChannel->setVolume(musicVolume);
  bgmPlaylistPlaying = 1;
}

void Viewer::stopBGM() {
  if (bgmChannel) stopPlayingBGM();
}

// The factor is not stored. With musicVolume 0.8 and factor 0.5 the channel gets 0.4, and the next
// track starts at 0.8 again.
void Viewer::setBGMVolume(float factor) {
  if (bgmChannel) bgmChannel->setVolume(musicVolume * factor);
}

// Stored even without a channel.
void Viewer::setMusicVolume(float volume) {
  musicVolume = volume;
  if (bgmChannel) bgmChannel->setVolume(musicVolume);
}

void Viewer::setBGMStereo(int stereo) {
  if (bgmChannel) bgmChannel->setStereo(stereo);
}

// Keeps bgmTrack and bgmPlaylistPlaying, unlike stopBGM.
void Viewer::suspendBGM() {
  if (bgmChannel) bgmChannel->pause();
}

void Viewer::updateMenuSound() {
  if (menuSoundContext && menuListener) menuSoundContext->update(frameGlobals.frameTime);
}
