// The sound library: sound objects read from and written to WAV, AU, AIFF and AIFC files (or
// any storage stream), converted between sample formats, rates and encodings; the wave-device
// settings and the registry of sound format handlers. Its state hangs in word 1 of the media
// slot record.
//
// Entry points: mmosst / mmossd (start, shut down), mmoss / mmosg / mmosf (settings), mmosqv
// (version), mmosig / mmosif (device lists), mmosfrg / mmosffg / mmosfff / mmosftc / mmosftd
// (format registry), mmsurm2v (rate code to hertz); mmosoid, mmosoc, mmosod, mmosost,
// mmosoft, mmosopt, mmosofs, mmosog, mmosof, mmosos, mmosotg, mmosots, mmosotf, mmosodc,
// mmosock, mmosocs (sound objects); mmoscp (copy); mmllpl, mmllre, mmllst, mmllbu (playing and
// recording on the wave devices).
#pragma once

#include <stdint.h>

#include "mm_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

// Rate codes: one bit per known rate.
enum {
    MMOS_RATE_4000 = 1,
    MMOS_RATE_5563 = 2,
    MMOS_RATE_7418 = 4,
    MMOS_RATE_8000 = 8,
    MMOS_RATE_11025 = 16,
    MMOS_RATE_16000 = 32,
    MMOS_RATE_22050 = 64,
    MMOS_RATE_32000 = 128,
    MMOS_RATE_44100 = 256,
    MMOS_RATE_48000 = 512,
    MMOS_ALL_RATES = 1023,
};

// Sample formats (-1: not set).
enum {
    MMOS_MONO8 = 0x800,
    MMOS_STEREO8 = 0x1000,
    MMOS_MONO16 = 0x2000,
    MMOS_STEREO16 = 0x4000,
    MMOS_ALL_FORMATS = 0x7800,
};

// Encodings (-1: not set); as a capability mask bit 1 is mu-law and bit 2 linear.
enum {
    MMOS_MULAW = 1,
    MMOS_LINEAR = 2,
    MMOS_OFFSET_BINARY = -2,
};

// Settings record masks.
enum {
    MMOS_SET_MEMORY = 0x1,
    MMOS_SET_VOLUME = 0x2,
    MMOS_SET_EXTRA = 0x4,
    MMOS_SET_OUTPUT = 0x8,
    MMOS_SET_INPUT = 0x10,
    MMOS_SET_RATE = 0x20,
    MMOS_SET_FORMAT = 0x40,
    MMOS_SET_ENCODING = 0x80,
};

typedef struct mmos_settings {
    uint32_t mask;
    const mmmm_segment_parameters *memory;
    uint8_t output_device;
    uint8_t input_device;
    uint8_t volume;
    uint8_t extra;
    int32_t rate;
    int32_t format;
    int32_t encoding;
} mmos_settings;

typedef struct mmos_device_entry {
    char *name;          // 32 bytes, the product name the device reports
    uint32_t rates;      // rate-code mask
    uint32_t *rate_list; // up to three rates in hertz: 11025, 22050, 44100 as present
    uint32_t rate_count;
    uint32_t formats;
    uint32_t encodings;
} mmos_device_entry;

typedef struct mmos_device_lists {
    uint8_t input_count;
    mmos_device_entry *inputs;
    uint8_t output_count;
    mmos_device_entry *outputs;
} mmos_device_lists;

// Attribute record masks of a sound object.
enum {
    MMOS_ATTR_STREAM = 0x1,
    MMOS_ATTR_CODE = 0x2,
    MMOS_ATTR_ACCESS = 0x4,
    MMOS_ATTR_RATE = 0x8,
    MMOS_ATTR_FORMAT = 0x10,
    MMOS_ATTR_ENCODING = 0x20,
    MMOS_ATTR_COMPRESSION = 0x40,
    MMOS_ATTR_COUNT = 0x80,
    MMOS_ATTR_MAXIMUM = 0x100,
    MMOS_ATTR_POSITION = 0x200,
    MMOS_ATTR_NOTIFY = 0x400,
};

enum { MMOS_READ = 0, MMOS_CREATE = 1 };

struct mmos_sound;
// What the wave-device layer tells an object's notification function when a transfer ends.
enum { MMOS_PLAYED = 1, MMOS_RECORDED = 2, MMOS_ENDED_WITH_ERROR = 3 };
typedef struct mmos_notification {
    int32_t kind;
    int32_t status;
    struct mmos_sound *sound;
} mmos_notification;
typedef void (*mmos_notify_fn)(ut_context *context, const mmos_notification *event, void *user);

typedef struct mmos_sound_attributes {
    uint32_t mask;
    mmrp_descriptor stream;
    char code[5];
    int32_t access;
    int32_t rate;
    int32_t format;
    int32_t encoding;
    uint16_t compression;
    int32_t count;
    int32_t maximum;
    int32_t position;
    mmos_notify_fn notify;
    void *user;
} mmos_sound_attributes;

// Extra attributes a handler interprets.
enum {
    MMOS_EXTRA_TEXT = 0x1,
    MMOS_EXTRA_SIZE = 0x2,
    MMOS_EXTRA_MAXIMUM = 0x4,
};

typedef struct mmos_extra_attributes {
    uint32_t mask;
    mm_toolkit_string text;
    uint32_t size;
    int32_t maximum;
} mmos_extra_attributes;

typedef struct mmos_format_record {
    uint32_t first;
    int32_t rate;
    int32_t format;
    int32_t encoding;
    uint32_t compression;
} mmos_format_record;

typedef struct mmos_sound mmos_sound;

// The eleven functions of a format handler.
typedef int32_t (*mmos_identify_fn)(ut_context *ctx, const mmos_sound_attributes *request);
typedef void *(*mmos_open_fn)(ut_context *ctx, const mmos_sound_attributes *request);
typedef int32_t (*mmos_prepare_fn)(ut_context *ctx, void *handle, mmos_sound *object, mmos_format_record *format,
                                   int32_t start, int32_t direction);
typedef int32_t (*mmos_transfer_fn)(ut_context *ctx, void *handle, int32_t count, void *buffer);
typedef int32_t (*mmos_finish_fn)(ut_context *ctx, void *handle);
typedef int32_t (*mmos_attributes_fn)(ut_context *ctx, void *handle, mmos_extra_attributes *attributes);
typedef int32_t (*mmos_get_format_fn)(ut_context *ctx, void *handle, mmos_format_record *format);

typedef struct mmos_handler {
    mmos_identify_fn identify;
    mmos_open_fn open;
    mmos_prepare_fn prepare;
    mmos_transfer_fn read;
    mmos_transfer_fn write;
    mmos_finish_fn finish;
    mmos_finish_fn close;
    mmos_attributes_fn get_attributes;
    mmos_attributes_fn set_attributes;
    mmos_attributes_fn free_attributes;
    mmos_get_format_fn get_format;
} mmos_handler;

// Format descriptor masks.
enum {
    MMOS_FD_CODE = 0x1,
    MMOS_FD_DESCRIPTION = 0x2,
    MMOS_FD_HANDLER = 0x4,
    MMOS_FD_COPYABLE = 0x8,
    MMOS_FD_SECOND_CODE = 0x10,
    MMOS_FD_EXTENSION = 0x20,
};

typedef struct mmos_format_descriptor {
    uint32_t mask;
    char code[5];
    char description[257];
    char second_code[5];
    char extension[7];
    mmos_handler handler;
    uint32_t copyable;
    uint16_t compression_count;
    const char *compressions; // the count's worth of 4-character codes end to end
    uint32_t general;
    uint32_t rates;
    uint32_t formats;
    uint32_t encodings;
} mmos_format_descriptor;

typedef struct mmos_format_list {
    uint16_t count;
    mmos_format_descriptor *entries;
} mmos_format_list;

// A sound object: its attributes, its format (a copy of the registered descriptor, so the
// registry may grow under it), the handler's handle and the transfer state, which a prepare
// sets to reading or writing by its direction.
enum { MMOS_IDLE = 0, MMOS_READING = 2, MMOS_WRITING = 3 };

struct mmos_sound {
    mmos_sound_attributes attributes;
    mmos_format_descriptor format;
    void *handle;
    int32_t state;
};

int32_t mmosst(ut_context *ctx, const mmos_settings *settings);
void mmossd(ut_context *ctx);
int32_t mmoss(ut_context *ctx, const mmos_settings *settings);
int32_t mmosg(ut_context *ctx, mmos_settings *settings);
void mmosf(ut_context *ctx, mmos_settings *settings);
void mmosqv(ut_context *ctx, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f);
int32_t mmosig(ut_context *ctx, mmos_device_lists *lists);
int32_t mmosif(ut_context *ctx, mmos_device_lists *lists);
int32_t mmosfrg(ut_context *ctx, const mmos_format_descriptor *descriptor);
int32_t mmosffg(ut_context *ctx, const char *code, mmos_format_descriptor *descriptor);
void mmosfff(ut_context *ctx, mmos_format_descriptor *descriptor);
mmos_format_list *mmosftc(ut_context *ctx, uint32_t value);
void mmosftd(ut_context *ctx, mmos_format_list *list);
uint32_t mmsurm2v(uint32_t code);
// Hertz to rate code: the first code whose rate is within 6 percent; 0 when none is.
uint32_t mmsurv2m(uint32_t hertz);
// Bytes per frame of a sample format (1 for -1 and for unknown values).
uint32_t mmsufbpf(int32_t format);

int32_t mmosoid(ut_context *ctx, const mmos_sound_attributes *request, char found[5]);
mmos_sound *mmosoc(ut_context *ctx, const mmos_sound_attributes *request);
int32_t mmosod(ut_context *ctx, mmos_sound *object);
int32_t mmosost(ut_context *ctx, mmos_sound *object, mmos_format_record *format, int32_t start, int32_t direction);
int32_t mmosoft(ut_context *ctx, mmos_sound *object, int32_t count, void *buffer);
int32_t mmosopt(ut_context *ctx, mmos_sound *object, int32_t count, void *buffer);
int32_t mmosofs(ut_context *ctx, mmos_sound *object);
int32_t mmosog(ut_context *ctx, mmos_sound *object, mmos_sound_attributes *attributes);
void mmosof(ut_context *ctx, mmos_sound_attributes *attributes);
int32_t mmosos(ut_context *ctx, mmos_sound *object, mmos_sound_attributes *attributes);
int32_t mmosotg(ut_context *ctx, mmos_sound *object, mmos_extra_attributes *attributes);
int32_t mmosots(ut_context *ctx, mmos_sound *object, mmos_extra_attributes *attributes);
int32_t mmosotf(ut_context *ctx, mmos_sound *object, mmos_extra_attributes *attributes);
int32_t mmosodc(ut_context *ctx, mmos_sound *object, mmos_format_record *format);
int32_t mmosock(ut_context *ctx, const char *code, int32_t rate, int32_t encoding, int32_t format,
                uint16_t compression);
// Moves a format handle's database-column stream to another cursor position.
int32_t mmosocs(ut_context *ctx, void *handle, int32_t value);

int32_t mmoscp(ut_context *ctx, mmos_sound *destination, mmos_sound *source, int32_t start, int32_t count,
               int32_t destination_start);

// Playing (queue 0 now, 1 after what is queued) and recording (queue 0 only) between a start
// and an end frame (-1: the whole sound, or up to the maximum size); stop or unqueue; whether
// a device (255: the selected one; direction 1 output, 0 input) is busy, with the object it
// plays or records.
int32_t mmllpl(ut_context *ctx, mmos_sound *object, int32_t queue, int32_t start, int32_t end);
int32_t mmllre(ut_context *ctx, mmos_sound *object, int32_t queue, int32_t start, int32_t end);
int32_t mmllst(ut_context *ctx, mmos_sound *object);
int32_t mmllbu(ut_context *ctx, uint32_t device, int32_t direction, mmos_sound **current);

#ifdef __cplusplus
}
#endif
