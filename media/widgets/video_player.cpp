// The video player: an AVI video object of the video library played by the media control
// device in a toolkit window, the picture above a row of a Play/Stop button, a position
// scroll bar and a Mute/Sound button. The device's notify and signal messages reach a hidden
// window of the class "smmvpClass". The file is opened by a call that takes its path as an
// argument; every later command text carries only the alias and numbers, so no file name can
// change what a command does.
#include "widgets_internal.h"

#include "avi.h"
#include "kolvane_controls.h"
#include "mm_stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

// Lives in memory from allocate, built with placement new and taken down by an explicit destructor
// call followed by release, because path is a real C++ string. It owns the stream descriptor and
// the notify window. The device alias is open while device_open is set.
struct mmvp_player {
    char tag[5];
    ut_context *ctx;
    mmvp_creation creation;
    mmvp_video_record video;
    mmrp_descriptor stream;
    std::string path;
    // Doubles as the device's name: every command text addresses the video by this number.
    uint32_t alias;
    char command[513];
    char reply[1025];
    char last_reply;
    // 1 is playing and 2 stopped. 3 is the state after opening, and after a scroll that began at
    // or beyond either end; 4 follows a scroll that began strictly between them.
    uint8_t play_state;
    // 6 is muted, 7 is sound on.
    uint8_t audio_state;
    int16_t source[4];
    int16_t picture_width, picture_height;
    int16_t window_width, window_height;
    // Fixed once the file is open. The frames first and last are both playable ends, and step is a
    // tenth of the length, used for paging.
    int32_t length, last, first, step;
    // The toolkit's scroll bars count in 16 bits, so a video longer than that shows its frames
    // on the bar in groups: bar value v stands for frame bar_base + v * bar_frames.
    int32_t bar_base, bar_frames, bar_maximum;
    ui_window *window;
    win_window *notify;
    ui_view *picture, *play, *mute, *bar;
    bool shows_play;    // the Play/Stop button reads "Play"
    bool shows_mute;    // the Mute/Sound button reads "Mute"
    // Guards the stop and close commands: whoever closes the device clears it, so mmvpd and the
    // destroy event do not both close it.
    bool device_open;
};

namespace {

using namespace mmmw;

constexpr const char *kNotifyClass = "smmvpClass";
// Height of the control row below the picture: a gap of 3, controls 25 high and 3 left underneath.
constexpr int kRow = 31;

// One entry per open player, except that the head may stand without a player. The head's
// next_alias is the one in use, so it has to be carried along whenever the head changes.
struct Node {
    int32_t count;
    uint32_t next_alias;
    mmvp_player *player;
    Node *next;
};

// The list's head in the media slot record; a dummy when the record is gone already (a player
// whose destroy event comes after the media libraries were shut down).
Node *&list_head(ut_context *ctx)
{
    static Node *none = nullptr;
    void **word = media_word(ctx, kPlayerWord);
    // Cleared on every call, so nothing stored through the dummy is seen by a later caller. The
    // result is a reference: assigning to it changes the slot record itself.
    none = nullptr;
    return word ? *reinterpret_cast<Node **>(word) : none;
}

// Reduces device errors to the library's codes. An error without a case of its own, such as
// AVMCI_ALIAS_USED, comes out as 1.
int32_t mapped(int error)
{
    switch (error) {
    case 0: return 0;
    case AVMCI_NO_MEMORY: return 12;
    case AVMCI_UNKNOWN: return 14;
    case AVMCI_NO_FILE: return 4117;
    case AVMCI_INVALID_FILE: return 100;
    default: return 1;
    }
}

void report(mmvp_player *p, int32_t code)
{
    // Code 0 is dropped here, so callers can pass each outcome through without testing it first.
    // During mmvpc the callback may get a player that is freed right afterwards and must not keep
    // that pointer.
    if (!code || !(p->creation.common.mask & MMMW_CALLBACK) || !p->creation.common.callback)
        return;
    mmmw_event event{MMMW_EV_FAILED, p, code, nullptr};
    p->creation.common.callback(p->ctx, &event, p->creation.common.user_data);
}

// Formats a command into the command buffer and sends it; status queries go without the
// notification window. The buffer is cleared afterwards. The device's error, 0 on success.
int send(mmvp_player *p, bool query, const char *format, ...)
{
    va_list args;
    // The arguments are not checked against the format, so numbers for %ld must be passed as long,
    // which explains the casts at the calls.
    va_start(args, format);
    std::vsnprintf(p->command, sizeof p->command - 1, format, args);
    va_end(args);
    // Emptied first so that a reply from an earlier command cannot be taken for this one's.
    p->reply[0] = '\0';
    const int error = avmcisend(p->command, p->reply, sizeof p->reply, query ? nullptr : p->notify);
    p->last_reply = p->reply[0];
    std::memset(p->command, 0, sizeof p->command);
    return error;
}

// Sends a command and reports a failure to the callback; the device's error.
int command(mmvp_player *p, const char *format, long a, long b = 0)
{
    // Both numbers are passed every time; a format with a single %ld simply ignores the second.
    const int error = send(p, false, format, a, b);
    report(p, mapped(error));
    return error;
}

// Expects a format with one %ld for the alias. A reply that does not start with a number is an
// error too, and on any failure the caller's value is left as it was.
int query_long(mmvp_player *p, const char *format, long *value)
{
    const int error = send(p, true, format, long(p->alias));
    if (error == 0 && std::sscanf(p->reply, "%ld", value) != 1)
        return AVMCI_BAD_ARGUMENT;
    return error;
}

int32_t position(mmvp_player *p)
{
    // Stays 0 when the query fails, so a caller sees frame 0 after the error has been reported.
    long v = 0;
    const int error = query_long(p, "status %ld position", &v);
    report(p, mapped(error));
    return int32_t(v);
}

void set_label(mmvp_player *p, ui_view *button, const char *text)
{
    ui_pushb_attrs a{};
    a.mask = UIPBA_LABEL;
    a.label = ut_tkstring{const_cast<char *>(text), -1, 0};
    if (uipbs(p->ctx, button, &a) != 0)
        report(p, mapped(277));
}

// Compares the states with what the buttons read now and relabels only on a difference. Play state
// 3 has no branch, so it leaves the Play/Stop button as it is.
void refresh_labels(mmvp_player *p)
{
    if (p->play_state == 1 && p->shows_play) {
        set_label(p, p->play, "Stop");
        p->shows_play = false;
    } else if ((p->play_state == 2 || p->play_state == 4) && !p->shows_play) {
        set_label(p, p->play, "Play");
        p->shows_play = true;
    }
    if (p->audio_state == 6 && p->shows_mute) {
        set_label(p, p->mute, "Sound");
        p->shows_mute = false;
    } else if (p->audio_state == 7 && !p->shows_mute) {
        set_label(p, p->mute, "Mute");
        p->shows_mute = true;
    }
}

// The picture drawn again by the device: while the toolkit paints the view (an expose), into
// the paint's own context, which the paint puts on the screen; otherwise into one of the
// view's window.
void update_picture(mmvp_player *p, bool exposed = false)
{
    auto *system = static_cast<win_window *>(ui0mgvh(p->ctx, p->picture));
    // Null outside an expose, and possibly during one; the next line then falls back to the
    // window.
    win_dc *painting = exposed ? ssuiapdc_DC(p->ctx) : nullptr;
    win_dc *dc = painting ? painting : system ? win_get_dc(system) : nullptr;
    if (!dc)
        return;
    // The command text can carry only numbers, so the context is exchanged for one that stands for
    // it during the update and is given up straight after.
    const unsigned handle = avmcihandle(dc, 0);
    report(p, mapped(send(p, false, "update %ld hdc %u", long(p->alias), handle)));
    avmcihandle(dc, 1);
    // A context obtained here is released here; the paint's own context stays with the toolkit.
    if (!painting)
        win_release_dc(system, dc);
}

// For a content width of 320 and direction 1, Play stands at 0, the bar runs from 48 to 272 and
// Mute stands at 275, which leaves 3 between neighbours. Any other direction swaps the two buttons
// while the bar stays put.
bool place_row(mmvp_player *p, int16_t content_width)
{
    const int direction = mmmw_direction(p->ctx);
    const int16_t y = int16_t(p->picture_height + 3);
    const int16_t play_x = direction == 1 ? 0 : int16_t(content_width - 45);
    const int16_t mute_x = direction == 1 ? int16_t(content_width - 45) : 0;
    ui_view_attrs a{};
    a.mask = UIVA_POSITION;
    a.y = y;
    a.x = play_x;
    bool ok = uivws(p->ctx, p->play, &a) == 0;
    a.x = mute_x;
    // The call stands before "&& ok" so that the remaining views are still moved after an earlier
    // one failed.
    ok = uivws(p->ctx, p->mute, &a) == 0 && ok;
    // Only the bar changes its width; the buttons keep the size make_views gave them.
    a.mask = UIVA_POSITION | UIVA_SIZE;
    a.x = 48;
    a.width = int16_t(content_width - 96);
    a.height = 25;
    ok = uivws(p->ctx, p->bar, &a) == 0 && ok;
    return ok;
}

// Takes the player off the open players' list, and the list away with its last player, so that
// the media slot record is left empty for the libraries' shut-down. False when it was not listed.
bool unlist(ut_context *ctx, mmvp_player *p)
{
    Node *head = list_head(ctx);
    Node *found = nullptr, *before = nullptr;
    for (Node *n = head; n; before = n, n = n->next)
        if (n->player == p) {
            found = n;
            break;
        }
    if (!found)
        return false;
    // The head is emptied and not freed, because it carries the alias counter for the players
    // still open. Other entries can go at once.
    if (found == head)
        found->player = nullptr;
    else {
        before->next = found->next;
        release(ctx, found);
    }
    bool any = false;
    for (Node *n = list_head(ctx); n; n = n->next)
        any = any || n->player;
    // Freeing the last entries also ends the alias count; the next player starts a new list.
    if (!any) {
        for (Node *n = list_head(ctx); n;) {
            // Read before the release, since the entry is gone afterwards.
            Node *next = n->next;
            release(ctx, n);
            n = next;
        }
        list_head(ctx) = nullptr;
    }
    return true;
}

// The player itself goes with its window; mmvpd has taken it off the list already, or the list
// went with the media slot record.
void free_player(ut_context *ctx, mmvp_player *p)
{
    // Finding the player already unlisted is normal here, so the result is ignored.
    unlist(ctx, p);
    if (p->notify) {
        // Removed before the window is destroyed, so that messages sent during the destruction
        // find no player in smmvpErrorProc and go to the default procedure.
        win_set_prop(p->notify, "smmvpPlayer", nullptr);
        win_destroy(p->notify);
    }
    mmrpf(ctx, &p->stream);
    p->~mmvp_player();
    release(ctx, p);
    // Uses ctx because p has just been released. mmvpc registers the class again for each new
    // player, so dropping it with an empty list costs nothing.
    if (!list_head(ctx))
        win_unregister_class(kNotifyClass);
}

void play_pressed(mmvp_player *p)
{
    // The button toggles on the recorded state, which smmvpErrorProc also changes when the last
    // frame is signalled.
    if (p->play_state == 1) {
        command(p, "stop %ld", long(p->alias));
        p->play_state = 2;
        refresh_labels(p);
        return;
    }
    const int32_t at = position(p);
    // At the last frame there is nothing left to play, so playing starts over from the first.
    if (at == p->last)
        command(p, "seek %ld to %ld notify", long(p->alias), long(p->first));
    // Asks for a signal at every frame, carrying its position. These signals move the thumb and
    // reveal the end of the video, so they must be set up before play.
    command(p, "signal %ld at %ld every 1 return position", long(p->alias), long(p->first));
    command(p, "play %ld to %ld", long(p->alias), long(p->last));
    p->play_state = 1;
    refresh_labels(p);
}

void mute_pressed(mmvp_player *p)
{
    if (p->audio_state == 6) {
        command(p, "setaudio %ld on", long(p->alias));
        p->audio_state = 7;
    } else {
        command(p, "setaudio %ld off", long(p->alias));
        p->audio_state = 6;
    }
    refresh_labels(p);
}

// Where the bar stands for a frame, and which frame a bar value stands for (the bar's last
// value is the last frame, so a long video's end is reached from the bar).
int16_t bar_value(const mmvp_player *p, int32_t frame)
{
    // With frames 0 to 99999, bar_frames is 4 and bar_maximum 25000: frame 50001 gives 12500, and
    // bar_frame turns that back into 50000. Frames outside the video are clamped, and the last
    // frame gives the maximum.
    const int32_t v = (std::clamp(frame, p->first, p->last) - p->bar_base) / p->bar_frames;
    return int16_t(frame >= p->last ? p->bar_maximum : std::min(v, p->bar_maximum));
}
int32_t bar_frame(const mmvp_player *p, int32_t v)
{
    // The top value is answered separately because multiplying can overshoot: 25000 * 4 is 100000,
    // past the last frame 99999.
    if (v >= p->bar_maximum)
        return p->last;
    return std::max(p->first, p->bar_base + v * p->bar_frames);
}

void move_thumb(mmvp_player *p, int32_t frame)
{
    ui_scrollbar_attrs s{};
    s.mask = UISBA_THUMBVALUE;
    s.thumbvalue = bar_value(p, frame);
    if (p->bar)
        uisbs(p->ctx, p->bar, &s);
}

void scrolled(mmvp_player *p, int action, int32_t bar)
{
    // Dragging does not seek; the release at the end of the drag does.
    if (action == UISB_TRACKING)
        return;
    // Taken before the command moves the video; the step limits and the new play state below both
    // use this earlier frame.
    const int32_t at = position(p);
    const long a = long(p->alias);
    // The bar's value in frames; a grouped bar's line steps still move one frame.
    int32_t v = bar_frame(p, bar);
    if (p->bar_frames > 1 && action == UISB_LINE_FORWARD)
        v = at + 1;
    if (p->bar_frames > 1 && action == UISB_LINE_BACK)
        v = at;
    switch (action) {
    // The step is cut at the end: at frame 95 of 0 to 99 with a step of 9, it moves 4.
    case UISB_PAGE_FORWARD: command(p, "step %ld by %ld notify", a, long(std::min(p->last - at, p->step))); break;
    case UISB_PAGE_BACK: command(p, "step %ld by -%ld notify", a, long(std::min(at - p->first, p->step))); break;
    case UISB_LINE_FORWARD:
        if (v <= p->last && v != at)
            command(p, "step %ld by 1 notify", a);
        break;
    case UISB_LINE_BACK:
        // One frame back from v, but not before the first.
        if (v >= p->first)
            command(p, "seek %ld to %ld notify", a, long(v - 1 < p->first ? p->first : v - 1));
        break;
    case UISB_TO_MINIMUM:
        command(p, "seek %ld to %ld notify", a, long(p->first));
        command(p, "realize %ld background", a);
        break;
    case UISB_TO_MAXIMUM: command(p, "seek %ld to %ld notify", a, long(p->last)); break;
    case UISB_RELEASED: command(p, "seek %ld to %ld notify", a, long(v)); break;
    default: break;
    }
    // A line step moved the bar by a whole group while the video moved one frame, so the thumb is
    // set again from the real position.
    if (p->bar_frames > 1)
        move_thumb(p, position(p));
    mmtubc_busycursor(p->ctx);
    update_picture(p);
    // A scroll that began strictly inside the video gives 4, which makes refresh_labels show
    // "Play"; one that began at an end gives 3.
    p->play_state = p->first < at && at < p->last ? 4 : 3;
    refresh_labels(p);
    mmtudc_defaultcursor(p->ctx);
}

void resized(mmvp_player *p)
{
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    // Measures the content view, since picture and controls have to fit inside it without the
    // window's frame.
    if (uivwg(p->ctx, uiwnzContentView(p->window), &size) != 0)
        return;
    p->window_width = size.width;
    p->window_height = size.height;
    // The control row keeps its height and the picture takes the change: content 320 by 271 gives
    // a picture of 320 by 240.
    p->picture_height = int16_t(size.height - kRow);
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    a.width = size.width;
    a.height = p->picture_height;
    bool ok = uivws(p->ctx, p->picture, &a) == 0;
    ok = place_row(p, size.width) && ok;
    if (!ok)
        report(p, mapped(277));
    // Moving the view does not tell the device, so the new picture rectangle is sent to it as
    // well.
    report(p, mapped(send(p, false, "put %ld destination at %ld %ld %ld %ld", long(p->alias), 0l, 0l, long(size.width),
                          long(p->picture_height))));
}

// One procedure serves the window, the content view and all four controls, with the player as user
// data, so cases that concern one view compare the sender first.
int player_event(ut_context *ctx, ui_event *event, void *user_data)
{
    auto *p = static_cast<mmvp_player *>(user_data);
    // The window is null until uiwnc has returned in mmvpc, so events sent while it is being
    // created are ignored here.
    if (!p || !p->window)
        return 0;
    const uint32_t code = uint32_t(event->word[0]);
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (code) {
    case UIEV_RESIZE:
        if (view == uiwnzContentView(p->window))
            resized(p);
        return 0;
    case UIEV_EXPOSE:
        if (view == p->picture)
            update_picture(p, true);
        return 0;
    case UIEV_BUTTON_PRESSED:
        if (view == p->play)
            play_pressed(p);
        else if (view == p->mute)
            mute_pressed(p);
        return 0;
    case UIEV_SCROLL:
        // Bar values fit 16 bits, so the event word is cut to a signed 16-bit value before it is
        // widened.
        scrolled(p, int(event->word[7]), int32_t(int16_t(event->word[5])));
        return 0;
    case UIEV_WIN_DESTROY: {
        // The views are freed after this event and still send theirs: they must not reach
        // the player that is gone.
        ui_view_attrs none{};
        none.mask = UIVA_CALLBACK;
        for (ui_view *v : {uiwnzContentView(p->window), p->picture, p->play, p->mute, p->bar})
            if (v)
                uivws(ctx, v, &none);
        if (p->picture)
            avmcihandle(ui0mgvh(ctx, p->picture), 1);
        // A window destroyed without mmvpd (the toolkit closing down) closes the device too.
        if (p->device_open) {
            // Uses send and not command, so a failure while closing is not reported to the
            // callback.
            send(p, false, "stop %ld", long(p->alias));
            send(p, false, "close %ld", long(p->alias));
            p->device_open = false;
        }
        p->window = nullptr;
        free_player(ctx, p);
        // The player no longer exists at this point; nothing may read p after free_player.
        return 0;
    }
    case UIEV_WIN_ACTIVATED:
        command(p, "realize %ld normal", long(p->alias));
        return 0;
    case UIEV_WIN_CLOSED:
    case UIEV_WIN_HELP:
        // Closing is only announced, as MMMW_EV_DONE; the player is not taken down here. Help
        // arrives as MMMW_EV_WINDOW, and both carry the toolkit event. p is not read after the
        // callback, so the callback may end in mmvpd.
        if ((p->creation.common.mask & MMMW_CALLBACK) && p->creation.common.callback) {
            mmmw_event e{code == UIEV_WIN_CLOSED ? uint32_t(MMMW_EV_DONE) : uint32_t(MMMW_EV_WINDOW), p, 0, event};
            p->creation.common.callback(ctx, &e, p->creation.common.user_data);
        }
        return 0;
    default:
        return 0;
    }
}

bool make_views(mmvp_player *p)
{
    ut_context *ctx = p->ctx;
    ui_view *content = uiwnzContentView(p->window);
    if (!content)
        return false;
    ui_view_attrs procedure{};
    procedure.mask = UIVA_CALLBACK;
    procedure.callback = player_event;
    procedure.user_data = p;
    // The content view needs the procedure too, as its resize event is the one that leads to
    // resized.
    uivws(ctx, content, &procedure);
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    a.callback = player_event;
    a.user_data = p;
    a.x = 0;
    a.y = 0;
    a.width = p->picture_width;
    a.height = p->picture_height;
    ui_drawn_attrs d{};
    p->picture = uidnc(ctx, content, &a, &d);
    const int direction = mmmw_direction(ctx);
    // The same record is reused for the remaining views: callback and user data carry over and
    // just the place and size change. The numbers must agree with place_row, which lays the row
    // out again after a resize.
    a.y = int16_t(p->picture_height + 3);
    a.width = 45;
    a.height = 25;
    a.x = direction == 1 ? 0 : int16_t(p->window_width - 45);
    ui_pushb_attrs b{};
    b.mask = UIPBA_LABEL;
    b.label = ut_tkstring{const_cast<char *>("Play"), -1, 0};
    p->play = uipbc(ctx, content, &a, &b);
    a.x = direction == 1 ? int16_t(p->window_width - 45) : 0;
    b.label = ut_tkstring{const_cast<char *>("Mute"), -1, 0};
    p->mute = uipbc(ctx, content, &a, &b);
    a.x = 48;
    a.width = int16_t(p->window_width - 96);
    ui_scrollbar_attrs s{};
    s.mask = UISBA_THUMBVALUE | UISBA_RANGE | UISBA_HORIZONTAL | UISBA_PAGEINCREMENT;
    s.thumbvalue = bar_value(p, p->first);
    // For an ungrouped bar this is the first frame itself; for a grouped one it is 0, because
    // bar_base is then the first frame.
    s.minimum = bar_value(p, p->first);
    s.maximum = int16_t(p->bar_maximum);
    s.horizontal = 1;
    // The page is counted in bar values: a step of 10000 frames in groups of 4 gives 2500. A video
    // under ten frames has step 0, and the page is then raised to 1.
    s.pageincrement = int16_t(std::max(1, p->step / p->bar_frames));
    p->bar = uisbc(ctx, content, &a, &s);
    if (!p->picture || !p->play || !p->mute || !p->bar)
        return false;
    // These must match the labels just given to the buttons, or refresh_labels would skip a needed
    // change.
    p->shows_play = true;
    p->shows_mute = true;
    uivwmt(ctx, content);
    return true;
}

} // namespace

// Translates the library's mask group by group, so a field whose bit is clear does not reach the
// toolkit. The texts are not copied: the result points at the caller's strings and must not
// outlive them.
ui_window_attrs mmmw::window_attributes(const mmmw_attributes &c)
{
    ui_window_attrs w{};
    if (c.mask & MMMW_KIND) {
        w.mask |= UIWA_KIND;
        w.kind = c.kind;
    }
    if (c.mask & MMMW_MODALITY) {
        w.mask |= UIWA_MODALITY;
        w.modality = c.modality;
    }
    if (c.mask & MMMW_FLAG) {
        w.mask |= UIWA_MENU_BAR;
        w.menu_bar = c.flag;
    }
    if (c.mask & MMMW_POSITION) {
        w.mask |= UIWA_POSITION;
        w.x = c.x;
        w.y = c.y;
    }
    if (c.mask & MMMW_SIZE) {
        w.mask |= UIWA_SIZE;
        w.width = c.width;
        w.height = c.height;
    }
    if (c.mask & MMMW_TITLE) {
        w.mask |= UIWA_TITLE;
        w.title = ut_tkstring{c.title.text, -1, c.title.charset};
    }
    if (c.mask & MMMW_TEXTS) {
        w.mask |= UIWA_ICON;
        w.icon_title = c.text1;
        w.icon_name = c.text2;
    }
    return w;
}

int32_t mmmw::player_set(ut_context *ctx, mmvp_player *p, const mmmw_attributes *c)
{
    // The callback is kept in the player and not in the window, so it takes effect from the next
    // event or error and works without a window.
    if (c->mask & MMMW_CALLBACK) {
        p->creation.common.callback = c->callback;
        p->creation.common.user_data = c->user_data;
        p->creation.common.mask |= MMMW_CALLBACK;
    }
    mmmw_attributes rest = *c;
    // Kind and modality are dropped without an error; they count only when the window is created.
    rest.mask &= MMMW_POSITION | MMMW_SIZE | MMMW_TITLE | MMMW_TEXTS | MMMW_FLAG;
    if (!rest.mask || !p->window)
        return 0;
    ui_window_attrs w = window_attributes(rest);
    return uiwns(ctx, p->window, &w);
}

namespace {

// The target is set to a null text first, so it is valid to look at after a failure. A null source
// stays null and succeeds. Running out of memory gives 12.
int32_t copy_text(ut_context *ctx, ut_tkstring *to, const ut_tkstring &from)
{
    *to = ut_tkstring{nullptr, -1, from.charset};
    if (!from.text)
        return 0;
    const size_t n = from.length < 0 ? std::strlen(from.text) : size_t(from.length);
    auto *text = static_cast<char *>(mmzapcal(ctx, uint32_t(n + 1)));
    if (!text)
        return 12;
    std::memcpy(text, from.text, n);
    text[n] = '\0';
    to->text = text;
    return 0;
}

} // namespace

int32_t mmmw::player_get(ut_context *ctx, mmvp_player *p, mmmw_attributes *c)
{
    // The callback comes from the player itself; everything else is read from its window.
    if (c->mask & MMMW_CALLBACK) {
        c->callback = p->creation.common.callback;
        c->user_data = p->creation.common.user_data;
    }
    return window_get(ctx, p->window, c);
}

int32_t mmmw::window_get(ut_context *ctx, ui_window *window, mmmw_attributes *c)
{
    ui_window_attrs w{};
    if (c->mask & MMMW_POSITION)
        w.mask |= UIWA_POSITION;
    if (c->mask & MMMW_SIZE)
        w.mask |= UIWA_SIZE;
    if (c->mask & MMMW_TITLE)
        w.mask |= UIWA_TITLE;
    if (c->mask & MMMW_TEXTS)
        w.mask |= UIWA_ICON;
    if (c->mask & MMMW_KIND)
        w.mask |= UIWA_KIND;
    if (c->mask & MMMW_MODALITY)
        w.mask |= UIWA_MODALITY;
    if (c->mask & MMMW_FLAG)
        w.mask |= UIWA_MENU_BAR;
    // With nothing to ask, or no window, the record is left unchanged and the call succeeds.
    if (!w.mask || !window)
        return 0;
    if (int status = uiwng(ctx, window, &w))
        return status;
    int32_t status = 0;
    // The plain numbers are copied whether asked for or not, so the caller may rely only on fields
    // whose mask bit it set.
    c->x = w.x;
    c->y = w.y;
    c->width = w.width;
    c->height = w.height;
    c->kind = w.kind;
    c->modality = w.modality;
    c->flag = w.menu_bar;
    if (c->mask & MMMW_TITLE)
        status = copy_text(ctx, &c->title, w.title);
    // Stops at the first copy that fails; texts copied before that stay in the caller's record.
    if (!status && (c->mask & MMMW_TEXTS)) {
        status = copy_text(ctx, &c->text1, w.icon_title);
        if (!status)
            status = copy_text(ctx, &c->text2, w.icon_name);
    }
    // The window's texts belong to this record, so it is freed after the copies.
    uiwnf(ctx, &w);
    return status;
}

extern "C" intptr_t smmvpErrorProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // There is no player before mmvpc sets the property and none after free_player clears it; such
    // messages take the default path.
    auto *p = static_cast<mmvp_player *>(win_get_prop(window, "smmvpPlayer"));
    if (!p)
        return win_default_proc(window, message, wparam, lparam);
    // A finished seek or step ends the wait, so the normal cursor comes back.
    if (message == AVMCI_NOTIFY) {
        mmtudc_defaultcursor(p->ctx);
        return 0;
    }
    if (message == AVMCI_SIGNAL) {
        // The signal was requested with "return position", so lparam carries the frame just
        // reached.
        move_thumb(p, int32_t(lparam));
        // Reaching the last frame is how the player learns that playing has ended; the button goes
        // back to "Play".
        if (int32_t(lparam) == p->last) {
            p->play_state = 2;
            refresh_labels(p);
        }
        return 0;
    }
    return win_default_proc(window, message, wparam, lparam);
}

extern "C" mmvp_player *mmvpc(ut_context *ctx, const mmvp_creation *creation, const mmvp_video_record *video)
{
    // The library must have been started in this context, and the record must name a video.
    if (!ctx || !creation || !video || !(video->mask & MMVP_VIDEO) || !video->video || !mmmw::state(ctx))
        return nullptr;
    // A reference into the slot record, so the assignments to head below store the list there.
    Node *&head = list_head(ctx);
    if (!head) {
        head = static_cast<Node *>(allocate(ctx, sizeof(Node)));
        if (!head)
            return nullptr;
    }
    void *memory = allocate(ctx, sizeof(mmvp_player));
    if (!memory)
        return nullptr;
    // The empty parentheses zero every member, as the struct has no constructor of its own. fail
    // depends on this: it tests the window, the notify window and device_open at stages where they
    // have not been set yet.
    auto *p = new (memory) mmvp_player();
    std::memcpy(p->tag, "MMVP", 5);
    p->ctx = ctx;
    p->shows_play = true;
    // Taken from the head's counter at once, so the number is used up for this list even if a
    // later step fails.
    p->alias = head->next_alias++;
    p->creation = *creation;
    p->video = *video;
    // Undoes whatever has been done so far and can be called from any later step. The player is
    // not on the list yet, so only its own parts are freed, along with a list that holds no
    // player.
    auto fail = [&]() -> mmvp_player * {
        if (p->device_open)
            send(p, false, "close %ld", long(p->alias));
        if (p->window) {
            // The window's events must not reach a player that is gone.
            uiwnzSetCallback(p->window, nullptr, nullptr);
            uiwnd(ctx, p->window);
        }
        if (p->notify)
            win_destroy(p->notify);
        mmrpf(ctx, &p->stream);
        p->~mmvp_player();
        release(ctx, p);
        bool any = false;
        for (Node *n = list_head(ctx); n; n = n->next)
            any = any || n->player;
        if (!any) {
            for (Node *n = list_head(ctx); n;) {
                Node *next = n->next;
                release(ctx, n);
                n = next;
            }
            list_head(ctx) = nullptr;
        }
        return nullptr;
    };
    mmov_attributes a{};
    a.mask = MMOV_ATTR_STREAM;
    if (mmovog(ctx, video->video, &a) != 0)
        return fail();
    // The player takes the descriptor over from the attribute record; fail and free_player release
    // it.
    p->stream = a.stream;
    // Only videos that come from a file can be played, because the device opens them by path.
    // Other streams fail without a report to the callback.
    if (p->stream.kind != MMRP_FILE || !p->stream.u.path.text)
        return fail();
    p->path = p->stream.u.path.length < 0 ? std::string(p->stream.u.path.text)
                                          : std::string(p->stream.u.path.text, size_t(p->stream.u.path.length));
    p->audio_state = 7;
    p->play_state = 3;
    const std::string alias = std::to_string(p->alias);
    const int opened = avmciopen(p->path.c_str(), "AVIVideo", alias.c_str());
    if (opened != AVF_OK) {
        // The open call has error codes of its own. They are turned into device errors so that
        // mapped can serve both: AVF_NO_VIDEO becomes AVMCI_INVALID_FILE and reaches the callback
        // as 100.
        const int error = opened == AVF_NO_MEMORY ? AVMCI_NO_MEMORY
                        : opened == AVF_NO_VIDEO  ? AVMCI_INVALID_FILE
                        : opened == AVF_BUSY      ? AVMCI_ALIAS_USED
                                                  : AVMCI_NO_FILE;
        report(p, mapped(error));
        return fail();
    }
    p->device_open = true;
    long palette = 0, length = 0, start = 0;
    // The palette value is not kept, but a failure of this query fails the creation like the
    // others.
    int error = query_long(p, "status %ld palette handle", &palette);
    if (!error)
        error = query_long(p, "status %ld length", &length);
    if (!error)
        error = query_long(p, "status %ld start position", &start);
    long x = 0, y = 0, w = 0, h = 0;
    if (!error) {
        error = send(p, true, "where %ld source", long(p->alias));
        // The reply must hold four numbers: left, top, width and height of the picture.
        if (!error && std::sscanf(p->reply, "%ld %ld %ld %ld", &x, &y, &w, &h) != 4)
            error = AVMCI_BAD_ARGUMENT;
    }
    if (error) {
        report(p, mapped(error));
        return fail();
    }
    p->length = int32_t(length);
    p->first = int32_t(start);
    // With 100 frames, a start at 0 gives last frame 99 and a start at 1 gives 100.
    p->last = p->first == 0 ? p->length - 1 : p->length;
    p->step = p->length / 10;
    if (p->last <= 32767) {
        p->bar_base = 0;
        p->bar_frames = 1;
        p->bar_maximum = std::max(p->last, 0);
    } else {
        p->bar_base = p->first;
        // Rounded up so that the bar's range fits 16 bits: for frames 0 to 99999, (99999 + 32766)
        // / 32767 is 4, and the maximum is then 100002 / 4 = 25000.
        p->bar_frames = (p->last - p->first + 32766) / 32767;
        p->bar_maximum = (p->last - p->first + p->bar_frames - 1) / p->bar_frames;
    }
    p->source[0] = int16_t(x);
    p->source[1] = int16_t(y);
    p->source[2] = int16_t(w);
    p->source[3] = int16_t(h);
    p->picture_width = int16_t(w);
    p->picture_height = int16_t(h);
    p->window_width = int16_t(w);
    p->window_height = int16_t(h + kRow);

    // The creator's attributes come first and the fixed ones are written over them, so a title or
    // position is kept while a requested size gives way to that of the video.
    ui_window_attrs wa = window_attributes(creation->common);
    wa.mask |= UIWA_CALLBACK | UIWA_SIZE | UIWA_MIN_SIZE | UIWA_RESIZABLE | UIWA_CLOSABLE | UIWA_MOVABLE |
               UIWA_MINIMISABLE | UIWA_MAXIMISABLE | UIWA_MASK2;
    wa.callback = player_event;
    wa.user_data = p;
    wa.width = p->window_width;
    wa.height = p->window_height;
    wa.min_width = 120;
    wa.min_height = 120;
    wa.resizable = wa.closable = wa.movable = wa.minimisable = 1;
    wa.maximisable = 0;
    wa.mask2 = UIWA2_READING_ORDER;
    wa.reading_order = uint32_t(mmmw_direction(ctx));
    p->window = uiwnc(ctx, &wa);
    if (!p->window || !make_views(p))
        return fail();
    // The device is told its target window by number. The number is given up again in mmvpd or in
    // the destroy event.
    const unsigned target = avmcihandle(ui0mgvh(ctx, p->picture), 0);
    error = send(p, false, "window %ld handle %u", long(p->alias), target);
    if (error) {
        report(p, mapped(error));
        return fail();
    }
    win_register_class(kNotifyClass, smmvpErrorProc);
    // Created after the device is set up, so the commands sent up to here went without a window
    // for notifications.
    p->notify = win_create(kNotifyClass, "", 0, 0, 0, 0, 0, nullptr);
    if (!p->notify)
        return fail();
    win_set_prop(p->notify, "smmvpPlayer", p);
    // An emptied head is used again. Otherwise a new head goes in front and takes over the alias
    // counter, which would start afresh without that copy.
    if (head->player) {
        Node *node = static_cast<Node *>(allocate(ctx, sizeof(Node)));
        if (!node)
            return fail();
        node->next_alias = head->next_alias;
        node->next = head;
        head = node;
    }
    // The player is listed as the last step, when nothing can fail any more.
    head->player = p;
    return p;
}

// Stops and closes the device at once, while the memory goes with the window's destroy event in
// player_event. The caller must treat p as gone from here on.
extern "C" void mmvpd(ut_context *ctx, mmvp_player *p)
{
    if (!p)
        return;
    if (p->device_open) {
        send(p, false, "stop %ld", long(p->alias));
        send(p, false, "close %ld", long(p->alias));
        p->device_open = false;
    }
    if (p->picture)
        avmcihandle(ui0mgvh(ctx, p->picture), 1);
    // Its window goes when the toolkit dispatches the destroy event, which may come after the
    // caller has shut the media libraries down: the list must not wait for it.
    unlist(ctx, p);
    if (p->window) {
        // Nothing is read from the player after uiwnd, which may lead to its release.
        ui_window *window = p->window;
        uiwnd(ctx, window);
    }
}

extern "C" int32_t mmvpsh(ut_context *ctx, mmvp_player *p)
{
    // A player without a window gives 103.
    if (!p || !p->window)
        return 103;
    uiwnsh(ctx, p->window);
    const int32_t raised = uiwnra(ctx, p->window);
    refresh_labels(p);
    return raised;
}

extern "C" int32_t mmvphi(ut_context *ctx, mmvp_player *p)
{
    if (p && p->window)
        uiwnhi(ctx, p->window);
    return 0;
}

extern "C" int32_t mmvpg(ut_context *, mmvp_player *p, mmvp_video_record *video)
{
    if (!p || !video || !(video->mask & MMVP_VIDEO))
        return 6;
    // Hands back the pointer given at creation, not a copy.
    video->video = p->video.video;
    return 0;
}

extern "C" int32_t mmvps(ut_context *, mmvp_player *, const mmvp_video_record *video)
{
    // The video cannot be exchanged after creation: asking for it gives 4, and a record that names
    // no video gives 6.
    return video && (video->mask & MMVP_VIDEO) ? 4 : 6;
}

// mmvpg lends a pointer and allocates nothing, so there is nothing to free.
extern "C" void mmvpf(ut_context *, mmvp_video_record *) {}

// Copies the current handles and states out; the views still belong to the player and go with its
// window.
extern "C" int32_t mmvp_describe(const mmvp_player *p, mmvp_view *view)
{
    if (!p || !view)
        return 102;
    *view = mmvp_view{p->window, p->picture, p->play, p->mute, p->bar, p->play_state, p->audio_state,
                      p->first, p->last, p->alias};
    return 0;
}
