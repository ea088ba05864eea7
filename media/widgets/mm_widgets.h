// The media widget library (abrenth): items that show and play media in toolkit windows.
// Its state hangs in word 4 of the media slot record, the open video players' list in word 5.
//
// Entry points: mmmwst / mmmwsd (start, shut down), mmmws / mmmwg / mmmwf (common item
// attributes by the item's tag), mmmwqv (version); the video player mmvpc / mmvpd / mmvpsh /
// mmvphi / mmvpg / mmvps / mmvpf and its notification procedure smmvpErrorProc; the toolkit
// utility layer mmtu* (windows and drawn views from resources, controls, menu items, cursors).
#pragma once

#include <stdint.h>

#include "kolvane.h"
#include "kolvane_dialogs.h"
#include "mm_image.h"
#include "mm_sound.h"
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
    // The sound dialog's own two words after the common record.
    MMSD_RECORD_ALLOWED = 0x20, MMSD_CANCEL_SHOWN = 0x40,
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

// The sound dialog ("MMSD"): a tape-recorder panel for one sound object of the sound library.
// Its creation record is the common record, whose mask-0x100 word chooses the window (1: the
// non-modal one), then two words of its own under masks 0x20 and 0x40.
struct mmos_sound;
enum { MMSD_SOUND = 0x1 };
typedef struct mmsd_creation {
    mmmw_attributes common;
    int32_t record_allowed;   // 0x20: 1 enables the record button
    int32_t cancel_shown;     // 0x40: 1 shows "cancelb"
} mmsd_creation;

typedef struct mmsd_sound_record {
    uint32_t mask;
    struct mmos_sound *sound; // 0x1
} mmsd_sound_record;

typedef struct mmsd_dialog mmsd_dialog;

mmsd_dialog *mmsdc(ut_context *ctx, const mmsd_creation *creation, const mmsd_sound_record *sound);
void mmsdd(ut_context *ctx, mmsd_dialog *dialog);
int32_t mmsdsh(ut_context *ctx, mmsd_dialog *dialog);
int32_t mmsdhi(ut_context *ctx, mmsd_dialog *dialog);
int32_t mmsdg(ut_context *ctx, mmsd_dialog *dialog, mmsd_sound_record *sound);
int32_t mmsds(ut_context *ctx, mmsd_dialog *dialog, const mmsd_sound_record *sound);
void mmsdf(ut_context *ctx, mmsd_sound_record *sound);
void mmsdu(ut_context *ctx, mmsd_sound_record *sound);

// What a sound dialog shows, for its owner and tests: its window and views, the button
// states (play, stop, rewind, fast forward, record: 0 up, 1 disabled, 2 down) and their icon
// rectangles in the panel, the state (0 idle, 1 playing, 2 recording), position and length in
// frames, the scroll value and the two second texts.
typedef struct mmsd_view {
    ui_window *window;
    ui_view *panel, *bar, *ok, *cancel, *control;
    uint8_t buttons[5];
    ui_rect icons[5];
    int32_t state;
    int32_t position, length, rate;
    int32_t scroll;
    char position_text[32], length_text[32];
} mmsd_view;
int32_t mmsd_describe(const mmsd_dialog *dialog, mmsd_view *view);

// The import and export dialogs: image import ("MMII"), image export ("MMIE"), sound import
// ("MMSI"), sound export ("MMSE") and video import ("MMVI"). Each takes a kind record whose
// mask says which groups it holds: 0x1 the initial file name, 0x2 the open request the dialog
// made (get only), 0x4 a client source (its label, fetch and release functions and their
// data), 0x8 whether the client source is enabled. The open request is the library's own:
// image read and write requests, sound object attributes (the export's with mode 1, the
// create access) and video attributes. A run answers 0 with the cancelled flag, the client
// fetch function's code, or 12.
enum { MMIO_FILE_NAME = 0x1, MMIO_REQUEST = 0x2, MMIO_CLIENT = 0x4, MMIO_CLIENT_ENABLED = 0x8 };
// The client fetch fills the descriptor and sets *abandoned to 1 when the user gave up; the
// release takes a descriptor back.
typedef int32_t (*mmio_fetch_fn)(void *user, mmrp_descriptor *descriptor, int32_t *abandoned);
typedef void (*mmio_release_fn)(void *user, mmrp_descriptor *descriptor);

#define MMIO_KIND_RECORD(request_type, further)                                                   \
    uint32_t mask;                                                                             \
    ut_tkstring file_name;          /* 0x1 */                                                  \
    request_type request;           /* 0x2 */                                                  \
    further                                                                                    \
    ut_tkstring client_label;       /* 0x4 */                                                  \
    mmio_fetch_fn fetch;            /* 0x4 */                                                  \
    mmio_release_fn release;        /* 0x4 */                                                  \
    void *user;                     /* 0x4 */                                                  \
    int32_t client_enabled;         /* 0x8 */

// The image import's quality goes beside the read request, which has no field of its own for it.
typedef struct mmii_kind { MMIO_KIND_RECORD(mmoi_read_request, uint8_t quality;) } mmii_kind;
typedef struct mmie_kind { MMIO_KIND_RECORD(mmoi_write_request, ) } mmie_kind;
typedef struct mmsi_kind { MMIO_KIND_RECORD(mmos_sound_attributes, ) } mmsi_kind;
typedef struct mmse_kind { MMIO_KIND_RECORD(mmos_sound_attributes, ) } mmse_kind;
typedef struct mmvi_kind { MMIO_KIND_RECORD(mmov_attributes, ) } mmvi_kind;

typedef struct mmio_dialog mmio_dialog;

// Per member: create, destroy, set, get, free, no-op, run.
mmio_dialog *mmiic(ut_context *ctx, const mmmw_attributes *common, const mmii_kind *record);
void mmiid(ut_context *ctx, mmio_dialog *dialog);
int32_t mmiis(ut_context *ctx, mmio_dialog *dialog, const mmii_kind *record);
int32_t mmiig(ut_context *ctx, mmio_dialog *dialog, mmii_kind *record);
void mmiif(ut_context *ctx, mmii_kind *record);
void mmiiu(void);
int32_t mmiiru(ut_context *ctx, mmio_dialog *dialog, int32_t *cancelled);
mmio_dialog *mmiec(ut_context *ctx, const mmmw_attributes *common, const mmie_kind *record);
void mmied(ut_context *ctx, mmio_dialog *dialog);
int32_t mmies(ut_context *ctx, mmio_dialog *dialog, const mmie_kind *record);
int32_t mmieg(ut_context *ctx, mmio_dialog *dialog, mmie_kind *record);
void mmief(ut_context *ctx, mmie_kind *record);
void mmieu(void);
int32_t mmieru(ut_context *ctx, mmio_dialog *dialog, int32_t *cancelled);
mmio_dialog *mmsic(ut_context *ctx, const mmmw_attributes *common, const mmsi_kind *record);
void mmsid(ut_context *ctx, mmio_dialog *dialog);
int32_t mmsis(ut_context *ctx, mmio_dialog *dialog, const mmsi_kind *record);
int32_t mmsig(ut_context *ctx, mmio_dialog *dialog, mmsi_kind *record);
void mmsif(ut_context *ctx, mmsi_kind *record);
void mmsiu(void);
int32_t mmsiru(ut_context *ctx, mmio_dialog *dialog, int32_t *cancelled);
mmio_dialog *mmsec(ut_context *ctx, const mmmw_attributes *common, const mmse_kind *record);
void mmsed(ut_context *ctx, mmio_dialog *dialog);
int32_t mmses(ut_context *ctx, mmio_dialog *dialog, const mmse_kind *record);
int32_t mmseg(ut_context *ctx, mmio_dialog *dialog, mmse_kind *record);
void mmsef(ut_context *ctx, mmse_kind *record);
void mmseu(void);
int32_t mmseru(ut_context *ctx, mmio_dialog *dialog, int32_t *cancelled);
mmio_dialog *mmvic(ut_context *ctx, const mmmw_attributes *common, const mmvi_kind *record);
void mmvid(ut_context *ctx, mmio_dialog *dialog);
int32_t mmvis(ut_context *ctx, mmio_dialog *dialog, const mmvi_kind *record);
int32_t mmvig(ut_context *ctx, mmio_dialog *dialog, mmvi_kind *record);
void mmvif(ut_context *ctx, mmvi_kind *record);
void mmviu(void);
int32_t mmviru(ut_context *ctx, mmio_dialog *dialog, int32_t *cancelled);

// What a dialog shows, for its owner and tests: its window, the file field, the OK, Cancel,
// Browse and client buttons and radios, and its pop lists (format, quality, data type,
// compression, rate, encoding; null where the member has none).
typedef struct mmio_view {
    ui_window *window;
    ui_view *file_field, *ok, *cancel, *browse, *file_radio, *client_radio, *client_button;
    ui_view *format, *quality, *datatype, *codec, *rate, *encoding;
} mmio_view;
int32_t mmio_describe(const mmio_dialog *dialog, mmio_view *view);

// The toolkit utility layer: 0 success, 1 failure, unless said otherwise.
typedef struct rem_resource_file rem_resource_file;
int32_t mmtugw_getwindow(ut_context *ctx, rem_resource_file *file, const char *name, ui_window **window,
                         ui_event_callback procedure, void *user_data);
int32_t mmtuga_getwinattr(ut_context *ctx, rem_resource_file *file, const char *name, ui_window_attrs *attrs);
// On failure the file is closed.
int32_t mmtugd_getdrawn(ut_context *ctx, rem_resource_file *file, ui_view *parent, const char *name, ui_view **view,
                        ui_event_callback procedure, void *user_data);
int32_t mmtugwsattr(ut_context *ctx, rem_resource_file *file, const char *name, ui_ws_attrs *attrs);
// 1001 when the user cancels (out untouched).
int32_t mmtugf_getfile(ut_context *ctx, int32_t kind, uintptr_t filter_data, ui_file_filter_fn filter,
                       const char *text, ut_tkstring *out);
int32_t mmtuts_tlistset(ut_context *ctx, ui_view *list, int32_t count, ut_tkstring *items);
// The first selected index, -1 when none.
int32_t mmtutg1_tlistgetone(ut_context *ctx, ui_view *list, int32_t *index);
int32_t mmtutci_tlistchangeitem(ut_context *ctx, ui_view *list, const ut_tkstring *text);
int32_t mmtufs_fieldset(ut_context *ctx, ui_view *field, const ut_tkstring *text);
int32_t mmtufg_fieldget(ut_context *ctx, ui_view *field, ut_tkstring *out);
int32_t mmtutes_teditset(ut_context *ctx, ui_view *edit, const ut_tkstring *text);
int32_t mmtuteg_teditget(ut_context *ctx, ui_view *edit, ut_tkstring *out);
int32_t mmtucs_cboxset(ut_context *ctx, ui_view *box, int32_t value);
int32_t mmtucg_cboxget(ut_context *ctx, ui_view *box, int32_t *value);
int32_t mmtups_poplistset(ut_context *ctx, ui_view *list, int32_t count, ut_tkstring *items, int32_t index);
int32_t mmtupsi_poplistsetindex(ut_context *ctx, ui_view *list, int32_t index);
int32_t mmtupg_poplistget(ut_context *ctx, ui_view *list, int32_t *index);
// No length check: the buffer must hold the longest item.
int32_t mmtupgs_poplistgetstr(ut_context *ctx, ui_view *list, char *buffer);
int32_t mmturs_radioset(ut_context *ctx, ui_view *radio, int32_t value);
int32_t mmturg_radioget(ut_context *ctx, ui_view *radio, int32_t *value);
int32_t mmtuls_labelset(ut_context *ctx, ui_view *label, const ut_tkstring *text);
int32_t mmtuwt_windowtitle(ut_context *ctx, ui_window *window, const char *title);
// The toolkit's code for the next five and mmtuqw_quitwindow.
int32_t mmtuve_viewenable(ut_context *ctx, ui_view *view, int32_t flag);
int32_t mmtueitem_enable(ut_context *ctx, uint16_t item, int32_t flag);
int32_t mmtuhitem_hide(ut_context *ctx, uint16_t item, int32_t flag);
int32_t mmtuweitem_enable(ut_context *ctx, ui_window *window, uint16_t item, int32_t flag);
int32_t mmtuwhitem_hide(ut_context *ctx, ui_window *window, uint16_t item, int32_t flag);
int32_t mmtuqw_quitwindow(ut_context *ctx, ui_window **window);
// 1 when the first button was chosen.
int32_t mmtuqq_quitquery(ut_context *ctx);
int32_t mmtubc_busycursor(ut_context *ctx);
int32_t mmtudc_defaultcursor(ut_context *ctx);

#ifdef __cplusplus
}
#endif
