// The media widget library (abrenth): items that show and play media in toolkit windows.
// Its state hangs in word 4 of the media slot record, the open video players' list in word 5.
//
// Entry points: mmmwst / mmmwsd (start, shut down), mmmws / mmmwg / mmmwf (common item
// attributes by the item's tag), mmmwqv (version); the video player mmvpc / mmvpd / mmvpsh /
// mmvphi / mmvpg / mmvps / mmvpf and its notification procedure smmvpErrorProc; the toolkit
// utility layer's cursor calls mmtubc_busycursor / mmtudc_defaultcursor.
#pragma once

#include <stdint.h>

#include "kolvane.h"
#include "mm_video.h"
#include "win.h"

#ifdef __cplusplus
extern "C" {
#endif

// Item callback events.
enum {
    MMMW_EV_FAILED = 32769,     // value: the code
    MMMW_EV_WINDOW = 32770,     // event: the toolkit event passed on
    MMMW_EV_CANCELLED = 32771,
    MMMW_EV_DONE = 32772,
    MMMW_EV_RECORDING = 32773,
};

typedef struct mmmw_event {
    uint32_t code;
    void *item;
    int32_t value;
    ui_event *event;
} mmmw_event;

typedef int32_t (*mmmw_callback)(ut_context *ctx, mmmw_event *event, void *user_data);

// The common item attribute record (masks below).
enum {
    MMMW_CALLBACK = 0x1, MMMW_POSITION = 0x2, MMMW_SIZE = 0x4, MMMW_TITLE = 0x8, MMMW_TEXTS = 0x10,
    MMMW_KIND = 0x80, MMMW_MODALITY = 0x100, MMMW_FLAG = 0x200,
};

typedef struct mmmw_attributes {
    uint32_t mask;
    mmmw_callback callback;        // 0x1
    void *user_data;               // 0x1
    uint32_t kind;                 // 0x80: toolkit window kind
    uint32_t modality;             // 0x100: toolkit window attribute 0x4
    uint32_t flag;                 // 0x200: toolkit window attribute 0x20000
    int16_t x, y;                  // 0x2
    int16_t width, height;         // 0x4
    ut_tkstring title;             // 0x8
    ut_tkstring text1, text2;      // 0x10
} mmmw_attributes;

// A message text of the library's resource file: the text is the resource manager's
// (free it with remcfr), the record the toolkit allocator's; mmmw_text_free does both.
typedef struct mmmw_text {
    ut_tkstring text;
} mmmw_text;

int32_t mmmwst(ut_context *ctx);
void mmmwsd(ut_context *ctx);
int32_t mmmws(ut_context *ctx, void *item, const mmmw_attributes *attributes);
int32_t mmmwg(ut_context *ctx, void *item, mmmw_attributes *attributes);
void mmmwf(ut_context *ctx, mmmw_attributes *attributes);
void mmmwqv(ut_context *ctx, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f);

mmmw_text *mmmw_message_text(ut_context *ctx, const char *name);
void mmmw_text_free(ut_context *ctx, mmmw_text *text);
// The path of a resource file of the library's product; 0 when it is found.
int32_t mmmw_find_resource_file(const char *name, char *path);
// The layout direction read at start-up: 1 left to right, 2 right to left, 0 not started.
int32_t mmmw_direction(ut_context *ctx);

// The video player ("MMVP").
enum { MMVP_VIDEO = 0x1 };
typedef struct mmvp_video_record {
    uint32_t mask;
    mmov_video *video;
} mmvp_video_record;

typedef struct mmvp_creation {
    mmmw_attributes common;
    uint32_t words[2];
} mmvp_creation;

typedef struct mmvp_player mmvp_player;

mmvp_player *mmvpc(ut_context *ctx, const mmvp_creation *creation, const mmvp_video_record *video);
void mmvpd(ut_context *ctx, mmvp_player *player);
int32_t mmvpsh(ut_context *ctx, mmvp_player *player);
int32_t mmvphi(ut_context *ctx, mmvp_player *player);
int32_t mmvpg(ut_context *ctx, mmvp_player *player, mmvp_video_record *video);
int32_t mmvps(ut_context *ctx, mmvp_player *player, const mmvp_video_record *video);
void mmvpf(ut_context *ctx, mmvp_video_record *video);
intptr_t smmvpErrorProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// What a player shows, for its owner and for tests: its window, its picture view, its
// buttons and scroll bar, play state (1 playing, 2 stopped, 3 at an end or not played, 4
// inside) and audio state (7 on, 6 off), and the frame range.
typedef struct mmvp_view {
    ui_window *window;
    ui_view *picture, *play, *mute, *bar;
    uint8_t play_state, audio_state;
    int32_t first, last;
    uint32_t alias;
} mmvp_view;
int32_t mmvp_describe(const mmvp_player *player, mmvp_view *view);

// The toolkit utility layer.
int32_t mmtubc_busycursor(ut_context *ctx);
int32_t mmtudc_defaultcursor(ut_context *ctx);

#ifdef __cplusplus
}
#endif
