/*
 * Feeds arbitrary bytes to the WAV decoder and, when it accepts them, reads back each sample it
 * promised.
 */
#include "console/sound/tests/WavFuzz.h"

#include "console/sound/WavFile.h"

int wavFuzzOne(const uint8_t* data, std::size_t size) {
  sounddriver::WavData wav;
  sounddriver::HostString error;
  if (sounddriver::parseWav(data, size, wav, error)) {
    // Every frame the decoder announced is there to be mixed.
    volatile int32_t sum = 0;
    // `sum` is volatile so that the compiler can't drop the reads.
    for (uint32_t i = 0; i < wav.frames * wav.channels; ++i) sum = sum + wav.samples[i];
  }
  return 0;
}

#ifdef DRAV_FUZZ_TARGET
#include "console/ee/FuzzMain.h"

int fuzzTarget(const uint8_t* data, std::size_t size) { return wavFuzzOne(data, size); }
#endif
