// The cue-card viewer and its interface: the viewer record in slot 17 of the context block
// (uiccvst .. uiccvsh, counted), card records (uiccc .. uiccf), the display of a record in
// the main window with its toolbar, going from card to card with a history, topic pages in
// a second window, host commands posted as event 0x4101, and the preferences file named by
// CUE_PREFS.
//
// States of the viewer: started (no display) -> displaying (a record, its open file and
// directories, the main window) -> started again when the main window closes or another
// record is displayed; close_everything makes the last move, the stop call ends it all.
#include "viewer_internal.h"

#include "core.h"
#include "langsupport.h"
#include "mm_image.h"
#include "mm_sound.h"
#include "mm_video.h"
#include "mm_widgets.h"
#include "rem.h"
#include "ut_memory.h"
#include "ut_quark.h"
#include "ut_string.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lumbrisk {

// Null means that the context is null or has no viewer started in it. The calls at the end of the
// code test for this before they touch any viewer state.
viewer *viewer_of(ut_context *context)
{
    return context ? static_cast<viewer *>(context->slot[UT_SLOT_CUE_CARDS]) : nullptr;
}

// A displayed record supplies the character set its file was written in; with no record the
// viewer's own set stands on both sides. Since the answer depends on v->card, display sets that
// field before it reads the first card.
text_sets sets_of(viewer *v)
{
    return {v->context, v->env, v->card ? int(v->card->header.charset) : v->charset, v->charset};
}

// The text is copied into a string of its own, and a missing application or message gives an empty
// string, so callers can use the result without a test.
std::string message_text(ut_context *context, uint32_t number)
{
    ui_application *app = static_cast<ui_application *>(context->slot[UT_SLOT_APPLICATION]);
    const char *text = app ? uizlmgt(app, number) : nullptr;
    return text ? text : "";
}

// Answers 0 when the surface can't be queried. uiccvst takes a size of 0 or less as a reason not
// to start.
int16_t screen_width(ut_context *context)
{
    ui_surface_info s{};
    s.mask = 0x2;
    return uisfg(context, nullptr, &s) == 0 ? int16_t(s.width) : 0;
}

int16_t screen_height(ut_context *context)
{
    ui_surface_info s{};
    s.mask = 0x2;
    return uisfg(context, nullptr, &s) == 0 ? int16_t(s.height) : 0;
}

// Setting the callback bit with a zeroed callback clears the handler and its data. Null views are
// skipped, so the list may come from a window that was only partly built.
void detach_views(ut_context *context, std::initializer_list<ui_view *> views)
{
    for (ui_view *view : views) {
        if (!view)
            continue;
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        uivws(context, view, &a);
    }
}

ui_view_attrs window_view_attrs(ui_event_callback handler, viewer *v, int16_t x, int16_t y, int16_t width,
                                int16_t height, int32_t background)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_BACKGROUND;
    a.callback = handler;
    a.user_data = v;
    a.x = x;
    a.y = y;
    a.width = width;
    a.height = height;
    a.background = background;
    return a;
}

namespace {

// ---- Card records and the host's events

char *copy_text(const char *text, int32_t length = -1)
{
    // Null text is copied as an empty string, so a null result here can only mean that the
    // allocation failed. The callers depend on this when they test a copy.
    if (!text)
        text = "";
    // A negative length means that the text runs to its terminating zero. With a length given,
    // exactly that many bytes are read and the zero is added here.
    const size_t n = length < 0 ? std::strlen(text) : size_t(length);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy) {
        std::memcpy(copy, text, n);
        copy[n] = 0;
    }
    return copy;
}

// The new text is allocated before the old one is freed, so a failure leaves the destination as it
// was. The length is measured again on the copy: a source of length -1 gets its real length, and
// one of length 5 with a zero at its third byte is recorded as 2.
bool copy_string(ui_string *to, const ui_string &from)
{
    char *text = copy_text(from.text, from.text ? from.length : 0);
    if (!text)
        return false;
    std::free(to->text);
    to->text = text;
    to->length = int32_t(std::strlen(text));
    to->charset = from.charset;
    return true;
}

// Takes apart what uiccc built with calloc and placement new, so the destructor is called by hand
// before the memory is freed. A half-built record may be passed too, because its unset text
// pointers are null.
void free_card(uicc_card *card)
{
    std::free(card->file_text);
    std::free(card->product);
    std::free(card->version);
    std::free(card->title.text);
    card->~uicc_card();
    std::free(card);
}

// Every event for a record passes here: the host's callback runs, then a record that uiccd
// let go of while the event waited is freed.
int relay(ut_context *context, ui_event *event, void *data)
{
    auto *card = static_cast<uicc_card *>(data);
    // A record already let go of keeps its callback from running, even for events that were queued
    // before uiccd was called.
    if (!card->destroyed && card->callback)
        card->callback(context, event, card->callback_data);
    // The count goes down only after the callback has returned. If the callback itself calls
    // uiccd, pending is still at least 1, so uiccd just marks the record and it is freed here, not
    // while it is still in use.
    if (--card->pending == 0 && card->destroyed)
        free_card(card);
    return 0;
}

} // namespace

// Queues the event and does not call the host directly; the callback runs later through relay. A
// null record or one already let go of is passed over with status 0.
int post_to_host(viewer *v, uicc_card *card, uint32_t code, uintptr_t quark)
{
    if (!card || card->destroyed)
        return 0;
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(card);
    e.word[2] = quark;
    const int status = uiezEnqueueDerived(v->context, &e);
    // Only an event that was really queued is counted. Each count is taken back by one run of
    // relay, and a count too many would keep a destroyed record from ever being freed.
    if (status == 0)
        ++card->pending;
    return status;
}

// Both card views are created with this loader. It uses whichever file and image directory the
// viewer holds at the time of the call, so the views need not be told when another record is
// displayed.
int image_loader(ut_context *context, void *data, const char *name, ui_rendered_image **image, uint16_t *width,
                 uint16_t *height)
{
    auto *v = static_cast<viewer *>(data);
    if (!v->file)
        return 1;
    int status = 1;
    *image = read_image(context, v->file, v->images, name, v->colour_map, width, height, &status);
    // A null image must never be reported as success, so a status of 0 without an image is turned
    // into 1.
    return *image ? 0 : status ? status : 1;
}

namespace {

// ---- Preferences

bool preferences_path(char *path, size_t size)
{
    char value[512];
    int status = 0;
    const int n = core_config_get(&status, "CUE_PREFS", 9, value, sizeof value);
    // The added separator, name and extension take 12 characters. A value of 499 characters is
    // still accepted, since 499 + 12 = 511 is below 512, and one of 500 is refused, as are an
    // empty value and a failed lookup.
    if (status != 0 || n <= 0 || size_t(n) + 12 >= sizeof value)
        return false;
    value[n] = 0;
    std::snprintf(path, size, "%s%c%s%s", value, '\\', "cuepref", ".res");
    // the separator the preferences name is written with, read as this system reads paths
    for (char *p = path; *p; ++p)
        if (*p == '\\')
            *p = '/';
    return true;
}

// Settings come from a file with a 16-bit length of 28 followed by 28 bytes of tagged values. A
// missing file, another length or a short read leaves the values set by uiccvst in place.
void read_preferences(viewer *v)
{
    char path[600];
    if (!preferences_path(path, sizeof path))
        return;
    cc_file *file = file_open(path, "rb");
    if (!file)
        return;
    uint16_t length = 0;
    uint8_t b[28];
    const bool whole = read_u16(file, &length) == 0 && length == 28 && file_read(file, b, 28) == 28;
    file_close(file);
    if (!whole)
        return;
    // Words are stored high byte first and are signed: the bytes 0xFF 0xF6 give -10, so a window
    // partly off the screen keeps its position.
    auto word = [&](int at) { return int16_t(b[at] << 8 | b[at + 1]); };
    const uint8_t tags[8][2] = {{0x10, 1}, {0x10, 2}, {0x10, 3}, {0x10, 4}, {0x20, 1}, {0x20, 2}, {0x20, 3}, {0x30, 1}};
    // Offsets of the entries within the 28 bytes: four entries of two tag bytes and a word, then
    // four of two tag bytes and a single byte, 4 * 4 + 4 * 3 = 28. The order is fixed, and
    // write_preferences must produce the same one.
    const int at[8] = {0, 4, 8, 12, 16, 19, 22, 25};
    for (int i = 0; i < 8; ++i) {
        // The first unexpected tag ends the reading. Entries before it have already been applied
        // and stay in force.
        if (b[at[i]] != tags[i][0] || b[at[i] + 1] != tags[i][1])
            return;
        const int value = at[i] + 2;
        switch (i) {
        case 0: v->x = word(value); break;
        case 1: v->y = word(value); break;
        case 2: v->width = word(value); break;
        case 3: v->height = word(value); break;
        case 4: v->flags = b[value] ? v->flags | VF_HOT_TEXT : v->flags & ~uint32_t(VF_HOT_TEXT); break;
        case 5: v->flags = b[value] ? v->flags | VF_HOT_SOUND : v->flags & ~uint32_t(VF_HOT_SOUND); break;
        case 6: v->flags = b[value] ? v->flags | VF_SOUND_ON : v->flags & ~uint32_t(VF_SOUND_ON); break;
        case 7: v->text_size = b[value] == 1 ? 2 : 1; break;
        }
    }
}

// The viewer's fields change only when the query succeeds, so a failure leaves the last known
// geometry intact.
bool window_geometry(viewer *v, ui_window *window)
{
    ui_window_attrs a{};
    a.mask = UIWA_POSITION | UIWA_SIZE;
    if (uiwng(v->context, window, &a) != 0)
        return false;
    v->x = a.x;
    v->y = a.y;
    v->width = a.width;
    v->height = a.height;
    return true;
}

// Writes the layout that read_preferences expects. With the main window open its present geometry
// is fetched first; otherwise the fields still hold what close_main saved when the window went.
void write_preferences(viewer *v)
{
    char path[600];
    if (!preferences_path(path, sizeof path))
        return;
    if (v->main && !window_geometry(v, v->main))
        return;
    // The first two bytes are the length word, 0x001C = 28, and count the entries only. The file
    // is therefore 30 bytes long.
    uint8_t b[30] = {0x00, 0x1C};
    auto put = [&](int at, uint8_t tag, uint8_t n, int16_t value) {
        b[at] = tag;
        b[at + 1] = n;
        b[at + 2] = uint8_t(uint16_t(value) >> 8);
        b[at + 3] = uint8_t(value);
    };
    put(2, 0x10, 1, v->x);
    put(6, 0x10, 2, v->y);
    put(10, 0x10, 3, v->width);
    put(14, 0x10, 4, v->height);
    const uint8_t bytes[4][3] = {{0x20, 1, uint8_t((v->flags & VF_HOT_TEXT) ? 1 : 0)},
                                 {0x20, 2, uint8_t((v->flags & VF_HOT_SOUND) ? 1 : 0)},
                                 {0x20, 3, uint8_t((v->flags & VF_SOUND_ON) ? 1 : 0)},
                                 {0x30, 1, uint8_t(v->text_size == 2 ? 1 : 0)}};
    // The byte entries start at 18, after the length word and four entries of 4 bytes (2 + 16),
    // and follow each other at 18, 21, 24 and 27.
    for (int i = 0; i < 4; ++i)
        std::memcpy(b + 18 + 3 * i, bytes[i], 3);
    cc_file *file = file_open(path, "wb");
    if (!file)
        return;
    file_write(file, b, sizeof b);
    file_close(file);
}

// ---- Media and colours

void start_media(viewer *v)
{
    // Sound and movies are optional: a failure here doesn't stop the viewer from starting. The two
    // flags record what did start, so that stop_media shuts down just that.
    if (mmosst(v->context, nullptr) == 0)
        v->flags |= VF_SOUNDS;
    // Movies play in the media widgets' player, which needs the video library, the resource
    // manager and the widget library (its resource file found along mm20) started.
    if (mmovst(v->context, nullptr) != 0)
        return;
    rem_startup resources{};
    // The three services for movies are started in turn, and a failure stops the ones before it in
    // reverse order. VF_MOVIES is set only when all three are running.
    if (remsu(v->context, &resources) != 0) {
        mmovsd(v->context);
        return;
    }
    if (mmmwst(v->context) != 0) {
        remsd(v->context);
        mmovsd(v->context);
        return;
    }
    v->flags |= VF_MOVIES;
}

// Playing sound and the open movie are ended before the services they use. Movie services then
// stop in the reverse of their starting order, and the flags are cleared.
void stop_media(viewer *v)
{
    stop_sound(v);
    close_movie(v);
    if (v->flags & VF_MOVIES) {
        mmmwsd(v->context);
        remsd(v->context);
        mmovsd(v->context);
    }
    if (v->flags & VF_SOUNDS)
        mmossd(v->context);
    v->flags &= ~uint32_t(VF_SOUNDS | VF_MOVIES);
    // This matches the mmoist call in uiccvst and needs no flag, because undo_start comes here
    // only from stage 5 on, when that call has succeeded.
    mmoisd(v->context);
}

bool add_colours(ut_context *context, ui_palette *palette)
{
    static const uint16_t colours[16][3] = {
        {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 0}, {0xFFFF, 0, 0},
        {0, 0xFFFF, 0}, {0, 0, 0xFFFF}, {0, 0, 0}, {0xBFFF, 0xBFFF, 0xBFFF}, {0x7FFF, 0x7FFF, 0x7FFF},
        {0, 0x7FFF, 0x7FFF}, {0x7FFF, 0, 0x7FFF}, {0x7FFF, 0x7FFF, 0}, {0x7FFF, 0, 0}, {0, 0x7FFF, 0}, {0, 0, 0x7FFF}};
    bool all = true;
    for (const auto &c : colours) {
        ui_colour request{};
        request.mask = 0x2;
        request.red = c[0];
        request.green = c[1];
        request.blue = c[2];
        int32_t index = 0;
        // The request stands to the left of the && so that it is made for each of the 16 colours,
        // even after one has failed. The other way round, the first failure would skip the rest.
        all = uicoad(context, palette, &request, &index) == 0 && all;
    }
    return all;
}

// The default palette is tried first. If it can't take all the colours, a palette of the viewer's
// own replaces it and own_colour_map records that uiccvsh must dispose of it. Should that creation
// fail as well, the default stays and as many colours as possible are used.
void make_colour_map(viewer *v)
{
    v->colour_map = uiwsdp(v->context);
    if (add_colours(v->context, v->colour_map))
        return;
    ui_palette_request request{};
    if (ui_palette *own = uicpc(v->context, &request)) {
        v->colour_map = own;
        v->own_colour_map = true;
    }
    add_colours(v->context, v->colour_map);
}

// ---- Windows

ui_view *toolbar(viewer *v, ui_view *parent, const uint16_t *ids, const char *const *icons, const uint32_t *labels,
                 const bool *enabled, int count, int16_t *width, int16_t *height)
{
    // The vector gets its full size at once because pointers to its elements are collected below;
    // growing it later would move the records and leave those pointers dangling.
    std::vector<ui_menu_item_record> records(static_cast<size_t>(count));
    std::vector<ui_menu_item_record *> pointers;
    std::vector<std::string> texts;
    // The records keep c_str pointers into these strings. Without the reserve a growing vector
    // would move them, and short texts that are stored inside the string object would change their
    // address.
    texts.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        ui_menu_item_record &r = records[size_t(i)];
        r = ui_menu_item_record{};
        // An id of 0 marks a separator, for which only the type is set. Its places in the icon,
        // label and enabled arrays are fillers that are not read.
        if (ids[i] == 0) {
            r.mask = 0x1;
            r.type = 3;
        } else {
            texts.push_back(message_text(v->context, labels[i]));
            r.mask = 0x1 | 0x2 | 0x8 | 0x10 | 0x100;
            r.type = 0;
            r.id = ids[i];
            r.label = ui_string{const_cast<char *>(texts.back().c_str()), -1, 0};
            r.icon = ui_string{const_cast<char *>(icons[i]), -1, 0};
            r.enabled = enabled[i] ? 1 : 0;
        }
        pointers.push_back(&r);
    }
    // The bar is created at a token size and then asked for its natural one. An answer of 0 or
    // less is replaced by 120 by 26, so the layout always has a usable toolbar size.
    ui_view_attrs generic{};
    generic.mask = UIVA_POSITION | UIVA_SIZE;
    generic.width = 2;
    generic.height = 1;
    ui_toolbar_attrs attrs{};
    attrs.mask = 0x1 | 0x4;
    attrs.menu = ui_menu_description{count, pointers.data()};
    attrs.showlabels = 1;
    ui_view *bar = uitbc(v->context, parent, &generic, &attrs);
    if (!bar)
        return nullptr;
    ui_size_request natural{};
    uivwgr(v->context, bar, &natural);
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    size.width = natural.answer[0] > 0 ? natural.answer[0] : 120;
    size.height = natural.answer[1] > 0 ? natural.answer[1] : 26;
    uivws(v->context, bar, &size);
    *width = size.width;
    *height = size.height;
    return bar;
}

// Only the enabled state is in the mask, so the button's label and icon are left alone. A null bar
// is ignored.
void enable(viewer *v, ui_view *bar, uint16_t id, bool on)
{
    if (!bar)
        return;
    ui_menu_item_record r{};
    r.mask = 0x100;
    r.enabled = on ? 1 : 0;
    uitbsi(v->context, bar, id, &r);
}

// Width and height are held at 1 or more, since the layout sums turn negative when the user makes
// a window very small.
void place(ut_context *context, ui_view *view, int x, int y, int w, int h)
{
    if (!view)
        return;
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE;
    a.x = int16_t(x);
    a.y = int16_t(y);
    a.width = int16_t(std::max(w, 1));
    a.height = int16_t(std::max(h, 1));
    uivws(context, view, &a);
}

void content_size(ut_context *context, ui_view *view, int16_t *w, int16_t *h)
{
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    uivwg(context, view, &a);
    *w = a.width;
    *h = a.height;
}

// Draws the border round the card area in the content view's background colour, then an outline
// with the restored foreground. In a window 430 high with a toolbar of 26, the frame is 430 - 26 -
// 6 = 398 high and the outline 393.
void draw_frame(ut_context *context, ui_view *content, int16_t w, int16_t h, int16_t toolbar_height)
{
    ui_view_attrs back{};
    back.mask = UIVA_BACKGROUND;
    uivwg(context, content, &back);
    const int32_t saved = uigrgf(context);
    uigrsf(context, back.background);
    ui_frame f{};
    f.mask = 0x1 | 0x2 | 0x4 | 0x8;
    f.width = w;
    f.height = int16_t(h - toolbar_height - 6);
    f.line_width = 3;
    f.style = 4;
    uiofr(context, &f);
    uigrsf(context, saved);
    const ui_rect outline{2, 2, int16_t(w - 5), int16_t(h - toolbar_height - 11)};
    uiort(context, &outline);
}

// Needs the toolbar size and bar_width to be known, so make_main_window fills them in before its
// first call. Later calls come from resize events.
void lay_out_main(viewer *v)
{
    int16_t w, h;
    content_size(v->context, v->main_content, &w, &h);
    // Drawing outside an expose event needs this begin and end pair; if it can't begin, only the
    // drawing is skipped and the views are still placed. The old area is painted over first, or
    // the frame of the former size would remain visible.
    if (uivwdb(v->context, v->main_content) == 0) {
        ui_view_attrs back{};
        back.mask = UIVA_BACKGROUND;
        uivwg(v->context, v->main_content, &back);
        const int32_t saved = uigrgf(v->context);
        uigrsf(v->context, back.background);
        const ui_rect old{0, 0, v->main_drawn_width, v->main_drawn_height};
        uiofrt(v->context, &old);
        uigrsf(v->context, saved);
        draw_frame(v->context, v->main_content, w, h, v->toolbar_height);
        uivwde(v->context);
    }
    // The size is kept for the next resize, which has to erase what was drawn at this one.
    v->main_drawn_width = w;
    v->main_drawn_height = h;
    place(v->context, v->main_toolbar, w - v->toolbar_width + 2, h - v->toolbar_height - 1, v->toolbar_width,
          v->toolbar_height);
    // The card and the scroll bar share the width, with margins of 3. For a window of 280 by 430,
    // a bar 16 wide and a toolbar 26 high, the card is 258 by 392 and the bar stands at x = 261,
    // ending 3 short of the edge.
    const int cw = w - v->bar_width - 6, ch = h - v->toolbar_height - 12;
    place(v->context, v->main_card, 3, 3, cw, ch);
    place(v->context, v->main_bar, cw + 3, 3, v->bar_width, ch);
}

void lay_out_topic(viewer *v)
{
    int16_t w, h;
    content_size(v->context, v->topic_content, &w, &h);
    place(v->context, v->topic_toolbar, w - v->topic_toolbar_width + 2, h - v->topic_toolbar_height - 1,
          v->topic_toolbar_width, v->topic_toolbar_height);
    place(v->context, v->topic_card, 3, 3, w - 6, h - v->topic_toolbar_height - 12);
}

// Must be called after each change of the current card or the history. The main menu button is of
// use only away from the start card, the back button only with a card to return to.
void set_buttons(viewer *v)
{
    const bool away = v->card && v->current != v->card->header.start_card;
    enable(v, v->main_toolbar, CMD_MAIN_MENU, away);
    enable(v, v->main_toolbar, CMD_BACK, !v->back.empty());
}

// Reads and converts one entry and gives its nodes to the view. On a failed read whatever was
// built so far is freed and the view keeps its old content.
int set_card_content(viewer *v, ui_view *view, const std::string &name, uint16_t kind, cc_node **nodes_out = nullptr)
{
    cc_node *nodes = nullptr;
    const int status = read_entry(sets_of(v), v->file, v->topics, name.c_str(), kind, &nodes, nullptr);
    if (status != 0) {
        free_nodes(nodes);
        return status;
    }
    if (nodes_out) {
        *nodes_out = nodes;
        return 0;
    }
    card_view_attrs a{};
    a.mask = 0x2;
    a.content = nodes;
    return card_view_set(v->context, view, &a);
}

// A link to the card already shown is ignored, so it leaves no entry in the history.
void go_to_card(viewer *v, const std::string &name)
{
    if (name == v->current || !v->file)
        return;
    if (set_card_content(v, v->main_card, name, CC_KIND_CARD) != 0)
        return;
    // The history changes only once the new card is in the view. A link to a missing card thus
    // leaves the current card, the history and the buttons as they were.
    v->back.push_back(v->current);
    v->current = name;
    set_buttons(v);
}

// The card that is left is not recorded anywhere, so there is no way forward again other than by
// its link.
void go_back(viewer *v)
{
    if (v->back.empty())
        return;
    v->current = v->back.back();
    v->back.pop_back();
    set_card_content(v, v->main_card, v->current, CC_KIND_CARD);
    set_buttons(v);
}

// Does nothing without a topic window, so callers need not check. It also forgets the page and its
// history.
void destroy_topic(viewer *v)
{
    if (!v->topic)
        return;
    // The handlers are removed before the window is destroyed, so that events caused by the
    // destruction don't come back into topic_event while the pointers are being cleared.
    uiwnzSetCallback(v->topic, nullptr, nullptr);
    detach_views(v->context, {v->topic_content, v->topic_card});
    uiwnd(v->context, v->topic);
    v->topic = nullptr;
    v->topic_card = v->topic_content = v->topic_toolbar = nullptr;
    v->page.clear();
    v->page_back.clear();
}

// A topic page's content: a leading title of one text becomes the window's title; an image
// followed only by its hot regions is shown without margins.
int apply_page(viewer *v, const std::string &name, const topic_entry **entry)
{
    cc_node *nodes = nullptr;
    const int status = read_entry(sets_of(v), v->file, v->topics, name.c_str(), CC_KIND_TOPIC_PAGE, &nodes, entry);
    if (status != 0) {
        free_nodes(nodes);
        return status;
    }
    // The title is recognised by its exact shape: an opening node, one text node and the closing
    // node. A title of two texts doesn't match and stays in the page.
    if (nodes && nodes->tag == 0x0309 && nodes->next && nodes->next->tag == CC_TAG_TEXT && nodes->next->next &&
        nodes->next->next->tag == 0x8309) {
        ui_window_attrs t{};
        t.mask = UIWA_TITLE;
        t.title = ui_string{nodes->next->text, -1, 0};
        uiwns(v->context, v->topic, &t);
        cc_node *rest = nodes->next->next->next;
        // The chain is cut after the closing title node, so that free_nodes releases these three
        // nodes only and the rest of the page survives as the content.
        nodes->next->next->next = nullptr;
        free_nodes(nodes);
        nodes = rest;
    }
    // The test walks the whole list and stops at the first other tag. The nodes 0x0205, 0x0204,
    // 0x8204, 0x8205 give margins of 0; a further node after the 0x8205 makes them 5, because the
    // closing tag counts only in last place.
    bool bare = nodes && nodes->tag == 0x0205;
    for (const cc_node *n = nodes ? nodes->next : nullptr; bare && n; n = n->next)
        bare = n->tag == 0x0204 || n->tag == 0x8204 || (n->tag == 0x8205 && !n->next);
    card_view_attrs a{};
    a.mask = 0x2 | 0x10;
    a.content = nodes;
    a.margin_x = a.margin_y = bare ? 0 : 5;
    return card_view_set(v->context, v->topic_card, &a);
}

int topic_event(ut_context *context, ui_event *event, void *data);

// Builds the window with its toolbar and card view but doesn't show it; open_topic does that once
// a page has been read.
bool make_topic_window(viewer *v)
{
    ui_window_attrs w{};
    ui_view_attrs mapped{};
    mapped.mask = UIVA_MASK2;
    mapped.mask2 = UIVA2_MAPPED;
    mapped.mapped = 1;
    w.mask = UIWA_KIND | UIWA_MODALITY | UIWA_SIZE | UIWA_RESIZABLE | UIWA_COLOUR_MAP | UIWA_CONTENT;
    w.content = ui_view_class_request{uidnvc(), &mapped, nullptr};
    w.kind = 7;
    w.modality = 1;
    w.width = 496;
    w.height = 392;
    w.colour_map = v->colour_map;
    w.resizable = 1;
    v->topic = uiwnc(v->context, &w);
    if (!v->topic)
        return false;
    uiwnzSetCallback(v->topic, topic_event, v);
    v->topic_content = uiwnzContentView(v->topic);
    ui_view_attrs c{};
    c.mask = UIVA_CALLBACK | UIVA_BACKGROUND;
    c.callback = topic_event;
    c.user_data = v;
    c.background = uiwsfc(v->context, 0xFFFF, 0xFFFF, 0xFFFF);
    uivws(v->context, v->topic_content, &c);
    static const uint16_t ids[5] = {CMD_TOPIC_BACK, 0, CMD_TOPIC_NEXT, 0, CMD_TOPIC_CLOSE};
    static const char *const icons[5] = {"<lumbrisk>uiccpv", "", "<lumbrisk>uiccnx", "", "<lumbrisk>uicccl"};
    static const uint32_t labels[5] = {111, 0, 112, 0, 113};
    static const bool enabled[5] = {true, false, true, false, true};
    v->topic_toolbar = toolbar(v, v->topic_content, ids, icons, labels, enabled, 5, &v->topic_toolbar_width,
                               &v->topic_toolbar_height);
    ui_view_attrs generic = window_view_attrs(topic_event, v, 3, 3, 490, 380, c.background);
    card_view_attrs a{};
    a.mask = 0x1 | 0x4 | 0x1000;
    a.mode = 1;
    a.text_size = 1;
    a.loader = image_loader;
    a.loader_data = v;
    v->topic_card = card_view_create(v->context, v->topic_content, &generic, &a);
    // destroy_topic copes with a window that lacks its toolbar or card view, since detach_views
    // skips null views.
    if (!v->topic_toolbar || !v->topic_card) {
        destroy_topic(v);
        return false;
    }
    // The final size can be set only now that the toolbar's height is known: a toolbar of 26 gives
    // 418. The window is centred, so on a screen 1024 wide it starts at (1024 - 496) / 2 = 264.
    ui_window_attrs size{};
    size.mask = UIWA_POSITION | UIWA_SIZE;
    size.width = 496;
    size.height = int16_t(v->topic_toolbar_height + 392);
    size.x = int16_t((screen_width(v->context) - size.width) / 2);
    size.y = int16_t((screen_height(v->context) - size.height) / 2);
    uiwns(v->context, v->topic, &size);
    lay_out_topic(v);
    uivwmt(v->context, v->topic_content);
    return true;
}

// Opens a page from a link and starts a new page history; stepping through a sequence of pages is
// left to topic_next and topic_back. An existing window is used again.
void open_topic(viewer *v, const std::string &name)
{
    if (!v->topic && !make_topic_window(v))
        return;
    const topic_entry *entry = nullptr;
    const int status = apply_page(v, name, &entry);
    if (status == CC_NOT_FOUND || status == CC_MALFORMED || status == CC_CONVERSION) {
        // A target that isn't in the directory, or is there as another kind, can't replace the
        // page on show, so the page and its history remain valid. Any other failure closes the
        // window below.
        if (!entry || entry->kind != CC_KIND_TOPIC_PAGE)
            return;  // the window keeps what it showed
    }
    if (status != 0) {
        destroy_topic(v);
        return;
    }
    enable(v, v->topic_toolbar, CMD_TOPIC_BACK, false);
    enable(v, v->topic_toolbar, CMD_TOPIC_NEXT, entry && entry->next_page);
    v->page = name;
    v->page_back.clear();
    uiwnsh(v->context, v->topic);
    uiwnra(v->context, v->topic);
}

// Follows the next_page name in the directory entry of the current page. The history and the
// buttons change only after the new page has been applied.
void topic_next(viewer *v)
{
    const topic_entry *current = find_topic(v->context, v->topics, v->page.c_str());
    if (!current || !current->next_page)
        return;
    const std::string next = current->next_page;
    const topic_entry *entry = nullptr;
    if (apply_page(v, next, &entry) != 0)
        return;
    enable(v, v->topic_toolbar, CMD_TOPIC_BACK, true);
    enable(v, v->topic_toolbar, CMD_TOPIC_NEXT, entry && entry->next_page);
    v->page_back.push_back(v->page);
    v->page = next;
}

void topic_back(viewer *v)
{
    if (v->page_back.empty())
        return;
    v->page = v->page_back.back();
    v->page_back.pop_back();
    apply_page(v, v->page, nullptr);
    // No look at the directory is needed: pages get into page_back only through topic_next, which
    // left each of them by its next_page, so a next page exists.
    enable(v, v->topic_toolbar, CMD_TOPIC_NEXT, true);
    enable(v, v->topic_toolbar, CMD_TOPIC_BACK, !v->page_back.empty());
}

// The target travels as a quark, a number standing for the text, because the event has a single
// word for it and is delivered after this call has returned.
void host_command(viewer *v, const char *target)
{
    ut_tkstring text{const_cast<char *>(target), -1, 0};
    ut_quark quark = nullptr;
    if (utqks2q(v->context, &text, &quark, 1, 1) == 0)
        post_to_host(v, v->card, UICC_EV_HOST_COMMAND, reinterpret_cast<uintptr_t>(quark));
}

// Ends the display of a record but leaves the windows alone. Post is false when the record is
// being let go of or its display failed, cases the host learns of from the call itself.
void end_display(viewer *v, bool post)
{
    // This has to come before v->card is cleared. The queued event raises the record's pending
    // count, so the record outlives a uiccd call made before delivery.
    if (v->card && post)
        post_to_host(v, v->card, UICC_EV_DISPLAY_ENDED, 0);
    v->card = nullptr;
    if (v->file)
        file_close(v->file);
    v->file = nullptr;
    free_directory(v->context, &v->topics);
    free_directory(v->context, &v->images);
    v->back.clear();
    v->current.clear();
}

// The geometry is saved first, so that the next main window opens where this one stood and
// write_preferences still finds it. When it can't be read, a window of 280 by 430 at the origin is
// assumed.
void close_main(viewer *v)
{
    if (v->main) {
        if (!window_geometry(v, v->main)) {
            v->x = v->y = 0;
            v->width = 280;
            v->height = 430;
        }
        uiwnzSetCallback(v->main, nullptr, nullptr);
        detach_views(v->context, {v->main_content, v->main_card, v->main_bar});
        uiwnd(v->context, v->main);
        v->main = nullptr;
        v->main_card = v->main_content = v->main_toolbar = v->main_bar = nullptr;
    }
    end_display(v, true);
}

// Gives an empty string when the event has no target, so callers never get null. The text still
// belongs to the event; go_to_card and open_topic receive it as a std::string copy, which stays
// valid when the view's content is replaced.
const char *target_of(const ui_event *event)
{
    const auto *s = reinterpret_cast<const ui_string *>(event->word[2]);
    return s && s->text ? s->text : "";
}

int main_event(ut_context *context, ui_event *event, void *data);

// Uses the position and size held in the viewer, which come from the start, the preferences or the
// last closed window. The window is shown later, by display, after a card has been set.
bool make_main_window(viewer *v)
{
    ui_window_attrs w{};
    // A drawn view of the class, with a window of its own, so that its frame is exposed.
    ui_view_attrs mapped{};
    mapped.mask = UIVA_MASK2;
    mapped.mask2 = UIVA2_MAPPED;
    mapped.mapped = 1;
    w.mask = UIWA_KIND | UIWA_MODALITY | UIWA_POSITION | UIWA_SIZE | UIWA_RESIZABLE | UIWA_COLOUR_MAP | UIWA_CONTENT;
    w.content = ui_view_class_request{uidnvc(), &mapped, nullptr};
    w.kind = 7;
    w.modality = 1;
    w.x = v->x;
    w.y = v->y;
    w.width = v->width;
    w.height = v->height;
    w.colour_map = v->colour_map;
    w.resizable = 1;
    v->main = uiwnc(v->context, &w);
    if (!v->main)
        return false;
    uiwnzSetCallback(v->main, main_event, v);
    v->main_content = uiwnzContentView(v->main);
    const int32_t white = uiwsfc(v->context, 0xFFFF, 0xFFFF, 0xFFFF);
    ui_view_attrs c{};
    c.mask = UIVA_CALLBACK | UIVA_BACKGROUND;
    c.callback = main_event;
    c.user_data = v;
    c.background = white;
    uivws(v->context, v->main_content, &c);
    static const uint16_t ids[7] = {CMD_MAIN_MENU, 0, CMD_BACK, 0, CMD_OPTIONS, 0, CMD_CLOSE};
    static const char *const icons[7] = {"<lumbrisk>uiccst", "", "<lumbrisk>uiccpv", "", "<lumbrisk>uiccop", "",
                                         "<lumbrisk>uicccl"};
    static const uint32_t labels[7] = {107, 0, 108, 0, 109, 0, 110};
    static const bool enabled[7] = {false, false, false, false, true, false, true};
    v->main_toolbar = toolbar(v, v->main_content, ids, icons, labels, enabled, 7, &v->toolbar_width,
                              &v->toolbar_height);
    ui_view_attrs generic = window_view_attrs(main_event, v, 3, 3, 200, 300, white);
    ui_colour yellow{};
    yellow.mask = 0x2;
    yellow.red = yellow.green = 0xFFFF;
    int32_t yellow_index = 0;
    // The foreground and pattern are set only if yellow could be allocated, since the index means
    // nothing otherwise. Failure costs the colour but not the window.
    if (uicoad(v->context, v->colour_map, &yellow, &yellow_index) == 0) {
        generic.mask |= UIVA_FOREGROUND | UIVA_PATTERN;
        generic.foreground = yellow_index;
        generic.pattern = ui_string{const_cast<char *>("gray6.6"), -1, 0};
    }
    card_view_attrs a{};
    a.mask = 0x1 | 0x4 | 0x8 | 0x1000;
    a.mode = 0;
    a.text_size = v->text_size;
    a.offscreen = 1;
    a.loader = image_loader;
    a.loader_data = v;
    v->main_card = card_view_create(v->context, v->main_content, &generic, &a);
    // The bar's scroll events come to the window's handler, which hands them to the card view.
    ui_view_attrs bar_generic{};
    bar_generic.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    bar_generic.callback = main_event;
    bar_generic.user_data = v;
    bar_generic.width = 16;
    bar_generic.height = 100;
    ui_scrollbar_attrs bar{};
    v->main_bar = v->main_card ? uisbc(v->context, v->main_content, &bar_generic, &bar) : nullptr;
    card_view_attach_bar(v->context, v->main_card, v->main_bar);
    // All three parts are required. The handlers are removed before the window is destroyed, so
    // that main_event isn't entered for a display that never came about.
    if (!v->main_toolbar || !v->main_card || !v->main_bar) {
        uiwnzSetCallback(v->main, nullptr, nullptr);
        detach_views(v->context, {v->main_content, v->main_card, v->main_bar});
        uiwnd(v->context, v->main);
        v->main = nullptr;
        return false;
    }
    int16_t bh;
    // The bar's real width is read back here because lay_out_main subtracts it from the card's
    // width.
    content_size(v->context, v->main_bar, &v->bar_width, &bh);
    lay_out_main(v);
    uivwmt(v->context, v->main_content);
    return true;
}

// The topic window and the popup go before close_main, which ends the display and so closes the
// file and frees the directories that their content is loaded from.
void close_everything(viewer *v)
{
    destroy_topic(v);
    destroy_popup(v);
    close_main(v);
    destroy_options(v);
}

// One handler serves the window, its content view, the card view and the scroll bar. Word 1 holds
// a window for the window events and a view for the others, so it is compared in the form that
// fits the event.
int main_event(ut_context *context, ui_event *event, void *data)
{
    auto *v = static_cast<viewer *>(data);
    const uint32_t code = uint32_t(event->word[0]);
    const auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (code) {
    case UIEV_WIN_DESTROY:
    case UIEV_WIN_CLOSED:
        if (reinterpret_cast<ui_window *>(event->word[1]) == v->main)
            close_everything(v);
        return 0;
    case UIEV_WIN_TOOLBAR_COMMAND:
        switch (uint16_t(event->word[2])) {
        case CMD_OPTIONS: run_options(v); break;
        case CMD_MAIN_MENU:
            if (v->card)
                go_to_card(v, v->card->header.start_card);
            break;
        case CMD_BACK: go_back(v); break;
        case CMD_CLOSE: close_everything(v); break;
        default: break;
        }
        return 0;
    case UIEV_RESIZE:
        if (view == v->main_content)
            lay_out_main(v);
        return 0;
    case UIEV_EXPOSE:
        if (view == v->main_content) {
            int16_t w, h;
            content_size(context, v->main_content, &w, &h);
            draw_frame(context, v->main_content, w, h, v->toolbar_height);
        }
        return 0;
    case UIEV_SCROLL:
        if (view == v->main_bar && v->main_card) {
            // A copy is altered, not the event itself: it keeps all scroll details and names the
            // card view as its target, so that the view handles it as its own.
            ui_event told = *event;
            told.word[1] = reinterpret_cast<uintptr_t>(v->main_card);
            uiedvw(context, v->main_card, &told);
        }
        return 0;
    case UIEV_BUTTON_DOWN:
        hide_popup(v);
        return 0;
    case EV_GO_TO_CARD: go_to_card(v, target_of(event)); return 0;
    case EV_TOPIC_PAGE: open_topic(v, target_of(event)); return 0;
    case EV_PLAY_MOVIE: play_movie(v, target_of(event)); return 0;
    case EV_HOST_COMMAND: host_command(v, target_of(event)); return 0;
    case EV_LAUNCH: run_command_line(&v->children, target_of(event)); return 0;
    case EV_LINK: return popup_event(v, const_cast<ui_view *>(view), event);
    default: return 0;
    }
}

int topic_event(ut_context *context, ui_event *event, void *data)
{
    auto *v = static_cast<viewer *>(data);
    const uint32_t code = uint32_t(event->word[0]);
    const auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (code) {
    case UIEV_WIN_DESTROY:
        if (reinterpret_cast<ui_window *>(event->word[1]) == v->topic) {
            // The window is already going, so only the pointers are cleared. The next open_topic
            // then builds a new window and resets the page and history.
            v->topic = nullptr;
            v->topic_card = v->topic_content = v->topic_toolbar = nullptr;
        }
        return 0;
    case UIEV_WIN_CLOSED:
        destroy_topic(v);
        hide_popup(v);
        return 0;
    case UIEV_WIN_TOOLBAR_COMMAND:
        switch (uint16_t(event->word[2])) {
        case CMD_TOPIC_BACK: topic_back(v); break;
        case CMD_TOPIC_NEXT: topic_next(v); break;
        case CMD_TOPIC_CLOSE:
            destroy_topic(v);
            hide_popup(v);
            break;
        default: break;
        }
        return 0;
    case UIEV_RESIZE:
        if (view == v->topic_content)
            lay_out_topic(v);
        return 0;
    case UIEV_EXPOSE:
        if (view == v->topic_content) {
            int16_t w, h;
            content_size(context, v->topic_content, &w, &h);
            draw_frame(context, v->topic_content, w, h, v->topic_toolbar_height);
        }
        return 0;
    case UIEV_BUTTON_DOWN:
        hide_popup(v);
        return 0;
    case EV_LINK:
    case EV_HOT_REGION:
    case EV_HOVER_END: return popup_event(v, const_cast<ui_view *>(view), event);
    default: return 0;
    }
}

// Displaying the record that is already shown keeps its file, current card and history, and mainly
// brings the window to the front. Another record replaces it in the same main window. In both
// cases the topic window and the popup are closed.
int display(viewer *v, uicc_card *card)
{
    // The former record's host is told that its display has ended, and its file and directories
    // are released before the new ones take their place.
    if (v->card && v->card != card)
        end_display(v, true);
    if (!v->card) {
        v->file = file_open(card->file_text, "rb");
        if (!v->file)
            return 1;
        read_topic_directory(v->context, v->file, card->header.topic_offset, &v->topics);
        read_image_directory(v->context, v->file, card->header.image_offset, &v->images);
        v->card = card;
        // An empty current card is the sign, tested further down, that the start card has yet to
        // be loaded.
        v->current.clear();
    }
    if (!v->main && !make_main_window(v)) {
        end_display(v, false);
        return 1;
    }
    destroy_topic(v);
    hide_popup(v);
    // True only for a newly opened record. Its start card is set without go_to_card, so the
    // history stays empty and both buttons are disabled.
    if (v->current.empty()) {
        if (card->header.start_card.empty() ||
            set_card_content(v, v->main_card, card->header.start_card, CC_KIND_CARD) != 0) {
            end_display(v, false);
            return 1;
        }
        v->current = card->header.start_card;
        set_buttons(v);
    }
    ui_window_attrs t{};
    t.mask = UIWA_TITLE;
    t.title = card->title;
    uiwns(v->context, v->main, &t);
    if (int status = uiwnsh(v->context, v->main))
        return status;
    return uiwnra(v->context, v->main);
}

// Undoes a start from the given stage backwards; each stage names how far uiccvst had come. Stage
// 2, for example, releases the strings but neither quarks nor search. A full stop uses stage 5.
// The viewer is deleted here and must not be used afterwards.
void undo_start(viewer *v, int stage)
{
    ut_context *context = v->context;
    if (stage >= 5)
        stop_media(v);
    if (stage >= 4 && v->search_ready)
        slfinddispose(&v->search);
    if (stage >= 3 && v->quarks)
        utqksh(context);
    if (stage >= 2 && v->strings)
        utstcnd(context, v->strings);
    // A non-null env has been initialised: uiccvst frees and clears it itself when its setup
    // fails, so that ls_env_end never sees an unprepared one.
    if (v->env) {
        ls_env_end(v->env);
        std::free(v->env);
    }
    std::free(v->names);
    // The flag is read before the delete, and the memory service is stopped last because the steps
    // above may still need it.
    const bool memory = v->memory;
    delete v;
    if (memory)
        sutmmsh(context);
}

} // namespace

} // namespace lumbrisk

using namespace lumbrisk;

extern "C" {

int WEP(int) { return 1; }

int uiccvst(ut_context *context, const uicc_viewer_attrs *attrs)
{
    if (!context)
        return 1;
    // A second start in the same context only counts a further user. Its attributes are ignored,
    // and uiccvsh must be called once more.
    if (viewer *v = viewer_of(context)) {
        ++v->uses;
        return 0;
    }
    if (sutmmst(context) != 0)
        return 1;
    auto *v = new (std::nothrow) viewer;
    if (!v) {
        sutmmsh(context);
        return 12;
    }
    v->memory = true;
    v->context = context;
    const int16_t sw = screen_width(context), sh = screen_height(context);
    if (sw <= 0 || sh <= 0) {
        undo_start(v, 0);
        return 1;
    }
    // The window is put near the lower right corner. On a screen of 1024 by 768, a size of 280 by
    // 430 gives x = 719 and y = 293. Stored preferences replace these values later.
    v->x = int16_t(sw - 25 - v->width);
    v->y = int16_t(sh - 45 - v->height);
    v->names = static_cast<char *>(std::calloc(129, 1));
    if (!v->names) {
        undo_start(v, 0);
        return 12;
    }
    ut_string_context_desc d{};
    v->strings = utstcnc(context, &d);
    if (!v->strings) {
        undo_start(v, 1);
        return 1;
    }
    if (utqkst(context, nullptr) != 0) {
        undo_start(v, 2);
        return 1;
    }
    v->quarks = true;
    if (slfindinit(&v->search_result, &v->search) != 1) {
        undo_start(v, 3);
        return 1;
    }
    v->search_ready = true;
    if (mmoist(context, nullptr) != 0) {
        undo_start(v, 4);
        return 1;
    }
    start_media(v);
    char setting[128] = {};
    v->env = static_cast<ls_env *>(std::malloc(ls_env_size()));
    if (!v->env || ls_default_setting(setting, sizeof setting) != 0 || ls_env_init(v->env, setting) != 0) {
        std::free(v->env);
        v->env = nullptr;
        undo_start(v, 5);
        return 1;
    }
    v->charset_handle = ls_env_default_handle(v->env);
    v->charset = ls_charset_id(v->charset_handle);
    if (!v->charset_handle || v->charset < 0) {
        undo_start(v, 5);
        return 1;
    }
    if (!ls_is_single_byte(v->charset_handle, v->env))
        v->flags |= VF_MULTIBYTE;
    // Null attributes count as an empty mask: the viewer then picks its own colour map and has no
    // owner set.
    const uint32_t mask = attrs ? attrs->mask : 0;
    if (mask & 0x2) {
        undo_start(v, 5);
        return 14;
    }
    // A colour map from the host is used as it is. own_colour_map is set only in make_colour_map,
    // so uiccvsh doesn't dispose of the host's.
    if (mask & 0x1)
        v->colour_map = attrs->colour_map;
    else
        make_colour_map(v);
    if (mask & 0x4)
        v->owner = attrs->owner;
    // No step from here on can fail. undo_start neither removes the icons nor disposes of a colour
    // map, so a new step that may fail belongs before these or has to undo them itself.
    register_icons(context);
    read_preferences(v);
    // The slot is filled last, so viewer_of never finds a viewer that is only partly started.
    context->slot[UT_SLOT_CUE_CARDS] = v;
    return 0;
}

int uiccvsh(ut_context *context)
{
    viewer *v = viewer_of(context);
    if (!v)
        return 9;
    // With two or more users this only gives up one use. The viewer is really stopped by the call
    // that finds fewer than 2.
    if (v->uses >= 2) {
        --v->uses;
        return 0;
    }
    // Written before the windows close, while the main window can still be asked for its geometry.
    write_preferences(v);
    // This may queue a last event for the displayed record. relay works from the record alone, so
    // the event can still be delivered after the viewer is gone.
    close_everything(v);
    reap_children(&v->children);
    // The palette goes only after the windows that were created with it.
    if (v->own_colour_map)
        uicpd(context, v->colour_map);
    context->slot[UT_SLOT_CUE_CARDS] = nullptr;
    undo_start(v, 5);
    unregister_icons();
    return 0;
}

// Nothing can be changed after the start: known attributes are refused with 4, and an empty or
// other request gets 6.
int uiccvs(ut_context *, const uicc_viewer_attrs *attrs)
{
    return attrs && (attrs->mask & 0x7) ? 4 : 6;
}

// The colour map and owner are filled in even when bit 0x2 is also asked for; that bit then makes
// the result 14.
int uiccvg(ut_context *context, uicc_viewer_attrs *attrs)
{
    viewer *v = viewer_of(context);
    if (!v)
        return 9;
    if (!attrs)
        return 0;
    if (attrs->mask & 0x1)
        attrs->colour_map = v->colour_map;
    if (attrs->mask & 0x4)
        attrs->owner = v->owner;
    return (attrs->mask & 0x2) ? 14 : 0;
}

int uiccvf(ut_context *, uicc_viewer_attrs *) { return 0; }
int uiccvprg(ut_context *) { return 0; }

// Needs a started viewer and a file name (bit 0x1). Every later step is tied to ok, so one failure
// skips the rest and the single exit below frees what was made.
uicc_card *uiccc(ut_context *context, const uicc_card_attrs *attrs)
{
    viewer *v = viewer_of(context);
    if (!v || !attrs || !(attrs->mask & 0x1))
        return nullptr;
    auto *card = static_cast<uicc_card *>(std::calloc(1, sizeof(uicc_card)));
    if (!card)
        return nullptr;
    // The memory comes from calloc, so the members with constructors, such as those in the header,
    // have to be constructed in place. free_card relies on this pairing.
    new (card) uicc_card{};
    card->relay = relay;
    card->relay_data = card;
    card->file_text = copy_text(attrs->file_name.text, attrs->file_name.text ? attrs->file_name.length : 0);
    card->file_length = card->file_text ? intptr_t(std::strlen(card->file_text)) : 0;
    card->file_charset = attrs->file_name.charset;
    bool ok = card->file_text != nullptr;
    if (ok && (attrs->mask & 0x2)) {
        card->product = copy_text(attrs->product);
        card->version = copy_text(attrs->version);
        ok = card->product && card->version;
    } else if (ok) {
        // Without a product given, the application's own name is taken and the version is left
        // empty. The name is copied before uiapf releases the attributes it came in.
        ui_application_attrs app{};
        app.mask = 0x4;
        ok = uiapg(context, &app) == 0;
        if (ok) {
            card->product = copy_text(app.name.text, app.name.text ? app.name.length : 0);
            card->version = copy_text("");
            uiapf(context, &app);
            ok = card->product && card->version;
        }
    }
    if (ok && (attrs->mask & 0x4)) {
        card->callback = attrs->callback;
        card->callback_data = attrs->callback_data;
    }
    if (ok && (attrs->mask & 0x8))
        ok = copy_string(&card->title, attrs->title);
    if (ok) {
        read_header(card->file_text, &card->header);
        card->charset_handle = ls_handle_of_charset(card->header.charset, v->env);
        // A record whose character set the language environment doesn't know is refused here,
        // since its text couldn't be converted later.
        ok = card->charset_handle != nullptr;
        card->multibyte = ok && !ls_is_single_byte(card->charset_handle, v->env);
    }
    if (!ok) {
        free_card(card);
        return nullptr;
    }
    return card;
}

int uiccd(ut_context *context, uicc_card *card)
{
    viewer *v = viewer_of(context);
    if (!v)
        return 9;
    if (!card)
        return 0;
    // The display of a record that goes ends without an event: nothing may reach a host
    // through a record it has let go of.
    if (v->card == card)
        end_display(v, false);
    // Queued events still carry the record's address, so it is only marked. post_to_host then
    // queues nothing more for it, and the last relay frees it.
    if (card->pending > 0) {
        card->destroyed = 1;
        return 0;
    }
    free_card(card);
    return 0;
}

// The groups are applied in turn, so a failure on the title leaves a product or callback change
// from the same call in force. The file name can't be changed; bit 0x1 is not looked at.
int uiccs(ut_context *context, uicc_card *card, const uicc_card_attrs *attrs)
{
    viewer *v = viewer_of(context);
    if (!v)
        return 9;
    if (!card || !attrs)
        return 1;
    if (attrs->mask & 0x2) {
        // Both copies are made before either old text is freed, so running out of memory leaves
        // the record with its matching pair.
        char *product = copy_text(attrs->product), *version = copy_text(attrs->version);
        if (!product || !version) {
            std::free(product);
            std::free(version);
            return 12;
        }
        std::free(card->product);
        std::free(card->version);
        card->product = product;
        card->version = version;
    }
    if (attrs->mask & 0x4) {
        card->callback = attrs->callback;
        card->callback_data = attrs->callback_data;
    }
    if (attrs->mask & 0x8) {
        if (!copy_string(&card->title, attrs->title))
            return 12;
        // The window shows the title of the displayed record, so a change has to be passed on at
        // once; for other records display does it later.
        if (v->card == card && v->main) {
            ui_window_attrs t{};
            t.mask = UIWA_TITLE;
            t.title = card->title;
            uiwns(context, v->main, &t);
        }
    }
    return 0;
}

// The texts handed out are copies that belong to the caller, who releases them with uiccf and the
// same mask. The callback and its data are given as they stand.
int uiccg(ut_context *context, uicc_card *card, uicc_card_attrs *attrs)
{
    if (!viewer_of(context))
        return 9;
    if (!card || !attrs)
        return 1;
    const uint32_t m = attrs->mask;
    if (m & 0x1) {
        attrs->file_name = ui_string{copy_text(card->file_text), int32_t(card->file_length), int32_t(card->file_charset)};
        if (!attrs->file_name.text)
            return 12;
    }
    if (m & 0x2) {
        attrs->product = copy_text(card->product);
        attrs->version = copy_text(card->version);
        if (!attrs->product || !attrs->version)
            return 12;
    }
    if (m & 0x4) {
        attrs->callback = card->callback;
        attrs->callback_data = card->callback_data;
    }
    if (m & 0x8) {
        attrs->title = ui_string{copy_text(card->title.text, card->title.text ? card->title.length : 0),
                                 card->title.length, card->title.charset};
        if (!attrs->title.text)
            return 12;
    }
    return 0;
}

// Frees only the texts named in the mask, which must be ones that uiccg filled in. The pointers
// are cleared, so a second call with the same attributes does no harm.
int uiccf(ut_context *context, uicc_card_attrs *attrs)
{
    if (!viewer_of(context))
        return 9;
    if (!attrs)
        return 0;
    if (attrs->mask & 0x1) {
        std::free(attrs->file_name.text);
        attrs->file_name.text = nullptr;
    }
    if (attrs->mask & 0x2) {
        std::free(attrs->product);
        std::free(attrs->version);
        attrs->product = attrs->version = nullptr;
    }
    if (attrs->mask & 0x8) {
        std::free(attrs->title.text);
        attrs->title.text = nullptr;
    }
    return 0;
}

int uiccvdi(ut_context *context, uicc_card *card)
{
    viewer *v = viewer_of(context);
    if (!v)
        return 9;
    if (!card)
        return 1;
    return display(v, card);
}

} // extern "C"
