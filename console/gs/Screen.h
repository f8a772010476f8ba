// The console's one GS and its screen: vertical blanks on the console's time
// base, and where displayed frames go (PNG files, a window).
#pragma once

#include <cstdint>
#include <string>

namespace gs {

class Gs;

// The console's GS, attached to the GIF as its sink on first use, and bound to
// the privileged register page at 0x12000000 once the guest memory is mapped.
Gs& consoleGs();

// The worker bands the software GS draws with: the "gs-threads" launch option,
// else as many as the machine has threads (at most kDefaultGsThreads); 1 draws
// every primitive on the calling thread. A count above kMaxGsThreads means
// kMaxGsThreads; a value that is not a count of 1 or more is a fatal error.
constexpr int kDefaultGsThreads = 8;
constexpr int kMaxGsThreads = 64;
int launchGsThreads();
// The "max-frames" launch option: at that vertical blank (counted from 1, the
// input file's frames) the run ends through ee::exitProgram with
// ee::kFrameLimitStatus, every stream, frame and trace written; 0 without the
// option. A value that is not a count of 1 or more is a fatal error.
uint64_t launchMaxFrames();
// The "frame-every" launch option: of the frames presented, only every Nth
// (0, N, 2N...) is written to the frames folder, named by its frame number;
// 1 without the option. A value that is not a count of 1 or more is fatal.
uint64_t launchFrameEvery();

// A poll point of the console's GS: the guest's 64-bit stores to the privileged
// registers at 0x12000000 since the last poll take effect (Gs::syncPrivilegedPage),
// and a changed display register presents a frame at the next vertical blank.
// Vertical-blank waits, the graphics-library calls and the display read-out poll.
void pollPrivilegedRegisters();

// Field rate of the video mode: 60 (NTSC) or 50 (PAL).
void setFieldRate(uint32_t fieldsPerSecond);
uint32_t fieldRate();

// Waits for the next vertical blank: in real time the host's clock, in virtual
// time nothing; then the cycle counter advances, the GS takes the guest's
// stores to its privileged registers and changes field, a new displayed frame
// is shown, and the vertical-blank handlers run; at the frame limit the run
// ends.
void waitVblank();
uint64_t vblankCount();

// Handlers called at each vertical blank (the interrupt of the console).
using VblankHandler = void (*)(void* argument);
void addVblankHandler(VblankHandler handler, void* argument);
void removeVblankHandler(VblankHandler handler, void* argument);

// The display registers or the buffer shown have changed: the next vertical
// blank presents a frame.
void markDisplayChanged();
// Presents the displayed picture now, after the guest's stores to the
// privileged registers: the next "frameNNNNN.png" in the directory named by the
// "frames" launch option, and the window when the "window" launch flag is set.
// Returns false when nothing is displayed. Frames are written off the game's
// thread; a frame that cannot be written is a fatal error, at a later frame or
// at the exit, which waits for every frame.
bool presentFrame();
uint32_t framesPresented();
// The next frame presented goes to the frames folder whatever "frame-every"
// says, named "frameNNNNN-LABEL.png" (the game's pictures of its moments).
void keepNextFrame(const std::string& label);
// Waits until every frame presented is written (a fault is fatal).
void flushFrames();

// Where frames go, overriding the launch options (tools and tests).
void setFrameDirectory(const std::string& directory);
void setWindowEnabled(bool enabled);
void setFrameEvery(uint64_t every);

}  // namespace gs
