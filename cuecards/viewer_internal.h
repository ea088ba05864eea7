// What the viewer's files share: the card record, the viewer record kept in slot 17 of the
// context block, the card view class "cue_card" with its attribute record, items and layout
// results, and the pieces of the viewer that the pop-ups, sounds, movies and the Options
// dialog reach.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "card_file.h"
#include "kolvane.h"
#include "lumbrisk.h"

struct ls_env;
struct ls_handle;
struct ui_timer;
struct mmos_sound;
typedef struct mmvp_player mmvp_player;
struct mmov_video;
typedef struct ut_string_context ut_string_context;

// The card record. The toolkit's event dispatch finds the callback and its data as the sixth
// and seventh words of the record an event names, so the leading words keep that order.
struct uicc_card {
    char *file_text;
    intptr_t file_length;
    intptr_t file_charset;
    char *product;
    char *version;
    ui_event_callback relay;  // the library's own: it hands the event on, then lets go of the record
    void *relay_data;         // the record itself
    ui_event_callback callback;
    void *callback_data;
    ui_string title;
    lumbrisk::card_header header;
    const ls_handle *charset_handle;
    int multibyte;
    int pending;    // events queued for the record and not yet delivered
    int destroyed;  // uiccd came while events were still queued
};

namespace lumbrisk {

// ---- Card view ("cue_card")

enum : uint16_t {
    EV_GO_TO_CARD = 0x8FF0, EV_TOPIC_PAGE = 0x8FF1, EV_PLAY_MOVIE = 0x8FF2, EV_HOST_COMMAND = 0x8FF3,
    EV_LAUNCH = 0x8FF4, EV_LINK = 0x8FF5, EV_HOT_REGION = 0x8FF6, EV_HOVER_END = 0x8FF7,
};

typedef int (*image_loader_fn)(ut_context *context, void *data, const char *name, ui_rendered_image **image,
                               uint16_t *width, uint16_t *height);

struct card_view_attrs {
    uint32_t mask;
    int32_t mode;               // 0x1: 0 main card, 1 topic page, 2 pop-up
    cc_node *content;           // 0x2: taken over
    int32_t text_size;          // 0x4: 1 normal, 2 large
    int32_t offscreen;          // 0x8
    int16_t margin_x, margin_y; // 0x10
    int32_t text_colour;        // 0x20
    int32_t pressed_colour;     // 0x40
    int32_t link_colour;        // 0x200
    int32_t title_colour;       // 0x400
    int32_t heading_colour;     // 0x800
    int32_t region_colour;      // 0x100
    image_loader_fn loader;     // 0x1000
    void *loader_data;
};

struct font_record {
    ui_font *font = nullptr;
    int16_t leading = 0, ascent = 0, descent = 0;
};

struct hot_region {
    int16_t x, y, width, height;
    std::string popup, sound;
};

enum : int { ITEM_TEXT = 0, ITEM_BUTTON = 1, ITEM_IMAGE = 2, ITEM_BULLET = 3 };

struct cc_item {
    int kind = ITEM_TEXT;
    int32_t group = 0;
    int16_t x = 0, y = 0;
    int16_t ext_x = 0, ext_y = 0, width = 0, height = 0;
    bool starts_line = false;
    std::string text;                   // a text run's text, a button's icon name
    int level = 0;                      // a bullet's nesting level
    ui_rendered_image *image = nullptr; // an image
    std::string link;                   // a linked run's pop-up name, a button's target
    std::vector<hot_region> regions;    // an image's hot regions, newest first
    const font_record *font = nullptr;
    int action = 0;                     // a button's action
    const int32_t *colour = nullptr;
};

struct line_entry {
    size_t first;
    int16_t top, bottom;
};

struct card_view;
// Creates a card view inside `parent`: null when the class, the fonts or the colours cannot
// be had.
ui_view *card_view_create(ut_context *context, ui_view *parent, const ui_view_attrs *generic,
                          const card_view_attrs *attrs);
int card_view_set(ut_context *context, ui_view *view, const card_view_attrs *attrs);
// Gives the view the vertical scroll bar whose scroll events its owner hands on to it.
void card_view_attach_bar(ut_context *context, ui_view *view, ui_view *bar);
card_view *card_view_of(ut_context *context, ui_view *view);
const std::vector<cc_item> &card_view_items(const card_view *v);
const std::vector<line_entry> &card_view_lines(const card_view *v);
int16_t card_view_content_height(const card_view *v);
const font_record &card_view_font(const card_view *v, int which);  // 0 base, 1 bold, 2 italic, 3 title, 4 heading, 5 fixed
int card_view_state(const card_view *v);
const cc_node *card_view_content(const card_view *v);
// The cards' normal (1) or large (2) text font.
ui_font *card_text_font(ut_context *context, int32_t text_size);

// ---- Viewer

enum : uint32_t {
    VF_MULTIBYTE = 0x04, VF_MOVIES = 0x40, VF_SOUNDS = 0x80, VF_HOT_SOUND = 0x100, VF_HOT_TEXT = 0x200,
    VF_SOUND_ON = 0x400, VF_POPUP_SHOWN = 0x800,
};
enum : uint16_t {
    CMD_OPTIONS = 3264, CMD_MAIN_MENU = 3266, CMD_BACK = 3267, CMD_CLOSE = 3268,
    CMD_TOPIC_BACK = 3269, CMD_TOPIC_NEXT = 3270, CMD_TOPIC_CLOSE = 3271,
};

struct viewer {
    int32_t uses = 1;
    uint32_t flags = 0x700;
    ut_context *context = nullptr;
    int platform = 3;
    sl_result search_result{};
    sl_search search{};
    bool search_ready = false;
    ut_string_context *strings = nullptr;
    char *names = nullptr;  // 128 bytes and a NUL
    bool quarks = false;
    bool memory = false;

    uicc_card *card = nullptr;
    cc_file *file = nullptr;
    topic_directory topics;
    image_directory images;

    std::string current;              // the current card
    std::vector<std::string> back;    // newest last
    ui_window *main = nullptr;
    ui_view *main_card = nullptr, *main_content = nullptr, *main_toolbar = nullptr, *main_bar = nullptr;
    int16_t x = 0, y = 0, width = 280, height = 430;
    int16_t toolbar_width = 0, toolbar_height = 0, bar_width = 0;
    int16_t main_drawn_width = 0, main_drawn_height = 0;

    std::string page;
    std::vector<std::string> page_back;
    ui_window *topic = nullptr;
    ui_view *topic_card = nullptr, *topic_content = nullptr, *topic_toolbar = nullptr;
    int16_t topic_toolbar_width = 0, topic_toolbar_height = 0;

    ui_window *popup = nullptr;
    ui_view *popup_content = nullptr, *popup_card = nullptr;
    int16_t popup_width = 0, popup_height = 0;
    int popup_mode = 0;
    ui_image_source *capture_descriptor = nullptr;
    ui_rendered_image *capture = nullptr;

    ui_window *options = nullptr;
    // The running dialog's check boxes, radio buttons, slider and buttons: -Sound, -Text,
    // Sound On, Sound Off, Normal, Large, volume, OK, Cancel.
    ui_view *option_views[9] = {};

    int charset = 0;
    const ls_handle *charset_handle = nullptr;
    ls_env *env = nullptr;
    int32_t text_size = 1;
    ui_palette *colour_map = nullptr;
    bool own_colour_map = false;
    ui_window *owner = nullptr;

    mmos_sound *sound = nullptr;
    mmvp_player *movie = nullptr;  // the open movie player and the video it plays
    mmov_video *video = nullptr;
    std::vector<int> children;  // programs started by launch buttons, not yet reaped
};

viewer *viewer_of(ut_context *context);
// The sets of an entry read for the displayed card record.
text_sets sets_of(viewer *v);
// Posts an event for the card record through the toolkit's queue: the host command (with its
// quark) or the end of a display.
int post_to_host(viewer *v, uicc_card *card, uint32_t code, uintptr_t quark);
// The toolkit's message text by number.
std::string message_text(ut_context *context, uint32_t number);
int image_loader(ut_context *context, void *data, const char *name, ui_rendered_image **image, uint16_t *width,
                 uint16_t *height);
int16_t screen_width(ut_context *context);
int16_t screen_height(ut_context *context);

// Takes the viewer's handlers off views whose window is going, so that no event of their
// destruction reaches a record that is gone.
void detach_views(ut_context *context, std::initializer_list<ui_view *> views);
// The attributes of a view that sends its events to a window's handler with the viewer: its
// place, size and background.
ui_view_attrs window_view_attrs(ui_event_callback handler, viewer *v, int16_t x, int16_t y, int16_t width,
                                int16_t height, int32_t background);

// Pop-ups, sounds and movies.
int show_popup(viewer *v, const char *name, int mode, const ui_rect &anchor, ui_point pointer, ui_view *from);
void hide_popup(viewer *v);
// Gives the shown pop-up the size its content now asks for, in the same place, its shadow
// taken again from the screen under the new size.
void relayout_popup(viewer *v);
void destroy_popup(viewer *v);
int play_sound(viewer *v, const char *name);
void stop_sound(viewer *v);
int play_movie(viewer *v, const char *entry);
void close_movie(viewer *v);
// Finds a media file of a kind (31 sound, 32 video) by the displayed card record's product
// and version: 0 and the path, 1 for a name too long, 4117 when it is not found.
int find_media(viewer *v, const char *name, int kind, char *path, size_t size);
// The card-view events of the pop-up kinds, from the main and topic card views.
int popup_event(viewer *v, ui_view *view, ui_event *event);

// The Options dialog.
int run_options(viewer *v);
void destroy_options(viewer *v);

// Starting a product program named by a card: 0, or 14 when the command line names anything
// other than a program of the product's own folder.
int run_command_line(std::vector<int> *children, const char *command_line);
// Reaps the started programs that have ended.
void reap_children(std::vector<int> *children);

// Registers the library's icons and cursor with the application (once per application).
int register_icons(ut_context *context);
void unregister_icons();

} // namespace lumbrisk
