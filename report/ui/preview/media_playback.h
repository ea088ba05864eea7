// The media a report's buttons play in the previewer: the media libraries started on first
// use, the medium opened from its file along the run's search path, shown in an image window
// or the media widgets' sound dialog or video player, one at a time.
//
// Entry points: media_start_libraries, media_stop_libraries, media_play_object, media_stop,
// media_open_sound, media_open_video, media_open_image, media_image_window_open,
// media_image_window_close, media_run_program_unit, media_object_from_action; the event
// callbacks media_sound_event, media_video_event, media_image_window_event,
// media_image_view_event.
#pragma once

#include <stdint.h>

#include "run_context.h"

struct mmos_sound;
struct mmov_video;
struct ui_image_source;
struct ui_window;
struct ui_view;
struct ut_context;
struct ui_event;
struct mmmw_event;

// Kinds of a button's action and forms of its source.
enum { MEDIA_IMAGE = 1, MEDIA_SOUND = 2, MEDIA_VIDEO = 3, MEDIA_PROGRAM_UNIT = 4 };
enum { MEDIA_FROM_FILE = 0, MEDIA_FROM_COLUMN = 2 };
// Bits of the run's media flags: started, and failed.
enum {
    MEDIA_SOUND_STARTED = 0x01, MEDIA_VIDEO_STARTED = 0x02, MEDIA_WIDGETS_STARTED = 0x04,
    MEDIA_WIDGETS_FAILED = 0x80, MEDIA_SOUND_FAILED = 0x01, MEDIA_VIDEO_FAILED = 0x02,
};
// What plays now.
enum { MEDIA_NONE = 0, MEDIA_PLAYING_IMAGE = 1, MEDIA_PLAYING_SOUND = 2, MEDIA_PLAYING_VIDEO = 3,
       MEDIA_PLAYING_UNIT = 4 };

// A button's action: the kind, the source form and the file name (a file source); for a
// column source the column's item id and value type and whether its value names the medium's
// file; for a program unit the unit's item id and the count of the columns it reads. The
// record is the button's record as its page keeps it: its layout object and the values its
// action takes (null: the button stands on no record, so a column source has nothing to
// play and a program unit nothing to run).
struct fmt_attached_record;
struct media_object {
    uint16_t kind;
    uint16_t source;
    char file_name[513];
    int32_t column;
    uint8_t value_type, names_file;
    uint32_t unit;
    uint16_t unit_columns;
    const fmt_attached_record *record;
};

// The image window: its run, window, content view and image viewer.
struct media_image_window {
    run_context *rc;
    ui_window *window;
    ui_view *content;
    ui_view *viewer;
    ui_image_source *image;
};

// Reads the action block a formatted button carries (its kind, source form and source), with
// the record its page attached to the button (null: none).
void media_object_from_action(const uint8_t *block, uint32_t size, const fmt_attached_record *record,
                              media_object *out);

void media_start_libraries(run_context *rc);
// Stops the libraries the started bits name and clears both flag bytes.
void media_stop_libraries(run_context *rc);
// True only when the action ended with status 1419.
bool media_play_object(run_context *rc, const media_object *object, int32_t second_mode);
void media_stop(run_context *rc);

// 0, an error number, or -1 for a column source without a value on the button's record.
int32_t media_open_sound(run_context *rc, const media_object *object, mmos_sound **out);
int32_t media_open_video(run_context *rc, const media_object *object, mmov_video **out);
int32_t media_open_image(run_context *rc, const media_object *object, ui_image_source **out);

// The window takes the image (freed when the window closes); null on failure.
media_image_window *media_image_window_open(run_context *rc, ui_image_source *image, int32_t second_mode);
void media_image_window_close(run_context *rc, media_image_window *window);
// -1 when the action names no program unit.
int32_t media_run_program_unit(run_context *rc, const media_object *object);

int32_t media_sound_event(ut_context *tk, mmmw_event *event, void *data);
int32_t media_video_event(ut_context *tk, mmmw_event *event, void *data);
int media_image_window_event(ut_context *tk, ui_event *event, void *data);
int media_image_view_event(ut_context *tk, ui_event *event, void *data);
