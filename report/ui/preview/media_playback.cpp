// The media of a report's buttons, played from the previewer. The sound, video and media
// widget libraries start on the first press and stay up for the run; a press opens the medium
// (a file found along the run's report search path, or the value the button's column had on
// the record the button stands on) and shows it in the image window, the sound dialog or the
// video player, or runs the button's program unit with its record's values. One medium plays at a time: the playing kind in the run
// context refuses a second press (3200) until the window, dialog or player has closed, which
// its own event callback reports, or the previewer stops it.
#include "media_playback.h"

#include "format.h"
#include "graphics_classes.h"
#include "mm_image.h"
#include "mm_segment.h"
#include "mm_image_viewer.h"
#include "mm_sound.h"
#include "mm_video.h"
#include "mm_widgets.h"
#include "preview_internal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Numbers of the run's messages. 200 and 3085 also serve as return codes of media_stream and the
// media_open functions, so a positive result other than 3085 can be handed straight to raise.
enum {
    MSG_OUT_OF_MEMORY = 200, MSG_IMAGE_NOT_SHOWN = 3081, MSG_SOUND_NOT_SHOWN = 3082, MSG_VIDEO_NOT_SHOWN = 3083,
    MSG_NOT_FOUND = 3085, MSG_PLAYBACK = 3086, MSG_WIDGETS_FAILED = 3087, MSG_SOUND_FAILED = 3088,
    MSG_VIDEO_FAILED = 3089, MSG_ALREADY_PLAYING = 3200, MSG_IMAGE_TITLE = 10049, MSG_SOUND_TITLE = 10050,
    MSG_VIDEO_TITLE = 10051,
};

ut_context *toolkit(run_context *rc)
{
    return prev_toolkit(rc);
}

void busy(run_context *rc, int32_t on)
{
    if (rc->busy)
        rc->busy(rc, 0, on);
}

// A message of the run, with the error stack's arguments, shown as the run shows its messages.
void raise(run_context *rc, int32_t number, const char *argument = nullptr)
{
    // An empty argument still counts as one: find_media_file passes "" for a missing name, so 3085
    // goes out with its argument filled. A null pointer is what selects the form without
    // arguments.
    if (argument)
        caxer1push(rc->ca, uint32_t(number), argument);
    else
        caxer0push(rc->ca, uint32_t(number));
    fmt_report_error_stack(rc, 0);
    rc->pending_flags = 0;
}

// Either word being non-zero means a start was tried, so a library that failed is not tried again
// at each press. media_stop_libraries zeroes both words, and the next press then starts afresh.
void started(run_context *rc)
{
    if (!rc->media_started && !rc->media_failed)
        media_start_libraries(rc);
}

// The kind is what refuses a second press; the pointer is what the event callbacks compare with
// their own widget. Both go together, so that a late event of a closed widget matches nothing.
void clear_playing(run_context *rc)
{
    rc->media_playing_kind = MEDIA_NONE;
    rc->media_playing = nullptr;
}

// The file along the run's report path; its full name, or empty after 3085 naming it.
std::string find_media_file(run_context *rc, const char *name)
{
    ca_list *list = rc->search_paths ? rc->search_paths[PATH_REPORTS] : nullptr;
    char found[512] = "";
    uint32_t size = sizeof found;
    // A null or empty name counts as not found and never reaches the search. The caller gets an
    // empty string with 3085 already shown, and must not raise it again.
    if (!name || !*name || path_find_file(rc, list, name, PATH_FILES | PATH_BARE, found, &size) == 0) {
        raise(rc, MSG_NOT_FOUND, name ? name : "");
        return std::string();
    }
    return std::string(found);
}

// Frees the column value held for the medium. The pointer is nulled afterwards, so calling this
// again, as media_stop and later media_stop_libraries do, frees nothing twice.
void free_source(run_context *rc)
{
    if (rc->media_source)
        mmmmsf(toolkit(rc), static_cast<mmmm_segment *>(rc->media_source));
    rc->media_source = nullptr;
}

// Where a button's medium is read from: the file of a file source, or of a column whose value
// names it, found along the report path; else the value the column had on the button's
// record, in a memory segment the run keeps while the medium plays. 0; MSG_NOT_FOUND once
// reported; -1 when the button's record gives nothing to open; 200 without memory.
int32_t media_stream(run_context *rc, const media_object *object, mmrp_descriptor *stream, std::string *path)
{
    *stream = mmrp_descriptor{};
    std::string name;
    if (object->source == MEDIA_FROM_FILE) {
        name = object->file_name;
    } else {
        fmt_button_value value{};
        const fmt_attached_record *r = object->record;
        // The record's bytes are read as one button value at index 0. A missing record, unreadable
        // bytes, a null value and a zero length all end in -1, which the callers pass over without
        // a message.
        if (!r || !fmt_button_value_at(reinterpret_cast<const uint8_t *>(r->values.data()), uint32_t(r->values.size()), 0,
                                       &value) ||
            value.null || !value.length)
            return -1;
        if (!object->names_file) {
            // The segment of an earlier medium goes first, since the run has one slot for it. The
            // new one enters the slot only after the whole value was copied; a short copy frees it
            // here and returns 200.
            free_source(rc);
            mmmm_segment *segment = mmmmsa(toolkit(rc), value.length, nullptr);
            if (!segment || mmmmss(toolkit(rc), segment, value.bytes, 0, value.length) != value.length) {
                if (segment)
                    mmmmsf(toolkit(rc), segment);
                return MSG_OUT_OF_MEMORY;
            }
            rc->media_source = segment;
            stream->kind = MMRP_SEGMENT;
            stream->u.segment = segment;
            return 0;
        }
        name.assign(reinterpret_cast<const char *>(value.bytes), value.length);
        // Trailing blanks of the column value are not part of the name: "logo.tif  " becomes
        // "logo.tif". For a value of blanks alone find_last_not_of gives npos, npos + 1 wraps to
        // 0, and the erase empties the name, which find_media_file then reports as 3085.
        name.erase(name.find_last_not_of(' ') + 1);
    }
    *path = find_media_file(rc, name.c_str());
    if (path->empty())
        return MSG_NOT_FOUND;
    stream->kind = MMRP_FILE;
    // The descriptor borrows the characters of the caller's path string and copies nothing. That
    // string must stay alive and unchanged until the medium has been created from the stream,
    // which is why the media_open functions hold it in a local of their own.
    stream->u.path = mm_toolkit_string{const_cast<char *>(path->c_str()), -1, 0};
    return 0;
}

// Turns a widget's failure code into a message of the run: 12 gives 200; 14, 100 and 4117 give
// 3086; anything else gives the caller's own message for its medium.
int32_t widget_message(int32_t code, int32_t otherwise)
{
    if (code == 12)
        return MSG_OUT_OF_MEMORY;
    if (code == 14 || code == 100 || code == 4117)
        return MSG_PLAYBACK;
    return otherwise;
}

// One side of the screen, or 0 when it cannot be asked. In centre a 0 makes the difference
// negative, and the clamp there puts the widget at the screen's edge.
int16_t screen_size(ut_context *tk, bool width)
{
    ui_surface_info s{};
    s.mask = UISFI_SIZE;
    if (uisfg(tk, nullptr, &s) != 0)
        return 0;
    return int16_t(width ? s.width : s.height);
}

// Puts a widget's window in the middle of the screen.
void centre(ut_context *tk, void *item)
{
    mmmw_attributes size{};
    size.mask = MMMW_SIZE;
    if (mmmwg(tk, item, &size) != 0)
        return;
    mmmw_attributes place{};
    place.mask = MMMW_POSITION;
    // A screen 1024 wide and a widget 400 wide give x = 312. A widget wider than the screen would
    // give a negative x, so it starts at 0 and keeps its left and top edges visible.
    place.x = int16_t(std::max(0, (screen_size(tk, true) - size.width) / 2));
    place.y = int16_t(std::max(0, (screen_size(tk, false) - size.height) / 2));
    mmmws(tk, item, &place);
}

// Opens the sound, then the dialog around it, and records the dialog as playing only once it is
// shown. Until then each failure has to undo what was made so far, because media_stop knows
// nothing of a dialog that is not recorded.
void play_sound(run_context *rc, const media_object *object, int32_t second_mode)
{
    ut_context *tk = toolkit(rc);
    started(rc);
    if (rc->media_failed & MEDIA_SOUND_FAILED)
        return raise(rc, MSG_SOUND_FAILED);
    mmos_sound *sound = nullptr;
    if (const int32_t error = media_open_sound(rc, object, &sound)) {
        // -1 means the button had nothing to open and stays silent; 3085 was shown by
        // find_media_file. What is left to report here is 200. The video and the image follow the
        // same rule.
        if (error > 0 && error != MSG_NOT_FOUND)
            raise(rc, error);
        return;
    }
    if (!sound)
        return raise(rc, MSG_SOUND_NOT_SHOWN);
    const std::string title = msg_text(rc, MSG_SOUND_TITLE);
    mmsd_creation creation{};
    // Callback, title, the window type, and no recording from a report.
    creation.common.mask = 297;
    creation.common.callback = media_sound_event;
    creation.common.user_data = rc;
    creation.common.title = ut_tkstring{const_cast<char *>(title.c_str()), -1, 0};
    creation.common.modality = second_mode ? 2 : 1;
    const mmsd_sound_record record{MMSD_SOUND, sound};
    mmsd_dialog *dialog = mmsdc(tk, &creation, &record);
    if (dialog)
        centre(tk, dialog);
    if (!dialog || mmsdsh(tk, dialog) != 0) {
        // The sound is destroyed separately, after the dialog that refers to it: destroying the
        // dialog does not take the sound along.
        mmsdd(tk, dialog);
        mmosod(tk, sound);
        return raise(rc, MSG_SOUND_NOT_SHOWN);
    }
    rc->media_playing_kind = MEDIA_PLAYING_SOUND;
    rc->media_playing = dialog;
}

// The same course as play_sound, with a player in place of the dialog: open, create, centre, show,
// and record as playing last. A failure to create or show destroys the player first and then the
// video.
void play_video(run_context *rc, const media_object *object, int32_t second_mode)
{
    ut_context *tk = toolkit(rc);
    started(rc);
    if (rc->media_failed & MEDIA_VIDEO_FAILED)
        return raise(rc, MSG_VIDEO_FAILED);
    mmov_video *video = nullptr;
    if (const int32_t error = media_open_video(rc, object, &video)) {
        if (error > 0 && error != MSG_NOT_FOUND)
            raise(rc, error);
        return;
    }
    if (!video)
        return raise(rc, MSG_VIDEO_NOT_SHOWN);
    const std::string title = msg_text(rc, MSG_VIDEO_TITLE);
    mmvp_creation creation{};
    creation.common.mask = MMMW_CALLBACK | MMMW_TITLE | MMMW_KIND | MMMW_MODALITY;
    creation.common.callback = media_video_event;
    creation.common.user_data = rc;
    creation.common.title = ut_tkstring{const_cast<char *>(title.c_str()), -1, 0};
    // A window of its own on the screen, as the previewer's is.
    creation.common.kind = 7;
    creation.common.modality = second_mode ? 2 : 1;
    const mmvp_video_record record{MMVP_VIDEO, video};
    mmvp_player *player = mmvpc(tk, &creation, &record);
    if (player) {
        mmmw_attributes title_only{};
        title_only.mask = MMMW_TITLE;
        title_only.title = creation.common.title;
        mmmws(tk, player, &title_only);
        centre(tk, player);
    }
    if (!player || mmvpsh(tk, player) != 0) {
        mmvpd(tk, player);
        mmovod(tk, video);
        return raise(rc, MSG_VIDEO_NOT_SHOWN);
    }
    rc->media_playing_kind = MEDIA_PLAYING_VIDEO;
    rc->media_playing = player;
}

void play_image(run_context *rc, const media_object *object, int32_t second_mode)
{
    started(rc);
    // This flag is kept in media_started, not in media_failed like those of sound and video.
    // Testing media_failed here would miss it.
    if (rc->media_started & MEDIA_WIDGETS_FAILED)
        return raise(rc, MSG_WIDGETS_FAILED);
    ui_image_source *image = nullptr;
    if (const int32_t error = media_open_image(rc, object, &image)) {
        if (error > 0 && error != MSG_NOT_FOUND)
            raise(rc, error);
        return;
    }
    media_image_window *window = image ? media_image_window_open(rc, image, second_mode) : nullptr;
    if (!window) {
        // media_image_window_open takes the image over only when it succeeds. After a failure the
        // image is still owned here and has to be destroyed here.
        if (image)
            uiimsd(toolkit(rc), image);
        return raise(rc, MSG_IMAGE_NOT_SHOWN);
    }
    rc->media_playing_kind = MEDIA_PLAYING_IMAGE;
    rc->media_playing = window;
}

// The widget's object goes with it: the dialog and the player leave it to their owner.
void end_sound(run_context *rc, mmsd_dialog *dialog)
{
    ut_context *tk = toolkit(rc);
    mmsd_sound_record record{MMSD_SOUND, nullptr};
    mmsdg(tk, dialog, &record);
    mmsdd(tk, dialog);
    if (record.sound)
        mmosod(tk, record.sound);
}

void end_video(run_context *rc, mmvp_player *player)
{
    // Same order as in end_sound: fetch the video from the player, destroy the player, then
    // destroy the video it was using.
    ut_context *tk = toolkit(rc);
    mmvp_video_record record{MMVP_VIDEO, nullptr};
    mmvpg(tk, player, &record);
    mmvpd(tk, player);
    if (record.video)
        mmovod(tk, record.video);
}

} // namespace

// Reads a button's action block. Bytes 0-1 are the kind and 2-3 the source; what follows depends
// on them: unit and column count at 4 and 8, or column, value type and names-file flag at 4, 8 and
// 9, or a file name from 4 on. A block under 4 bytes leaves the object zeroed; a shorter one than
// its form needs leaves that form's fields zero. The record is borrowed, so it must outlive the
// object.
void media_object_from_action(const uint8_t *block, uint32_t size, const fmt_attached_record *record,
                              media_object *out)
{
    *out = media_object{};
    if (!block || size < 4)
        return;
    // The block keeps its words in the byte order the formatter wrote them.
    std::memcpy(&out->kind, block, 2);
    std::memcpy(&out->source, block + 2, 2);
    out->record = record;
    if (out->kind == MEDIA_PROGRAM_UNIT && size >= 10) {
        std::memcpy(&out->unit, block + 4, 4);
        std::memcpy(&out->unit_columns, block + 8, 2);
    } else if (out->source == MEDIA_FROM_COLUMN && size >= 10) {
        std::memcpy(&out->column, block + 4, 4);
        out->value_type = block[8];
        out->names_file = block[9];
    } else if (out->source == MEDIA_FROM_FILE && out->kind >= MEDIA_IMAGE && out->kind <= MEDIA_VIDEO) {
        // The name takes the rest of the block, cut to leave room for the terminator: a 24-byte
        // block gives at most 20 characters. The block's name need not be terminated itself.
        const uint32_t room = std::min<uint32_t>(size - 4, sizeof out->file_name - 1);
        std::memcpy(out->file_name, block + 4, room);
        out->file_name[room] = '\0';
    }
}

void media_start_libraries(run_context *rc)
{
    ut_context *tk = toolkit(rc);
    if (mmosst(tk, nullptr) != 0)
        rc->media_failed |= MEDIA_SOUND_FAILED;
    else
        rc->media_started |= MEDIA_SOUND_STARTED;
    if (mmovst(tk, nullptr) != 0)
        rc->media_failed |= MEDIA_VIDEO_FAILED;
    else
        rc->media_started |= MEDIA_VIDEO_STARTED;
    // The sound dialog and the video player are widgets too, so without the widget library both
    // count as failed even if their own libraries started. Their started flags stay set, so
    // media_stop_libraries still shuts them down.
    if (mmmwst(tk) != 0) {
        rc->media_started |= MEDIA_WIDGETS_FAILED;
        rc->media_failed |= MEDIA_SOUND_FAILED | MEDIA_VIDEO_FAILED;
    } else {
        rc->media_started |= MEDIA_WIDGETS_STARTED;
    }
}

void media_stop_libraries(run_context *rc)
{
    ut_context *tk = toolkit(rc);
    free_source(rc);
    // Shut down in the reverse order of the start, the widgets before the video and sound they
    // show. Only what is flagged as started is shut down. This closes no window or player:
    // media_stop has to come first.
    if (rc->media_started & MEDIA_WIDGETS_STARTED)
        mmmwsd(tk);
    if (rc->media_started & MEDIA_VIDEO_STARTED)
        mmovsd(tk);
    if (rc->media_started & MEDIA_SOUND_STARTED)
        mmossd(tk);
    rc->media_started = rc->media_failed = 0;
}

// Plays the button's medium or runs its unit, between switching the busy sign on and off. True
// comes back only when a program unit returned 1419; a medium shown, refused or failed gives
// false, as does an unknown kind.
bool media_play_object(run_context *rc, const media_object *object, int32_t second_mode)
{
    if (!rc || !object)
        return false;
    busy(rc, 1);
    bool ended = false;
    if (rc->media_playing_kind != MEDIA_NONE) {
        raise(rc, MSG_ALREADY_PLAYING);
    } else {
        switch (object->kind) {
        case MEDIA_SOUND: play_sound(rc, object, second_mode); break;
        case MEDIA_VIDEO: play_video(rc, object, second_mode); break;
        case MEDIA_IMAGE: play_image(rc, object, second_mode); break;
        case MEDIA_PROGRAM_UNIT: ended = media_run_program_unit(rc, object) == 1419; break;
        default: break;
        }
    }
    rc->pending_flags = 0;
    busy(rc, 0);
    return ended;
}

void media_stop(run_context *rc)
{
    // With no widget recorded there is nothing to close, and just the kind is reset. That is also
    // the case while a program unit runs, since it sets a kind but no pointer.
    if (!rc || !rc->media_playing)
        return clear_playing(rc);
    void *playing = rc->media_playing;
    const int32_t kind = rc->media_playing_kind;
    // Cleared before the widget is closed: an event sent during the closing then no longer matches
    // media_playing and cannot enter media_stop a second time for the same widget.
    clear_playing(rc);
    switch (kind) {
    case MEDIA_PLAYING_IMAGE: media_image_window_close(rc, static_cast<media_image_window *>(playing)); break;
    case MEDIA_PLAYING_SOUND: end_sound(rc, static_cast<mmsd_dialog *>(playing)); break;
    case MEDIA_PLAYING_VIDEO: end_video(rc, static_cast<mmvp_player *>(playing)); break;
    default: break;
    }
    // The column value's segment goes last, because the medium may read from it until its widget
    // and object are destroyed.
    free_source(rc);
}

// 0 says that the source was found, not that the sound exists: the library may still leave *out
// null, so callers test both. A non-zero result is media_stream's own, and *out is then null.
int32_t media_open_sound(run_context *rc, const media_object *object, mmos_sound **out)
{
    *out = nullptr;
    std::string path;
    mmos_sound_attributes request{};
    if (const int32_t error = media_stream(rc, object, &request.stream, &path))
        return error;
    request.mask = MMOS_ATTR_STREAM;
    *out = mmosoc(toolkit(rc), &request);
    return 0;
}

int32_t media_open_video(run_context *rc, const media_object *object, mmov_video **out)
{
    *out = nullptr;
    std::string path;
    mmov_attributes request{};
    if (const int32_t error = media_stream(rc, object, &request.stream, &path))
        return error;
    request.mask = MMOV_ATTR_STREAM;
    *out = mmovoc(toolkit(rc), &request);
    return 0;
}

int32_t media_open_image(run_context *rc, const media_object *object, ui_image_source **out)
{
    *out = nullptr;
    std::string path;
    mmoi_read_request request{};
    if (const int32_t error = media_stream(rc, object, &request.storage, &path))
        return error;
    request.mask = MMOI_RQ_VALID;
    *out = mmoisc(toolkit(rc), &request);
    return 0;
}

media_image_window *media_image_window_open(run_context *rc, ui_image_source *image, int32_t second_mode)
{
    ut_context *tk = toolkit(rc);
    auto *w = new (std::nothrow) media_image_window{rc, nullptr, nullptr, nullptr, image};
    if (!w)
        return nullptr;
    // Undoes a half-built window. The callbacks carry w as their data, so they are detached before
    // the window is destroyed and w deleted; otherwise an event on the way out would reach freed
    // memory. The image is left to the caller.
    auto fail = [&]() -> media_image_window * {
        if (w->content) {
            ui_view_attrs none{};
            none.mask = UIVA_CALLBACK;
            uivws(tk, w->content, &none);
        }
        if (w->window) {
            uiwnzSetCallback(w->window, nullptr, nullptr);
            uiwnd(tk, w->window);
        }
        delete w;
        return nullptr;
    };
    const std::string title = msg_text(rc, MSG_IMAGE_TITLE);
    ui_window_attrs a{};
    a.mask = UIWA_KIND | UIWA_CALLBACK | UIWA_MODALITY | UIWA_TITLE | UIWA_RESIZABLE | UIWA_CLOSABLE | UIWA_MOVABLE;
    a.kind = 3;
    a.modality = second_mode ? 2 : 1;
    a.callback = media_image_window_event;
    a.user_data = w;
    a.title = ui_string{const_cast<char *>(title.c_str()), -1, 0};
    a.resizable = a.closable = a.movable = 1;
    w->window = uiwnc(tk, &a);
    if (!w->window)
        return fail();
    w->content = uiwnzContentView(w->window);
    if (!w->content)
        return fail();
    ui_view_attrs content{};
    content.mask = UIVA_CALLBACK;
    content.callback = media_image_view_event;
    content.user_data = w;
    uivws(tk, w->content, &content);
    // The picture at its own size in the window's content, with the viewer's own scroll bars both ways.
    mmiv_attributes viewer{};
    viewer.mask = MMIV_SOURCE | MMIV_QUALITY | MMIV_COLOUR_MODE | MMIV_REDUCTION | MMIV_COLOUR_SHARE;
    viewer.source = image;
    viewer.quality = 3;
    viewer.colour_mode = 3;
    viewer.reduction = 1;
    viewer.colour_share = 100;
    ui_view_attrs place{};
    place.mask = UIVA_POSITION;
    w->viewer = mmivc(tk, w->content, &place, &viewer);
    if (!w->viewer)
        return fail();
    uivwmp(tk, w->viewer);
    // The viewer's natural size: the picture and its scroll bars.
    ui_view_attrs natural{};
    natural.mask = UIVA_SIZE;
    if (uivwg(tk, w->viewer, &natural) != 0)
        return fail();
    const int16_t sw = screen_size(tk, true), sh = screen_size(tk, false);
    // The window takes the picture's natural size, but at most three quarters of the screen each
    // way. On a 1024 by 768 screen the limit is 768 by 576, so a viewer of 900 by 300 gets 768 by
    // 300, placed at x = 128, y = 234.
    const int16_t width = int16_t(std::min<int32_t>(sw * 3 / 4, natural.width));
    const int16_t height = int16_t(std::min<int32_t>(sh * 3 / 4, natural.height));
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    size.width = width;
    size.height = height;
    uivws(tk, w->viewer, &size);
    ui_window_attrs at{};
    at.mask = UIWA_POSITION | UIWA_SIZE;
    at.width = width;
    at.height = height;
    at.x = int16_t((sw - width) / 2);
    at.y = int16_t((sh - height) / 2);
    if (uiwns(tk, w->window, &at) != 0)
        return fail();
    uivwmt(tk, w->content);
    if (uiwnsh(tk, w->window) != 0)
        return fail();
    return w;
}

// Closes the window and frees everything it owns, w included, so the caller must not touch w
// afterwards. The callbacks go before the window they belong to, and the image goes after the
// viewer that shows it.
void media_image_window_close(run_context *rc, media_image_window *w)
{
    if (!w)
        return;
    ut_context *tk = toolkit(rc);
    if (w->content) {
        ui_view_attrs none{};
        none.mask = UIVA_CALLBACK;
        uivws(tk, w->content, &none);
    }
    if (w->viewer)
        mmivd(tk, w->viewer);
    if (w->window) {
        uiwnzSetCallback(w->window, nullptr, nullptr);
        uiwnd(tk, w->window);
    }
    if (w->image)
        uiimsd(tk, w->image);
    delete w;
}

// Runs the unit through the button's own action_run, with the values of the record the button
// stands on. Returns the unit's status, or -1 when there is no button, no action or no unit.
int32_t media_run_program_unit(run_context *rc, const media_object *object)
{
    const fmt_attached_record *r = object ? object->record : nullptr;
    const fmt_lobj *button = r ? r->button : nullptr;
    if (!button || !button->action_run || !object->unit)
        return -1;
    // The unit's own failure is reported by its run; the previewer goes on either way.
    rc->media_playing_kind = MEDIA_PLAYING_UNIT;
    const uint32_t status = button->action_run(rc, button, reinterpret_cast<const uint8_t *>(r->values.data()),
                                               uint32_t(r->values.size()), button->action_user);
    rc->media_playing_kind = MEDIA_NONE;
    return int32_t(status);
}

int32_t media_sound_event(ut_context *, mmmw_event *event, void *data)
{
    auto *rc = static_cast<run_context *>(data);
    if (!rc || !event)
        return 0;
    // A failure is reported but does not end the playing; that takes a cancelled or done event.
    // The item must be the recorded dialog, so events of a dialog not yet recorded or already
    // being closed are ignored.
    if (event->code == MMMW_EV_FAILED)
        raise(rc, widget_message(event->value, MSG_SOUND_NOT_SHOWN));
    else if ((event->code == MMMW_EV_CANCELLED || event->code == MMMW_EV_DONE) &&
             rc->media_playing_kind == MEDIA_PLAYING_SOUND && rc->media_playing == event->item)
        media_stop(rc);
    return 0;
}

int32_t media_video_event(ut_context *, mmmw_event *event, void *data)
{
    auto *rc = static_cast<run_context *>(data);
    if (!rc || !event)
        return 0;
    if (event->code == MMMW_EV_FAILED)
        raise(rc, widget_message(event->value, MSG_VIDEO_NOT_SHOWN));
    else if ((event->code == MMMW_EV_CANCELLED || event->code == MMMW_EV_DONE) &&
             rc->media_playing_kind == MEDIA_PLAYING_VIDEO && rc->media_playing == event->item)
        media_stop(rc);
    return 0;
}

// The user closing the image window ends here. If it is the recorded medium, media_stop also
// resets the playing state and frees the source; if not, just the window is closed. Either way w
// is gone afterwards.
int media_image_window_event(ut_context *, ui_event *event, void *data)
{
    auto *w = static_cast<media_image_window *>(data);
    if (!w || !event || event->word[0] != UIEV_WIN_CLOSED)
        return 0;
    run_context *rc = w->rc;
    if (rc->media_playing == w)
        media_stop(rc);
    else
        media_image_window_close(rc, w);
    return 1;
}

int media_image_view_event(ut_context *tk, ui_event *event, void *data)
{
    auto *w = static_cast<media_image_window *>(data);
    // Resize events can arrive while the window is being built, before the viewer exists; they are
    // passed over. Later ones give the viewer the content's new size, so its scroll bars stay at
    // the window's edges.
    if (!w || !event || event->word[0] != UIEV_RESIZE || !w->viewer)
        return 0;
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    if (uivwg(tk, w->content, &size) == 0)
        uivws(tk, w->viewer, &size);
    return 0;
}
