// The wave-device stand-in: the system's sound output and input devices as the sound library
// sees them (count, capabilities, volume, open devices fed with buffers). The devices are
// simulated: a test or the user describes them, an output device writes what it is given to
// a WAV file per open, an input device records a known ramp, and nothing reaches a sound card.
//
// Entry points: wvoutcount, wvincount, wvoutcaps, wvincaps, wvoutgetvol, wvoutsetvol;
// wvoutopen, wvoutwrite, wvoutpos, wvoutreset, wvoutclose; wvinopen, wvinadd, wvinstart,
// wvinstop, wvinreset, wvinclose; wvdone; wvsimset (describe the simulated devices).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The standard-format bits of a device: for each of 11.025, 22.05 and 44.1 kHz (groups of
// four from bit 0) mono 8-bit, stereo 8-bit, mono 16-bit, stereo 16-bit.
enum { WV_ALL_FORMATS = 0xFFF };

enum { WV_OK = 0, WV_FAILED = 1, WV_BAD_DEVICE = 2, WV_ALLOCATED = 4, WV_BAD_FORMAT = 32 };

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
    // How fast buffers complete: 0 at once, else that many times real time (the devices
    // described without wvsimset take QUENDAL_WAVE_SPEED, else 1, and log to the folder
    // QUENDAL_WAVE_LOG names).
    uint32_t speed;
    // The folder where each output open writes "play-<n>.wav" (n from 1), or null.
    const char *log_folder;
    // Writes after this many succeed fail (0: none fail).
    uint32_t fail_write_after;
    // Output devices whose clock stops after this many bytes since the open or the last reset:
    // they hold the buffers beyond it and report that position (0: the clock never stops).
    uint32_t output_stops_at;
} wv_sim_config;

// A PCM wave format: channels 1 or 2, bits 8 (unsigned samples) or 16 (little-endian).
typedef struct wv_format {
    uint16_t channels;
    uint32_t hertz;
    uint16_t bits;
} wv_format;

// A buffer handed to a device; the device owns it from write or add until it is done.
typedef struct wv_buffer {
    uint8_t *data;
    uint32_t length;
    uint32_t recorded; // input: the bytes recorded into it
    uint32_t done;
} wv_buffer;

typedef struct wv_device wv_device;

uint32_t wvoutcount(void);
uint32_t wvincount(void);
int wvoutcaps(uint32_t device, wv_caps *caps);
int wvincaps(uint32_t device, wv_caps *caps);
// Volume: low 16 bits the left channel, high 16 bits the right.
int wvoutgetvol(uint32_t device, uint32_t *volume);
int wvoutsetvol(uint32_t device, uint32_t volume);

int wvoutopen(wv_device **device, uint32_t number, const wv_format *format);
int wvoutwrite(wv_device *device, wv_buffer *buffer);
// Bytes played since the open (or the last reset).
int wvoutpos(wv_device *device, uint32_t *bytes);
// Stops playing and marks every buffer done.
int wvoutreset(wv_device *device);
int wvoutclose(wv_device *device);
int wvinopen(wv_device **device, uint32_t number, const wv_format *format);
int wvinadd(wv_device *device, wv_buffer *buffer);
int wvinstart(wv_device *device);
int wvinstop(wv_device *device);
int wvinreset(wv_device *device);
int wvinclose(wv_device *device);
// Whether the device has finished with a buffer (played it or filled it).
int wvdone(wv_device *device, wv_buffer *buffer);

void wvsimset(const wv_sim_config *config);

#ifdef __cplusplus
}
#endif
