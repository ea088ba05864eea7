// What the sound library's files share: the library state in the media slot record, the
// built-in handlers' descriptors, the in-place sample conversions and the byte-order helpers
// the format handlers read and write their headers with.
#pragma once

#include "mm_codec.h"
#include "mm_sound.h"

#include <cstddef>
#include <cstdint>

namespace mmsound {

struct Player;

struct State {
    uint8_t use_count;
    mmmm_segment_parameters *memory;
    uint32_t pending_mask;
    uint8_t pending_input;
    uint8_t pending_output;
    uint8_t pending_volume;
    uint8_t pending_extra;
    int32_t default_rate;
    int32_t default_format;
    int32_t default_encoding;
    int32_t settings_pending;
    mmos_device_lists devices;
    uint16_t format_count;
    uint16_t format_capacity;
    mmos_format_descriptor *formats;
    // The device state record: the settings as applied to the devices.
    struct Device {
        uint8_t input;
        uint8_t output;
        uint8_t volume;
        uint8_t extra;
    } *device;
    struct Player *player; // the wave-device layer's state, made at the first start
};

// The wave-device layer's part of start-up and shut-down.
int32_t player_create(ut_context *ctx, State *s);
void player_destroy(ut_context *ctx, State *s);

State *state(ut_context *ctx);
const mmos_format_descriptor *find_format(ut_context *ctx, const char *code);

void *allocate(ut_context *ctx, size_t size);
void release(ut_context *ctx, void *memory);

extern const mmos_format_descriptor kWaveFormat;
extern const mmos_format_descriptor kAuFormat;
extern const mmos_format_descriptor kAiffFormat;
extern const mmos_format_descriptor kAifcFormat;

// In-place conversions on a buffer with room for the larger result.
void convert_format(uint8_t *buffer, uint32_t frames, int32_t from, int32_t to);
void convert_encoding(uint8_t *buffer, uint32_t frames, int32_t format, int32_t from, int32_t to);
uint32_t reduce_rate(uint8_t *buffer, uint32_t frames, int32_t format, int32_t encoding, uint32_t from, uint32_t to);
uint32_t increase_rate(uint8_t *buffer, uint32_t frames, int32_t format, int32_t encoding, uint32_t from, uint32_t to);
extern const int8_t kMulawToLinear[256];
extern const uint8_t kLinearToMulaw[256];

inline uint32_t get32le(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t get16le(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t get32be(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline uint16_t get16be(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline void put32le(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }
inline void put16le(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32be(uint8_t *p, uint32_t v) { p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); }
inline void put16be(uint8_t *p, uint32_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }

// How every handle of the built-in handlers begins: its copy of the stream descriptor and
// the stream while one is open.
struct HandleStream {
    mmrp_descriptor stream_descriptor;
    mmrp_stream *stream;
};

// The handlers' shared attribute work: the annotation text (kTextBytes long, NUL-terminated)
// copied out, replaced from a record (after a check that the file opens for update when no
// stream is open) and freed; unset rate, format and encoding of a sound to be written taken
// from the format record (the encoding only when asked, else linear) and reported back.
constexpr uint32_t kTextBytes = 512;
int32_t copy_text_out(ut_context *ctx, const char *text, mmos_extra_attributes *e);
int32_t take_text(ut_context *ctx, const mmrp_descriptor &stream, bool stream_open, char *&text,
                  const mmos_extra_attributes *e);
int32_t free_text(ut_context *ctx, void *handle, mmos_extra_attributes *e);
void fill_unset(ut_context *ctx, mmos_sound *object, mmos_sound_attributes &a, mmos_format_record *f,
                bool encoding_from_record);

// Rebuilds a file as header + its data block taken from old_offset, through a temporary file
// renamed over the old one; 14 for streams that are not files.
int32_t relayout(ut_context *ctx, const mmrp_descriptor &file, const uint8_t *header, uint32_t header_length,
                 uint32_t old_offset, uint32_t data_length);

// 16-bit samples between machine order and a file's order.
void swap16(uint8_t *buffer, size_t bytes);
bool machine_is_little_endian();

} // namespace mmsound
