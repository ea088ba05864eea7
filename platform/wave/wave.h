// The wave-device stand-in: the system's sound output and input devices as the sound library
// sees them (count, capabilities, volume). The devices are simulated: a test or the user
// describes them, and nothing reaches a sound card.
//
// Entry points: wvoutcount, wvincount, wvoutcaps, wvincaps, wvoutgetvol, wvoutsetvol;
// wvsimset (describe the simulated devices).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The standard-format bits of a device: for each of 11.025, 22.05 and 44.1 kHz (groups of
// four from bit 0) mono 8-bit, stereo 8-bit, mono 16-bit, stereo 16-bit.
enum { WV_ALL_FORMATS = 0xFFF };

enum { WV_OK = 0, WV_BAD_DEVICE = 2, WV_FAILED = 1 };

typedef struct wv_caps {
    char name[32];
    uint32_t formats;
} wv_caps;

// The simulated machine: up to four devices each way. Without a call to wvsimset there is
// one output and one input device that support every standard format.
typedef struct wv_sim_config {
    uint32_t output_count;
    wv_caps outputs[4];
    uint32_t input_count;
    wv_caps inputs[4];
} wv_sim_config;

uint32_t wvoutcount(void);
uint32_t wvincount(void);
int wvoutcaps(uint32_t device, wv_caps *caps);
int wvincaps(uint32_t device, wv_caps *caps);
// Volume: low 16 bits the left channel, high 16 bits the right.
int wvoutgetvol(uint32_t device, uint32_t *volume);
int wvoutsetvol(uint32_t device, uint32_t volume);

void wvsimset(const wv_sim_config *config);

#ifdef __cplusplus
}
#endif
