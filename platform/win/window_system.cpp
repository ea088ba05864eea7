// The headless window system. Windows belong to the thread that made them; each thread has
// one queue record holding its messages, timers, focus, capture, active window, caret, key state
// and clock. Only the queue's message list is shared with other threads (win_post,
// win_post_thread), under the queue's own lock; everything else is touched by its thread.
//
// Invariants:
//  1. A window handle is live exactly while it is in the registry (g_windows).
//  2. A destroyed window leaves no message, timer, focus, capture, activation or caret behind.
//  3. WIN_PAINT and WIN_TIMER are made when fetched, never queued, as the platform does.
//  4. A window's update region lies inside its client area; WIN_PAINT comes for it exactly
//     while the region is not empty and the window is visible.
#include "win.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win_mdi.h"
#include "win_menu.h"
#include "win_session.h"
#include "region_internal.h"
#include "dc_internal.h"
#include "win_palette.h"
#include "display.h"
#include "selection_data.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

struct win_cursor;

namespace {

struct thread_queue;

struct window_class {
    win_proc procedure;
    int windows = 0;
};

}  // namespace

struct win_window {
    std::string class_name;
    win_proc procedure;
    thread_queue *owner;
    win_window *parent = nullptr;
    std::vector<win_window *> children;  // bottom first
    std::map<std::string, void *> properties;
    std::string text;
    uint32_t text_version = 0;          // stepped at every set of the text
    uint32_t style;
    uint32_t ex_style = 0;
    int x, y, width, height;
    bool shown;
    bool wide = false;                  // made by the wide call: its texts are UTF-8
    std::vector<win_region::rect> update;   // what needs painting, client coordinates, banded
    bool erase = false;                     // the background is erased when the paint begins
    bool destroying = false;
    win_dc *raster = nullptr;           // top-level windows: what the screen shows of them
    win_menu *menu = nullptr;           // top-level windows: the bar (not owned)
    win_menu *system_menu = nullptr;    // made on first request, owned
    int menu_draws = 0;
    int state = WIN_SIZE_RESTORED;      // minimised or maximised: the rectangle below comes back
    int normal_x = 0, normal_y = 0, normal_width = 0, normal_height = 0;
    void *display = nullptr;            // top-level windows on a display: the display's handle
    int caption = 0;                    // top-level windows: rows of caption strip (WIN_NCCALCSIZE)
    bool display_dirty = true;          // the raster may differ from what the display shows
    // On a display with memory shared with its server: the two pictures of the raster's size
    // there, one the raster's and the other lent to a whole-window paint, which hands it to
    // the raster when done; the box of the raster changed since the last present (raster
    // pixels); whether no shared memory was to be had for this size.
    cairo_surface_t *shared[2] = {};
    win_region::rect changed{};
    bool shared_refused = false;
};

namespace {

struct timer {
    win_window *window;            // null for a thread timer
    uintptr_t id;
    uint32_t interval;
    uint32_t due;
    win_timer_proc procedure;      // thread timers only
};

struct thread_queue {
    uint32_t id;
    std::mutex lock;                 // guards messages only
    std::condition_variable wake;
    std::deque<win_msg> messages;
    std::vector<timer> timers;
    std::vector<win_window *> windows;
    win_window *focus = nullptr;
    win_window *capture = nullptr;
    win_window *active = nullptr;
    // The caret: its window (none: no caret), size, place and how many hides it has over it.
    win_window *caret = nullptr;
    int caret_width = 0, caret_height = 0, caret_x = 0, caret_y = 0, caret_hides = 0;
    // A window moved by its caption: where it and the pointer were on the screen when the
    // button went down.
    win_window *moving = nullptr;
    int moving_x = 0, moving_y = 0, moving_from_x = 0, moving_from_y = 0;
    bool manual_clock = false;
    uint32_t manual_now = 0;
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    uint32_t last_time = 0;
    uint8_t keys[256] = {};
    uint32_t dead_accent = 0;   // a dead key pressed, waiting for the character it composes with
    win_cursor *cursor = nullptr;
    int cursor_x = 0, cursor_y = 0;   // where the pointer is on the screen
    std::deque<int32_t> dialog_answers;
    // With a display: the descriptor that wakes the thread's poll, the display's events for
    // windows of this thread read by another one (under `lock`), and the last button press,
    // from which a second one makes a double click.
    std::atomic<int> wake_fd{-1};
    std::deque<win_display_event> display_events;
    uint32_t click_message = 0, click_time = 0;
    win_window *click_window = nullptr;
    int click_x = 0, click_y = 0;
    ~thread_queue()
    {
        if (wake_fd >= 0)
            close(wake_fd);
    }
};

struct atom {
    std::string name;
    int uses;
};

std::mutex g_registry;
std::vector<atom> g_atoms;
std::vector<std::string> g_formats;
std::map<std::string, window_class> g_classes;
std::unordered_set<win_window *> g_windows;
std::map<uint32_t, std::unique_ptr<thread_queue>> g_queues;
uint32_t g_next_thread = 1;
int g_beeps = 0;

thread_local thread_queue *t_queue = nullptr;

thread_queue *current_queue()
{
    if (!t_queue) {
        std::lock_guard<std::mutex> hold(g_registry);
        auto queue = std::make_unique<thread_queue>();
        queue->id = g_next_thread++;
        t_queue = queue.get();
        g_queues[t_queue->id] = std::move(queue);
    }
    return t_queue;
}

uint32_t now(thread_queue *queue)
{
    if (queue->manual_clock)
        return queue->manual_now;
    auto elapsed = std::chrono::steady_clock::now() - queue->epoch;
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool live(win_window *window)
{
    std::lock_guard<std::mutex> hold(g_registry);
    return window && g_windows.count(window) != 0;
}

// The top-level window of a window, and the window's place in it.
win_window *top_of(win_window *window, int *x, int *y)
{
    *x = *y = 0;
    while (window->parent) {
        *x += window->x;
        *y += window->y;
        window = window->parent;
    }
    return window;
}

bool in_range(uint32_t message, uint32_t first, uint32_t last)
{
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// Wakes a thread waiting for its queue: on its condition, or in its poll of the display.
void wake(thread_queue *queue)
{
    queue->wake.notify_one();
    if (int fd = queue->wake_fd.load(); fd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
    }
}

void push(thread_queue *queue, const win_msg &msg)
{
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->messages.push_back(msg);
    }
    wake(queue);
}

// ---- The display -------------------------------------------------------------------------
// Chosen once per process, before the first top-level window: a display module (display.h)
// when WIN_DISPLAY says "x11", or when it is unset, DISPLAY is set and the program did not ask
// to stay headless; otherwise none, and everything stays in memory.
std::mutex g_display_lock;
bool g_display_chosen = false;
bool g_display_refused = false;     // asked for and not reachable: no window can be made
std::string g_display_missing;      // why the windows stay off the screen when nobody asked
std::atomic<bool> g_headless_asked{false};
// Set once, under g_display_lock when the display is chosen; every look at the queue reads it
// without the lock.
std::atomic<const win_display *> g_display{nullptr};
thread_local bool t_from_display = false;   // applying what the display reported: no echo

const win_display *load_display_module(char *error, size_t size)
{
    // Beside the window system's own library first (the sanitizers' loader knows no run path),
    // then wherever the loader finds it.
    std::string path = "libwin_x11.so";
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&win_create), &self) && self.dli_fname) {
        std::string here = self.dli_fname;
        size_t slash = here.rfind('/');
        if (slash != std::string::npos)
            path = here.substr(0, slash + 1) + "libwin_x11.so";
    }
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        module = dlopen("libwin_x11.so", RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::snprintf(error, size, "the X11 display module cannot be loaded (%s)", dlerror());
        return nullptr;
    }
    auto open = reinterpret_cast<win_display_open>(dlsym(module, "win_x11_open"));
    if (!open) {
        std::snprintf(error, size, "the X11 display module has no entry");
        return nullptr;
    }
    return open(error, size);
}

// The display, chosen on first use; false when windows cannot be made at all. Whoever asks
// for the reason a display is missing (`why`) says it in its own words; otherwise it goes to
// standard error here.
bool choose_display(std::string *why = nullptr)
{
    std::lock_guard<std::mutex> hold(g_display_lock);
    if (g_display_chosen) {
        if (why)
            *why = g_display_missing;
        return !g_display_refused;
    }
    g_display_chosen = true;
    const char *setting = std::getenv("WIN_DISPLAY");
    const char *server = std::getenv("DISPLAY");
    bool asked = setting && std::strcmp(setting, "x11") == 0;
    if (setting && *setting && !asked)
        return true;
    if (!asked && g_headless_asked)
        return true;
    if (!asked && (!server || !*server)) {
        g_display_missing = "DISPLAY is not set";
        if (why)
            *why = g_display_missing;
        return true;
    }
    char error[512] = "";
    const win_display *loaded = load_display_module(error, sizeof error);
    g_display.store(loaded, std::memory_order_release);
    if (!loaded) {
        g_display_missing = error;
        if (why)
            *why = g_display_missing;
        if (asked) {
            if (!why)
                std::fprintf(stderr, "win: %s\n", error);
            g_display_refused = true;
            return false;
        }
        if (!why)
            std::fprintf(stderr, "win: %s; the windows stay off the screen\n", error);
    }
    return true;
}

const win_display *display()
{
    return g_display.load(std::memory_order_acquire);
}

// Below, with the input entries they call: the display's events taken in by the thread, and
// its windows' changed pixels shown.
void take_display_events(thread_queue *queue);
// The rows of the strip a menu bar takes above a shown window's client area.
constexpr int menu_strip = 20;
int strip_rows(const win_window *window)
{
    return window->caption + (window->menu ? menu_strip : 0);
}
// How far below a top-level window's place its client area begins on the screen: the strip's
// rows on a display, which draws them there; headless nothing lies above the client area.
int client_top(const win_window *window)
{
    return window->display && !window->parent ? strip_rows(window) : 0;
}
// The rows of a child window that a point on them reaches: a closed drop-down box is its field
// alone, the room its list takes when open lying over what is beneath it without holding it.
int pointer_height(win_window *child)
{
    if (child->class_name == "combobox" && !win_send(child, WIN_CB_GETDROPPEDSTATE, 0, 0))
        return std::min(child->height, int(win_send(child, WIN_CB_GETITEMHEIGHT, uintptr_t(-1), 0)));
    return child->height;
}
void present_windows(thread_queue *queue);
void show_on_display(win_window *window);
void open_bar_entry(win_window *top, int place);
void tell_size_limits(win_window *window);

// Blocks until the display has an event, another thread woke this one or the soonest timer
// is due. The wake descriptor is drained before the queue is looked at, so no post between
// the look and the poll is lost.
void poll_display(thread_queue *queue, const win_display *shown)
{
    int fd = queue->wake_fd.load();
    if (fd < 0) {
        fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        queue->wake_fd.store(fd);
    }
    uint64_t count;
    while (fd >= 0 && read(fd, &count, sizeof count) > 0) {
    }
    int timeout = -1;
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        if (!queue->messages.empty() || !queue->display_events.empty())
            return;
    }
    if (!queue->manual_clock && !queue->timers.empty()) {
        uint32_t time = now(queue);
        uint32_t soonest = UINT32_MAX;
        for (const timer &t : queue->timers)
            soonest = std::min(soonest, int32_t(t.due - time) > 0 ? t.due - time : 0);
        timeout = int(std::min<uint32_t>(soonest, INT32_MAX));
    }
    pollfd fds[2] = {{shown->fd(), POLLIN, 0}, {fd, POLLIN, 0}};
    poll(fds, fd >= 0 ? 2 : 1, timeout);
}

// A document client keeps its window list up to date as its documents come, go or change
// whether they are shown.
void tell_document_client(win_window *parent)
{
    if (parent && live(parent) && !parent->destroying && parent->class_name == "mdiclient")
        parent->procedure(parent, WIN_MDICHILDCHANGED, 0, 0);
}

void destroy_tree(win_window *window)
{
    window->destroying = true;
    while (!window->children.empty())
        destroy_tree(window->children.back());
    window->procedure(window, WIN_DESTROY, 0, 0);

    thread_queue *queue = window->owner;
    if (queue->focus == window)
        queue->focus = nullptr;
    if (queue->capture == window)
        queue->capture = nullptr;
    if (queue->moving == window) {
        queue->moving = nullptr;
        if (display())
            display()->grab(nullptr, 0);
    }
    if (queue->active == window)
        queue->active = nullptr;
    if (queue->caret == window)
        queue->caret = nullptr;
    std::erase_if(queue->timers, [window](const timer &t) { return t.window == window; });
    std::erase(queue->windows, window);
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        std::erase_if(queue->messages, [window](const win_msg &m) { return m.window == window; });
    }
    if (window->parent)
        std::erase(window->parent->children, window);
    {
        std::lock_guard<std::mutex> hold(g_registry);
        g_windows.erase(window);
        auto found = g_classes.find(window->class_name);
        if (found != g_classes.end())
            --found->second.windows;
    }
    tell_document_client(window->parent);
    if (window->display) {
        if (const win_display *shown = display())
            shown->destroy(window->display);
    }
    win_dc_destroy(window->raster);
    win_menu_destroy(window->system_menu);
    for (cairo_surface_t *&picture : window->shared)
        cairo_surface_destroy(std::exchange(picture, nullptr));
    delete window;
}

}  // namespace

namespace {

// The United States layout: plain and shifted characters of the keys that type one.
struct layout_key {
    uint8_t key;
    char plain, shifted;
};
const layout_key us_keys[] = {
    {'0', '0', ')'}, {'1', '1', '!'}, {'2', '2', '@'}, {'3', '3', '#'}, {'4', '4', '$'},
    {'5', '5', '%'}, {'6', '6', '^'}, {'7', '7', '&'}, {'8', '8', '*'}, {'9', '9', '('},
    {32, ' ', ' '}, {186, ';', ':'}, {187, '=', '+'}, {188, ',', '<'}, {189, '-', '_'},
    {190, '.', '>'}, {191, '/', '?'}, {192, '`', '~'}, {219, '[', '{'}, {220, '\\', '|'},
    {221, ']', '}'}, {222, '\'', '"'}, {226, '<', '>'}, {106, '*', '*'}, {107, '+', '+'},
    {109, '-', '-'}, {110, '.', '.'}, {111, '/', '/'},
};

// The dead keys of the United States-International layout: the accent each types, and the
// characters (code page 1252) it makes with the letters it composes with.
struct dead_key {
    uint8_t key;
    bool shifted;
    char accent;
};
const dead_key international_dead_keys[] = {
    {222, false, '\''}, {222, true, '"'}, {192, false, '`'}, {192, true, '~'}, {'6', true, '^'},
};
struct composition {
    char accent, base;
    uint8_t composed;
};
const composition international_compositions[] = {
    {'\'', 'a', 0xE1}, {'\'', 'e', 0xE9}, {'\'', 'i', 0xED}, {'\'', 'o', 0xF3}, {'\'', 'u', 0xFA},
    {'\'', 'y', 0xFD}, {'\'', 'c', 0xE7}, {'\'', 'A', 0xC1}, {'\'', 'E', 0xC9}, {'\'', 'I', 0xCD},
    {'\'', 'O', 0xD3}, {'\'', 'U', 0xDA}, {'\'', 'Y', 0xDD}, {'\'', 'C', 0xC7},
    {'`', 'a', 0xE0}, {'`', 'e', 0xE8}, {'`', 'i', 0xEC}, {'`', 'o', 0xF2}, {'`', 'u', 0xF9},
    {'`', 'A', 0xC0}, {'`', 'E', 0xC8}, {'`', 'I', 0xCC}, {'`', 'O', 0xD2}, {'`', 'U', 0xD9},
    {'"', 'a', 0xE4}, {'"', 'e', 0xEB}, {'"', 'i', 0xEF}, {'"', 'o', 0xF6}, {'"', 'u', 0xFC},
    {'"', 'y', 0xFF}, {'"', 'A', 0xC4}, {'"', 'E', 0xCB}, {'"', 'I', 0xCF}, {'"', 'O', 0xD6},
    {'"', 'U', 0xDC},
    {'^', 'a', 0xE2}, {'^', 'e', 0xEA}, {'^', 'i', 0xEE}, {'^', 'o', 0xF4}, {'^', 'u', 0xFB},
    {'^', 'A', 0xC2}, {'^', 'E', 0xCA}, {'^', 'I', 0xCE}, {'^', 'O', 0xD4}, {'^', 'U', 0xDB},
    {'~', 'a', 0xE3}, {'~', 'n', 0xF1}, {'~', 'o', 0xF5}, {'~', 'A', 0xC3}, {'~', 'N', 0xD1},
    {'~', 'O', 0xD5},
};

// The installed keyboard layouts of the thread, current first.
std::vector<uint32_t> &installed_layouts()
{
    thread_local std::vector<uint32_t> layouts = [] {
        std::vector<uint32_t> list;
        const char *text = std::getenv("WIN_KEYBOARD_LAYOUTS");
        for (const char *p = text; p && *p;) {
            char *end = nullptr;
            unsigned long id = std::strtoul(p, &end, 16);
            if (end == p)
                break;
            list.push_back(uint32_t(id));
            p = *end == ',' ? end + 1 : end;
        }
        if (list.empty())
            list.push_back(0x0409);
        return list;
    }();
    return layouts;
}

}  // namespace

namespace {

using rect = win_region::rect;

// The area joins the window's update region, limited to the client area; with the children
// flag every descendant has the same area (in its own coordinates) joined too.
void invalidate(win_window *window, std::vector<rect> area, int flags)
{
    const std::vector<rect> client{rect{0, 0, window->width, window->height}};
    if (window->width <= 0 || window->height <= 0)
        return;
    std::vector<rect> inside = win_internal::combine_rects(area, client, WIN_RGN_AND);
    if (inside.empty())
        return;
    window->update = win_internal::combine_rects(window->update, inside, WIN_RGN_OR);
    if (flags & WIN_INVALIDATE_ERASE)
        window->erase = true;
    if (!(flags & WIN_INVALIDATE_CHILDREN))
        return;
    for (win_window *child : window->children) {
        std::vector<rect> moved = inside;
        for (rect &r : moved)
            r = rect{r.left - child->x, r.top - child->y, r.right - child->x, r.bottom - child->y};
        invalidate(child, std::move(moved), flags);
    }
}

}  // namespace

extern "C" {

int win_register_class(const char *name, win_proc procedure)
{
    if (!name || !procedure)
        return 1;
    std::lock_guard<std::mutex> hold(g_registry);
    return g_classes.emplace(name, window_class{procedure}).second ? 0 : 1;
}

int win_class_info(const char *name, win_proc *procedure)
{
    if (!name)
        return 0;
    std::lock_guard<std::mutex> hold(g_registry);
    auto found = g_classes.find(name);
    if (found == g_classes.end())
        return 0;
    if (procedure)
        *procedure = found->second.procedure;
    return 1;
}

int win_unregister_class(const char *name)
{
    if (!name)
        return 1;
    std::lock_guard<std::mutex> hold(g_registry);
    auto found = g_classes.find(name);
    if (found == g_classes.end() || found->second.windows != 0)
        return 1;
    g_classes.erase(found);
    return 0;
}

namespace {
std::atomic<int> g_refused_creations{0};
}

void win_refuse_creations(int count)
{
    g_refused_creations = count;
}

namespace {

win_window *create(const char *class_name, const char *title, uint32_t style, int x, int y, int width, int height,
                   win_window *parent, bool wide);

}  // namespace

win_window *win_create(const char *class_name, const char *title, uint32_t style, int x, int y,
                       int width, int height, win_window *parent)
{
    return create(class_name, title, style, x, y, width, height, parent, false);
}

win_window *win_create_wide(const char *class_name, const char *title, uint32_t style, int x, int y, int width,
                            int height, win_window *parent)
{
    return create(class_name, title, style, x, y, width, height, parent, true);
}

int win_is_wide(win_window *window)
{
    return live(window) && window->wide ? 1 : 0;
}

namespace {
// The code page of narrow windows: the upper half of the program's single-byte set, 0 where the
// byte stands for the character of its own value.
std::atomic<uint32_t> narrow_codes[128];
}  // namespace

void win_set_narrow_codes(const uint32_t *codes)
{
    for (int b = 0; b < 128; ++b)
        narrow_codes[b].store(codes ? codes[b] : 0, std::memory_order_relaxed);
}

uint32_t win_narrow_code(uint8_t byte)
{
    if (byte < 0x80)
        return byte;
    const uint32_t code = narrow_codes[byte - 0x80].load(std::memory_order_relaxed);
    return code ? code : byte;
}

namespace {

win_window *create(const char *class_name, const char *title, uint32_t style, int x, int y, int width, int height,
                   win_window *parent, bool wide)
{
    if (!class_name || (parent && !live(parent)))
        return nullptr;
    for (int left = g_refused_creations; left > 0;)
        if (g_refused_creations.compare_exchange_weak(left, left - 1))
            return nullptr;
    if (!parent && !choose_display())
        return nullptr;
    thread_queue *queue = current_queue();
    auto *window = new win_window;
    {
        std::lock_guard<std::mutex> hold(g_registry);
        auto found = g_classes.find(class_name);
        if (found == g_classes.end()) {
            delete window;
            return nullptr;
        }
        ++found->second.windows;
        window->procedure = found->second.procedure;
        g_windows.insert(window);
    }
    window->class_name = class_name;
    window->owner = queue;
    window->parent = parent;
    window->text = title ? title : "";
    window->style = style;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->shown = (style & WIN_STYLE_VISIBLE) != 0;
    window->wide = wide;
    if (parent)
        parent->children.push_back(window);
    queue->windows.push_back(window);
    if (window->procedure(window, WIN_CREATE, 0, 0) == -1) {
        destroy_tree(window);
        return nullptr;
    }
    if (!parent && live(window)) {
        int area[4] = {0, 0, width, height};
        window->procedure(window, WIN_NCCALCSIZE, 1, reinterpret_cast<intptr_t>(area));
        window->caption = std::clamp(area[1], 0, 100);
    }
    if (!parent && live(window))
        show_on_display(window);
    // A child made visible is painted, as one shown later is.
    if (parent && window->shown && live(window))
        invalidate(window, {rect{0, 0, window->width, window->height}}, WIN_INVALIDATE_ERASE);
    return window;
}

}  // namespace

int win_destroy(win_window *window)
{
    if (!live(window) || window->destroying)
        return 1;
    destroy_tree(window);
    return 0;
}

int win_is_window(win_window *window)
{
    return live(window) ? 1 : 0;
}

win_window *win_find_window(const char *class_name)
{
    if (!class_name)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_registry);
    for (win_window *window : g_windows)
        if (!window->parent && window->class_name == class_name)
            return window;
    return nullptr;
}

const char *win_get_class(win_window *window)
{
    return live(window) ? window->class_name.c_str() : "";
}

win_window *win_parent(win_window *window)
{
    return live(window) ? window->parent : nullptr;
}

win_window *win_first_child(win_window *window)
{
    return live(window) && !window->children.empty() ? window->children.front() : nullptr;
}

win_window *win_next_sibling(win_window *window)
{
    if (!live(window) || !window->parent)
        return nullptr;
    auto &siblings = window->parent->children;
    for (size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i] == window)
            return siblings[i + 1];
    return nullptr;
}

void win_set_z_order(win_window *window, int bottom)
{
    if (!live(window))
        return;
    // A top-level window moves on the display too: the program raises its windows itself, with
    // or without a window manager. A child keeps its place among the display's own child
    // windows, whose stacking the window system never asks for.
    if (window->display && !window->parent && !t_from_display)
        display()->restack(window->display, bottom);
    if (!window->parent)
        return;
    auto &siblings = window->parent->children;
    std::erase(siblings, window);
    if (bottom)
        siblings.insert(siblings.begin(), window);
    else
        siblings.push_back(window);
}

void win_place_above(win_window *window, win_window *below)
{
    if (!live(window) || !window->parent)
        return;
    auto &siblings = window->parent->children;
    std::erase(siblings, window);
    auto at = live(below) ? std::find(siblings.begin(), siblings.end(), below) : siblings.end();
    siblings.insert(at == siblings.end() ? siblings.begin() : at + 1, window);
}

win_window *win_set_parent(win_window *window, win_window *parent)
{
    if (!live(window) || !live(parent) || !window->parent)
        return nullptr;
    for (win_window *up = parent; up; up = up->parent)
        if (up == window)
            return nullptr;
    win_window *old = window->parent;
    if (old == parent)
        return old;
    std::erase(old->children, window);
    parent->children.push_back(window);
    window->parent = parent;
    return old;
}

intptr_t win_default_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (!live(window))
        return 0;
    switch (message) {
    case WIN_NCHITTEST: {
        // The caption strip lies above the client area, the client's top on the screen, and
        // the menu bar's rows below it.
        int y = int16_t((lparam >> 16) & 0xFFFF), top = 0, left = 0;
        win_window *outer = top_of(window, &left, &top);
        if (outer != window)
            return WIN_HTCLIENT;
        if (window->caption > 0 && y < window->y + window->caption)
            return WIN_HTCAPTION;
        if (window->menu && y >= window->y + window->caption && y < window->y + strip_rows(window))
            return WIN_HTMENU;
        return WIN_HTCLIENT;
    }
    case WIN_NCLBUTTONDOWN:
        if (wparam == WIN_HTMENU && !window->parent && window->menu && win_is_enabled(window)) {
            // The bar's entry under the point opens, as a press on the bar does.
            int left = 0;
            open_bar_entry(window, win_internal::menu_strip_entry_at(window->menu, int16_t(lparam & 0xFFFF) - window->x,
                                                                     &left));
            return 0;
        }
        if (wparam == WIN_HTCAPTION && !window->parent) {
            thread_queue *queue = current_queue();
            queue->moving = window;
            queue->moving_x = window->x;
            queue->moving_y = window->y;
            queue->moving_from_x = int16_t(lparam & 0xFFFF);
            queue->moving_from_y = int16_t((lparam >> 16) & 0xFFFF);
            if (window->display)
                display()->grab(window->display, 1);
        }
        return 0;
    case WIN_RBUTTONUP: {
        // A right click asks for the context menu at its place on the screen.
        int x = int16_t(lparam & 0xFFFF), y = int16_t((lparam >> 16) & 0xFFFF);
        win_client_to_screen(window, &x, &y);
        return win_send(window, WIN_CONTEXTMENU, reinterpret_cast<uintptr_t>(window),
                        intptr_t((uint32_t(y & 0xFFFF) << 16) | uint32_t(x & 0xFFFF)));
    }
    case WIN_KEYDOWN: case WIN_SYSKEYDOWN: {
        // The Applications key, or Shift+F10, asks for it from the keyboard: no position.
        bool shift = win_key_state(WIN_VK_SHIFT) & 0x8000, alt = win_key_state(WIN_VK_ALT) & 0x8000;
        if (!alt && ((message == WIN_KEYDOWN && wparam == WIN_VK_APPS) ||
                     (message == WIN_SYSKEYDOWN && wparam == WIN_VK_F10 && shift)))
            return win_send(window, WIN_CONTEXTMENU, reinterpret_cast<uintptr_t>(window), -1);
        return 0;
    }
    case WIN_SYSCOMMAND:
        // The commands that need no pointer: a move or resize from the menu is the user's to
        // drag, which nobody does here.
        switch (wparam & 0xFFF0) {
        case WIN_SC_CLOSE: return win_send(window, WIN_CLOSE, 0, 0);
        case WIN_SC_MINIMIZE: win_show_as(window, WIN_SW_SHOWMINIMIZED); return 0;
        case WIN_SC_MAXIMIZE: win_show_as(window, WIN_SW_SHOWMAXIMIZED); return 0;
        case WIN_SC_RESTORE: win_show_as(window, WIN_SW_RESTORE); return 0;
        case WIN_SC_NEXTWINDOW:
            if (window->parent && window->parent->class_name == "mdiclient")
                return win_send(window->parent, WIN_MDINEXT, reinterpret_cast<uintptr_t>(window), 0);
            return 0;
        default: return 0;
        }
    case WIN_CONTEXTMENU:
        // Unanswered, it goes up to the parent.
        return window->parent ? win_send(window->parent, WIN_CONTEXTMENU, wparam, lparam) : 0;
    case WIN_SYSCHAR: case WIN_SYSKEYUP: {
        // On a display, Alt and a mnemonic open that entry of the bar, F10 its first entry.
        int x, y;
        win_window *top = top_of(window, &x, &y);
        if (!top->menu || !top->display)
            return 0;
        int place = -1;
        if (message == WIN_SYSKEYUP && wparam == WIN_VK_F10 && !(win_key_state(WIN_VK_SHIFT) & 0x8000))
            place = 0;
        for (int i = 0; message == WIN_SYSCHAR && i < win_menu_count(top->menu) && place < 0; ++i) {
            const char *text = nullptr;
            win_menu_entry(top->menu, i, nullptr, nullptr, nullptr, &text);
            const char *amp = text ? std::strchr(text, '&') : nullptr;
            if (amp && amp[1] && std::tolower(uint8_t(amp[1])) == std::tolower(int(wparam & 0xFF)))
                place = i;
        }
        if (place >= 0)
            win_internal::menu_opens_from_keyboard();
        open_bar_entry(top, place);
        return 0;
    }
    case WIN_PAINT: {
        // A window that draws nothing of its own still takes its paint: left invalid, its
        // paint would come back on every pass and hold off what was posted behind it.
        win_paint paint;
        win_begin_paint(window, &paint);
        win_end_paint(window, &paint);
        return 0;
    }
    default:
        return 0;
    }
}

win_proc win_get_proc(win_window *window)
{
    return live(window) ? window->procedure : nullptr;
}

win_proc win_set_proc(win_window *window, win_proc procedure)
{
    if (!live(window) || !procedure)
        return nullptr;
    win_proc old = window->procedure;
    window->procedure = procedure;
    return old;
}

void win_move(win_window *window, int x, int y, int width, int height)
{
    if (!live(window))
        return;
    bool resized = width != window->width || height != window->height;
    bool moved = x != window->x || y != window->y;
    int old_width = window->width, old_height = window->height;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    // What a resize uncovers needs painting, to be erased; what was invalid stays so, as far
    // as it is still inside the window.
    // A child's pixels are not carried along when it moves: what its parent drew over its new
    // place is all there is, so the whole child is painted again.
    if (moved && window->parent)
        invalidate(window, {rect{0, 0, width, height}}, WIN_INVALIDATE_ERASE);
    else if (resized) {
        window->update = win_internal::combine_rects(window->update, {rect{0, 0, width, height}}, WIN_RGN_AND);
        invalidate(window, win_internal::combine_rects({rect{0, 0, width, height}},
                                                       {rect{0, 0, old_width, old_height}}, WIN_RGN_DIFF),
                   WIN_INVALIDATE_ERASE);
    }
    if ((moved || resized) && window->display && !t_from_display)
        display()->move(window->display, x, y, width, height, strip_rows(window));
    if (moved)
        window->procedure(window, WIN_MOVE, 0, intptr_t((uint32_t(y & 0xFFFF) << 16) | uint32_t(x & 0xFFFF)));
    // a maximised window a display resizes stays maximised, and says so
    if (resized && live(window))
        window->procedure(window, WIN_SIZE, window->state == WIN_SIZE_MAXIMIZED ? uintptr_t(WIN_SIZE_MAXIMIZED) : 0,
                          intptr_t((uint32_t(height & 0xFFFF) << 16) | uint32_t(width & 0xFFFF)));
    // the window's parts laid out for the new size may change what it can be given
    if (resized && live(window) && window->display)
        tell_size_limits(window);
}

void win_get_rect(win_window *window, int *x, int *y, int *width, int *height)
{
    bool ok = live(window);
    if (x)
        *x = ok ? window->x : 0;
    if (y)
        *y = ok ? window->y : 0;
    if (width)
        *width = ok ? window->width : 0;
    if (height)
        *height = ok ? window->height : 0;
}

void win_get_normal_rect(win_window *window, int *x, int *y, int *width, int *height)
{
    if (!live(window) || window->state == WIN_SIZE_RESTORED) {
        win_get_rect(window, x, y, width, height);
        return;
    }
    if (x)
        *x = window->normal_x;
    if (y)
        *y = window->normal_y;
    if (width)
        *width = window->normal_width;
    if (height)
        *height = window->normal_height;
}

void win_client_to_screen(win_window *window, int *x, int *y)
{
    if (!live(window) || !x || !y)
        return;
    for (win_window *w = window; w; w = w->parent) {
        *x += w->x;
        *y += w->y + client_top(w);
    }
}

void win_screen_to_client(win_window *window, int *x, int *y)
{
    if (!live(window) || !x || !y)
        return;
    for (win_window *w = window; w; w = w->parent) {
        *x -= w->x;
        *y -= w->y + client_top(w);
    }
}

void win_show(win_window *window, int show)
{
    if (!live(window) || window->shown == (show != 0))
        return;
    window->shown = show != 0;
    if (window->display)
        display()->show(window->display, show != 0);
    window->procedure(window, WIN_SHOWWINDOW, show != 0, 0);
    if (live(window))
        tell_document_client(window->parent);
    if (show && live(window) && window->display)
        tell_size_limits(window);
    // What comes into view is the window with every child shown inside it, each painted as
    // the window is: a child made visible while its top-level was hidden has had no paint yet.
    if (show && live(window))
        invalidate(window, {rect{0, 0, window->width, window->height}}, WIN_INVALIDATE_ERASE | WIN_INVALIDATE_CHILDREN);
}

void win_size_limits_changed(win_window *window)
{
    tell_size_limits(window);
}

namespace {

// The window's size limits: the defaults, then what its procedure makes of them.
win_minmax_info size_limits(win_window *window)
{
    const int screen_width = win_system_metric(WIN_METRIC_SCREEN_WIDTH);
    const int screen_height = win_system_metric(WIN_METRIC_SCREEN_HEIGHT);
    win_minmax_info info{};
    info.max_size[0] = window->parent ? window->parent->width : screen_width;
    info.max_size[1] = window->parent ? window->parent->height : screen_height;
    info.min_track[0] = info.min_track[1] = 1;
    // Tracking is not held to the screen unless the procedure says so: a window the display
    // makes larger keeps that size, up to the largest raster.
    info.max_track[0] = info.max_track[1] = 32767;
    window->procedure(window, WIN_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info));
    return info;
}

}  // namespace

void win_show_as(win_window *window, int command)
{
    if (!live(window))
        return;
    if (command == WIN_SW_HIDE) {
        win_show(window, 0);
        return;
    }
    int wanted = command == WIN_SW_SHOWMINIMIZED || command == WIN_SW_SHOWMINNOACTIVE ? WIN_SIZE_MINIMIZED
                 : command == WIN_SW_SHOWMAXIMIZED                                  ? WIN_SIZE_MAXIMIZED
                 : command == WIN_SW_SHOWNOACTIVATE                                 ? window->state
                                                                                    : WIN_SIZE_RESTORED;
    if (wanted != window->state) {
        if (window->state == WIN_SIZE_RESTORED) {
            window->normal_x = window->x;
            window->normal_y = window->y;
            window->normal_width = window->width;
            window->normal_height = window->height;
        }
        window->state = wanted;
        int x = window->normal_x, y = window->normal_y;
        int width = window->normal_width, height = window->normal_height;
        if (wanted == WIN_SIZE_MAXIMIZED) {
            // A maximised window fills its parent's client area, or the screen, unless it
            // limits its size itself.
            win_minmax_info limits = size_limits(window);
            if (!live(window))
                return;
            x = limits.max_position[0];
            y = limits.max_position[1];
            width = std::max(1, std::min(limits.max_size[0], limits.max_track[0]));
            height = std::max(1, std::min(limits.max_size[1], limits.max_track[1]));
        }
        if (wanted != WIN_SIZE_MINIMIZED) {
            window->x = x;
            window->y = y;
            window->width = width;
            window->height = height;
            window->update.clear();
            invalidate(window, {rect{0, 0, width, height}}, WIN_INVALIDATE_ERASE);
            if (window->display)
                display()->move(window->display, x, y, width, height, strip_rows(window));
        }
        // A minimised window keeps its rectangle for the restore; its client area is empty.
        int client_width = wanted == WIN_SIZE_MINIMIZED ? 0 : width;
        int client_height = wanted == WIN_SIZE_MINIMIZED ? 0 : height;
        window->procedure(window, WIN_SIZE, uintptr_t(wanted),
                          intptr_t((uint32_t(client_height & 0xFFFF) << 16) | uint32_t(client_width & 0xFFFF)));
    }
    win_show(window, 1);
}

int win_is_minimised(win_window *window)
{
    return live(window) && window->state == WIN_SIZE_MINIMIZED ? 1 : 0;
}

int win_is_maximised(win_window *window)
{
    return live(window) && window->state == WIN_SIZE_MAXIMIZED ? 1 : 0;
}

int win_is_shown(win_window *window)
{
    return live(window) && window->shown ? 1 : 0;
}

int win_is_visible(win_window *window)
{
    if (!live(window))
        return 0;
    for (win_window *w = window; w; w = w->parent)
        if (!w->shown)
            return 0;
    return 1;
}

uint32_t win_get_style(win_window *window)
{
    return live(window) ? window->style : 0;
}

void win_set_style(win_window *window, uint32_t style)
{
    if (live(window))
        window->style = style;
}

uint32_t win_get_ex_style(win_window *window)
{
    return live(window) ? window->ex_style : 0;
}

void win_set_ex_style(win_window *window, uint32_t style)
{
    if (live(window))
        window->ex_style = style;
}

void win_enable(win_window *window, int enable)
{
    if (!live(window) || win_is_enabled(window) == (enable != 0))
        return;
    window->style = enable ? window->style & ~uint32_t(WIN_STYLE_DISABLED) : window->style | WIN_STYLE_DISABLED;
    window->procedure(window, WIN_ENABLE, enable != 0, 0);
    // The window's paint covers its children's pixels (they share its raster), and their look
    // follows the state too: they paint again after it. Otherwise a window disabled under a
    // modal one shows its bare background.
    if (live(window))
        invalidate(window, {rect{0, 0, window->width, window->height}}, WIN_INVALIDATE_ERASE | WIN_INVALIDATE_CHILDREN);
}

int win_is_enabled(win_window *window)
{
    return live(window) && !(window->style & WIN_STYLE_DISABLED) ? 1 : 0;
}

void win_set_text(win_window *window, const char *text)
{
    if (!live(window))
        return;
    window->text = text ? text : "";
    ++window->text_version;
    if (window->display)
        display()->set_title(window->display, window->text.c_str());
    // A child shows its text in its client area (a control's label or contents): the text set
    // is painted, as the platform's controls repaint on being given a text.
    if (window->parent)
        invalidate(window, {rect{0, 0, window->width, window->height}}, WIN_INVALIDATE_ERASE);
}

const char *win_get_text(win_window *window)
{
    return live(window) ? window->text.c_str() : "";
}

uint32_t win_get_text_version(win_window *window)
{
    return live(window) ? window->text_version : 0;
}

int win_set_prop(win_window *window, const char *name, void *value)
{
    if (!live(window) || !name)
        return 1;
    window->properties[name] = value;
    return 0;
}

void *win_get_prop(win_window *window, const char *name)
{
    if (!live(window) || !name)
        return nullptr;
    auto found = window->properties.find(name);
    return found == window->properties.end() ? nullptr : found->second;
}

void *win_remove_prop(win_window *window, const char *name)
{
    if (!live(window) || !name)
        return nullptr;
    auto found = window->properties.find(name);
    if (found == window->properties.end())
        return nullptr;
    void *value = found->second;
    window->properties.erase(found);
    return value;
}

intptr_t win_send(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (!live(window))
        return 0;
    return window->procedure(window, message, wparam, lparam);
}

int win_post(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    thread_queue *queue;
    {
        std::lock_guard<std::mutex> hold(g_registry);
        if (!window || !g_windows.count(window))
            return 1;
        queue = window->owner;
    }
    push(queue, win_msg{window, message, wparam, lparam, now(queue)});
    return 0;
}

int win_post_broadcast(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    std::vector<win_window *> tops;
    {
        std::lock_guard<std::mutex> hold(g_registry);
        for (win_window *window : g_windows)
            if (!window->parent)
                tops.push_back(window);
    }
    int posted = 0;
    for (win_window *window : tops)
        posted += win_post(window, message, wparam, lparam) == 0;
    return posted ? 0 : 1;
}

namespace {
std::atomic<int> g_queue_limit{-1};
}

int win_set_message_queue(int size)
{
    const int most = g_queue_limit.load();
    return size >= 1 && (most < 0 || size <= most) ? 1 : 0;
}

void win_limit_message_queue(int most)
{
    g_queue_limit.store(most);
}

int win_post_thread(uint32_t thread, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    thread_queue *queue;
    if (thread == 0) {
        queue = current_queue();
    } else {
        std::lock_guard<std::mutex> hold(g_registry);
        auto found = g_queues.find(thread);
        if (found == g_queues.end())
            return 1;
        queue = found->second.get();
        // The queue's lock is taken before the registry lock is let go, so the queue
        // cannot be ended in between.
        {
            std::lock_guard<std::mutex> hold_queue(queue->lock);
            queue->messages.push_back(win_msg{nullptr, message, wparam, lparam, 0});
        }
        wake(queue);
        return 0;
    }
    push(queue, win_msg{nullptr, message, wparam, lparam, now(queue)});
    return 0;
}

uint32_t win_thread_id(void)
{
    return current_queue()->id;
}

void win_thread_end(void)
{
    if (!t_queue)
        return;
    std::lock_guard<std::mutex> hold(g_registry);
    g_queues.erase(t_queue->id);
    t_queue = nullptr;
}

int win_peek(win_msg *msg, uint32_t first, uint32_t last, int remove)
{
    thread_queue *queue = current_queue();
    take_display_events(queue);
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        for (auto it = queue->messages.begin(); it != queue->messages.end(); ++it) {
            if (!in_range(it->message, first, last))
                continue;
            if (msg)
                *msg = *it;
            queue->last_time = it->time;
            if (remove)
                queue->messages.erase(it);
            return 1;
        }
    }
    uint32_t time = now(queue);
    if (in_range(WIN_TIMER, first, last)) {
        for (timer &t : queue->timers) {
            if (int32_t(time - t.due) < 0)
                continue;
            if (msg)
                *msg = win_msg{t.window, WIN_TIMER, t.id,
                               reinterpret_cast<intptr_t>(t.procedure), time};
            queue->last_time = time;
            // The next one keeps the timer's cadence when this one came a little late, and
            // never makes up for ticks missed altogether.
            if (remove)
                t.due = int32_t(t.due + t.interval - time) > 0 ? t.due + t.interval : time + t.interval;
            return 1;
        }
    }
    if (in_range(WIN_PAINT, first, last)) {
        for (win_window *window : queue->windows) {
            if (window->update.empty() || !win_is_visible(window))
                continue;
            if (msg)
                *msg = win_msg{window, WIN_PAINT, 0, 0, time};
            queue->last_time = time;
            return 1;   // stays marked until the window validates itself
        }
    }
    // Nothing is left to do this pass: what it drew goes on the screen.
    present_windows(queue);
    return 0;
}

int win_wait(win_msg *msg)
{
    thread_queue *queue = current_queue();
    // Each pass shows what the last one drew, even when paints keep coming.
    present_windows(queue);
    for (;;) {
        if (win_peek(msg, 0, 0, 1))
            return msg->message == WIN_QUIT ? 0 : 1;
        if (const win_display *shown = display()) {
            // The connection reads what has come while it writes, so the answers' flush may
            // leave events in its queue too.
            if (shown->queued())
                continue;
            shown->answer_pings();
            if (shown->queued())
                continue;
            poll_display(queue, shown);
            continue;
        }
        std::unique_lock<std::mutex> hold(queue->lock);
        if (!queue->messages.empty())
            continue;
        if (queue->manual_clock || queue->timers.empty()) {
            queue->wake.wait(hold);
        } else {
            uint32_t time = now(queue);
            uint32_t soonest = UINT32_MAX;
            for (const timer &t : queue->timers)
                soonest = std::min(soonest, int32_t(t.due - time) > 0 ? t.due - time : 0);
            queue->wake.wait_for(hold, std::chrono::milliseconds(soonest));
        }
    }
}

void win_answer_pings(void)
{
    thread_queue *queue = current_queue();
    take_display_events(queue);
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        if (!queue->messages.empty())
            return;
    }
    if (const win_display *shown = display())
        if (!shown->queued())
            shown->answer_pings();
}

namespace {

// The caret is drawn over what its window painted, so that nothing the window draws covers it.
void draw_caret(win_window *window)
{
    const thread_queue *queue = current_queue();
    if (!live(window) || queue->caret != window || queue->caret_hides > 0)
        return;
    if (win_dc *dc = win_get_dc(window)) {
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(dc, WIN_COLOUR_TEXT);
        win_dc_rectangle(dc, queue->caret_x, queue->caret_y, queue->caret_x + queue->caret_width,
                         queue->caret_y + queue->caret_height);
        win_release_dc(window, dc);
    }
}

// Where the caret stands (shown or not) is painted again.
void repaint_caret(const thread_queue *queue)
{
    if (queue->caret)
        win_invalidate_rect(queue->caret, queue->caret_x, queue->caret_y, queue->caret_x + queue->caret_width,
                            queue->caret_y + queue->caret_height, WIN_INVALIDATE_ERASE);
}

}  // namespace

intptr_t win_dispatch(const win_msg *msg)
{
    if (msg && !msg->window && msg->message == WIN_TIMER && msg->lparam)
        return reinterpret_cast<win_timer_proc>(msg->lparam)(nullptr, WIN_TIMER, msg->wparam,
                                                              msg->time);
    if (!msg || !live(msg->window))
        return 0;
    win_window *window = msg->window;
    if (msg->message != WIN_PAINT)
        return window->procedure(window, msg->message, msg->wparam, msg->lparam);
    bool edge = std::any_of(window->update.begin(), window->update.end(), [window](const rect &r) {
        return r.left <= 0 || r.top <= 0 || r.right >= window->width || r.bottom >= window->height;
    });
    intptr_t result = window->procedure(window, WIN_PAINT, msg->wparam, msg->lparam);
    if (edge && live(window))
        window->procedure(window, WIN_NCPAINT, 1, 0);
    draw_caret(window);
    return result;
}

void win_post_quit(int code)
{
    win_post_thread(0, WIN_QUIT, uintptr_t(code), 0);
}

uint32_t win_message_time(void)
{
    return current_queue()->last_time;
}

void win_invalidate(win_window *window)
{
    if (live(window))
        invalidate(window, {rect{0, 0, window->width, window->height}}, WIN_INVALIDATE_ERASE);
}

void win_invalidate_rect(win_window *window, int left, int top, int right, int bottom, int flags)
{
    if (!live(window) || right <= left || bottom <= top)
        return;
    invalidate(window, {rect{left, top, right, bottom}}, flags);
}

void win_invalidate_region(win_window *window, const win_region *region, int flags)
{
    if (!live(window))
        return;
    if (!region)
        invalidate(window, {rect{0, 0, window->width, window->height}}, flags);
    else
        invalidate(window, region->rects, flags);
}

void win_validate(win_window *window)
{
    if (!live(window))
        return;
    window->update.clear();
    window->erase = false;
}

void win_validate_rect(win_window *window, int left, int top, int right, int bottom)
{
    if (!live(window) || right <= left || bottom <= top)
        return;
    window->update = win_internal::combine_rects(window->update, {rect{left, top, right, bottom}}, WIN_RGN_DIFF);
    if (window->update.empty())
        window->erase = false;
}

int win_needs_paint(win_window *window)
{
    return live(window) && !window->update.empty() ? 1 : 0;
}

int win_get_update_region(win_window *window, win_region *region)
{
    if (!live(window) || !region)
        return WIN_REGION_ERROR;
    region->rects = window->update;
    return region->rects.empty() ? WIN_NULLREGION
                                 : region->rects.size() == 1 ? WIN_SIMPLEREGION : WIN_COMPLEXREGION;
}

win_dc *win_begin_paint(win_window *window, win_paint *paint)
{
    if (!paint)
        return nullptr;
    *paint = win_paint{};
    win_dc *dc = win_get_dc(window);
    if (!dc)
        return nullptr;
    // The context draws only where the window was invalid; the window is valid from now on.
    win_region update;
    update.rects = std::exchange(window->update, {});
    bool erase = std::exchange(window->erase, false);
    win_dc_select_clip_region(dc, &update);
    win_region_box(&update, &paint->left, &paint->top, &paint->right, &paint->bottom);
    paint->dc = dc;
    if (erase)
        paint->erase = win_send(window, WIN_ERASEBKGND, reinterpret_cast<uintptr_t>(dc), 0) == 0;
    return dc;
}

void win_end_paint(win_window *window, const win_paint *paint)
{
    if (paint && paint->dc)
        win_release_dc(window, paint->dc);
}

int win_scroll(win_window *window, int dx, int dy, const int *area)
{
    if (!live(window))
        return WIN_REGION_ERROR;
    rect scrolled = area ? rect{area[0], area[1], area[2], area[3]} : rect{0, 0, window->width, window->height};
    scrolled = rect{std::max(scrolled.left, 0), std::max(scrolled.top, 0), std::min(scrolled.right, window->width),
                    std::min(scrolled.bottom, window->height)};
    if (scrolled.right <= scrolled.left || scrolled.bottom <= scrolled.top || (dx == 0 && dy == 0))
        return WIN_NULLREGION;
    int width = scrolled.right - scrolled.left, height = scrolled.bottom - scrolled.top;
    if (win_dc *dc = win_get_dc(window)) {
        if (win_dc *before = win_dc_copy(dc)) {
            win_dc_set_clip(dc, scrolled.left, scrolled.top, scrolled.right, scrolled.bottom);
            win_dc_blt(dc, scrolled.left + dx, scrolled.top + dy, width, height, before, scrolled.left,
                       scrolled.top, 13);
            win_dc_clear_clip(dc);
            win_dc_destroy(before);
        }
        win_release_dc(window, dc);
    }
    // What was invalid inside the area moves with its pixels; what the move uncovered is
    // invalid now, to be erased.
    const std::vector<rect> in{scrolled};
    const std::vector<rect> moved{rect{scrolled.left + dx, scrolled.top + dy, scrolled.right + dx,
                                       scrolled.bottom + dy}};
    std::vector<rect> carried = win_internal::combine_rects(window->update, in, WIN_RGN_AND);
    for (rect &r : carried)
        r = rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    carried = win_internal::combine_rects(carried, in, WIN_RGN_AND);
    std::vector<rect> uncovered = win_internal::combine_rects(in, moved, WIN_RGN_DIFF);
    window->update = win_internal::combine_rects(
        win_internal::combine_rects(window->update, in, WIN_RGN_DIFF), carried, WIN_RGN_OR);
    invalidate(window, uncovered, WIN_INVALIDATE_ERASE);
    return uncovered.empty() ? WIN_NULLREGION : uncovered.size() == 1 ? WIN_SIMPLEREGION : WIN_COMPLEXREGION;
}

int win_set_timer(win_window *window, uintptr_t id, uint32_t milliseconds)
{
    if (!live(window))
        return 1;
    thread_queue *queue = window->owner;
    uint32_t due = now(queue) + milliseconds;
    for (timer &t : queue->timers) {
        if (t.window == window && t.id == id) {
            t.interval = milliseconds;
            t.due = due;
            return 0;
        }
    }
    queue->timers.push_back(timer{window, id, milliseconds, due, nullptr});
    return 0;
}

uintptr_t win_set_thread_timer(uint32_t milliseconds, win_timer_proc procedure)
{
    static std::atomic<uintptr_t> last_id{0};
    if (!procedure)
        return 0;
    thread_queue *queue = current_queue();
    uintptr_t id = ++last_id;
    queue->timers.push_back(timer{nullptr, id, milliseconds, now(queue) + milliseconds, procedure});
    return id;
}

int win_kill_thread_timer(uintptr_t id)
{
    auto &timers = current_queue()->timers;
    size_t before = timers.size();
    std::erase_if(timers, [&](const timer &t) { return !t.window && t.id == id; });
    return timers.size() == before ? 1 : 0;
}

int win_kill_timer(win_window *window, uintptr_t id)
{
    if (!live(window))
        return 1;
    auto &timers = window->owner->timers;
    size_t before = timers.size();
    std::erase_if(timers, [&](const timer &t) { return t.window == window && t.id == id; });
    return timers.size() == before ? 1 : 0;
}

void win_use_manual_clock(void)
{
    thread_queue *queue = current_queue();
    queue->manual_now = now(queue);
    queue->manual_clock = true;
}

void win_advance_clock(uint32_t milliseconds)
{
    thread_queue *queue = current_queue();
    if (queue->manual_clock)
        queue->manual_now += milliseconds;
}

uint32_t win_clock(void)
{
    return now(current_queue());
}

uint32_t win_clock_coarse(void)
{
    thread_queue *queue = current_queue();
    if (queue->manual_clock)
        return queue->manual_now;
    // The steady clock counts on the monotonic clock, whose coarse reading is the same count
    // taken at the last tick, without asking the clock source.
    timespec t{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0)
        return now(queue);
    const int64_t ms = int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    const int64_t epoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(queue->epoch.time_since_epoch()).count();
    return uint32_t(ms > epoch ? ms - epoch : 0);
}

void win_script_dialog_answer(int32_t answer)
{
    current_queue()->dialog_answers.push_back(answer);
}

int win_take_dialog_answer(int32_t *answer)
{
    auto &answers = current_queue()->dialog_answers;
    if (answers.empty())
        return 0;
    if (answer)
        *answer = answers.front();
    answers.pop_front();
    return 1;
}

win_window *win_set_focus(win_window *window)
{
    thread_queue *queue = current_queue();
    if (window && !live(window))
        return nullptr;
    win_window *old = queue->focus;
    if (old == window)
        return old;
    queue->focus = window;
    if (old)
        old->procedure(old, WIN_KILLFOCUS, uintptr_t(window), 0);
    if (window && queue->focus == window)
        window->procedure(window, WIN_SETFOCUS, uintptr_t(old), 0);
    return old;
}

win_window *win_get_focus(void)
{
    return current_queue()->focus;
}

int win_create_caret(win_window *window, int width, int height)
{
    if (!live(window))
        return 1;
    win_destroy_caret();
    thread_queue *queue = current_queue();
    queue->caret = window;
    queue->caret_width = std::max(1, width);
    queue->caret_height = std::max(1, height);
    queue->caret_x = queue->caret_y = 0;
    queue->caret_hides = 1;
    return 0;
}

int win_destroy_caret(void)
{
    thread_queue *queue = current_queue();
    if (!queue->caret)
        return 1;
    if (queue->caret_hides == 0)
        repaint_caret(queue);
    queue->caret = nullptr;
    return 0;
}

int win_show_caret(win_window *window)
{
    thread_queue *queue = current_queue();
    if (!queue->caret || (window && window != queue->caret) || queue->caret_hides == 0)
        return 1;
    if (--queue->caret_hides == 0)
        repaint_caret(queue);
    return 0;
}

int win_hide_caret(win_window *window)
{
    thread_queue *queue = current_queue();
    if (!queue->caret || (window && window != queue->caret))
        return 1;
    if (queue->caret_hides++ == 0)
        repaint_caret(queue);
    return 0;
}

int win_set_caret_pos(int x, int y)
{
    thread_queue *queue = current_queue();
    if (!queue->caret)
        return 1;
    if (x == queue->caret_x && y == queue->caret_y)
        return 0;
    if (queue->caret_hides == 0)
        repaint_caret(queue);
    queue->caret_x = x;
    queue->caret_y = y;
    if (queue->caret_hides == 0)
        repaint_caret(queue);
    return 0;
}

int win_get_caret_pos(int *x, int *y)
{
    const thread_queue *queue = current_queue();
    if (!queue->caret)
        return 1;
    if (x)
        *x = queue->caret_x;
    if (y)
        *y = queue->caret_y;
    return 0;
}

win_window *win_set_capture(win_window *window)
{
    thread_queue *queue = current_queue();
    win_window *old = queue->capture;
    if (live(window)) {
        queue->capture = window;
        // The pointer is grabbed, so that motion outside the window still comes to it.
        int x, y;
        if (win_window *top = top_of(window, &x, &y); top->display)
            display()->grab(top->display, 1);
    }
    return old;
}

void win_release_capture(void)
{
    thread_queue *queue = current_queue();
    win_window *old = queue->capture;
    queue->capture = nullptr;
    if (old && display())
        display()->grab(nullptr, 0);
    if (old)
        old->procedure(old, WIN_CAPTURECHANGED, 0, 0);
}

win_window *win_get_capture(void)
{
    return current_queue()->capture;
}

win_window *win_activate(win_window *window)
{
    thread_queue *queue = current_queue();
    if (window && !live(window))
        return nullptr;
    win_window *old = queue->active;
    if (old == window)
        return old;
    queue->active = window;
    // Caption strips show whether their window is the active one.
    for (win_window *changed : {old, window})
        if (changed && changed->caption)
            changed->display_dirty = true;
    // The display's keyboard focus follows, so that no window manager is needed: to the
    // window's own X window, or for a document of a client (a dialog's owner coming back as
    // it closes) to its frame's.
    win_window *shown = window;
    while (shown && !shown->display && shown->parent)
        shown = shown->parent;
    if (shown && shown->display && !t_from_display)
        display()->focus(shown->display);
    if (!old != !window) {
        // The application as a whole gains or loses activation.
        const std::vector<win_window *> windows = queue->windows;
        for (win_window *each : windows)
            if (live(each) && !each->parent)
                each->procedure(each, WIN_ACTIVATEAPP, window ? 1 : 0, 0);
        if ((window && !live(window)) || (old && !live(old)))
            return nullptr;
    }
    if (old)
        old->procedure(old, WIN_ACTIVATE, 0, intptr_t(window));
    if (window)
        window->procedure(window, WIN_ACTIVATE, 1, intptr_t(old));
    // Only a palette display has colours to hand to the window becoming active.
    if (window && live(window) && win_system_palette_size() > 0)
        window->procedure(window, WIN_QUERYNEWPALETTE, 0, 0);
    return old;
}

win_window *win_get_active(void)
{
    return current_queue()->active;
}

int win_keyboard_layouts(uint32_t *layouts, int maximum)
{
    const std::vector<uint32_t> &list = installed_layouts();
    int n = std::min(int(list.size()), maximum);
    for (int i = 0; layouts && i < n; ++i)
        layouts[i] = list[size_t(i)];
    return n;
}

uint32_t win_keyboard_layout(void)
{
    return installed_layouts().front();
}

int win_activate_keyboard_layout(uint32_t layout)
{
    std::vector<uint32_t> &list = installed_layouts();
    auto found = std::find(list.begin(), list.end(), layout);
    if (found == list.end())
        return 1;
    std::rotate(list.begin(), found, found + 1);
    return 0;
}

uint32_t win_key_character(uint32_t virtual_key, int shift)
{
    if (virtual_key >= 'A' && virtual_key <= 'Z')
        return shift ? virtual_key : virtual_key + 32;
    if (virtual_key >= 96 && virtual_key <= 105)   // the numeric keypad's digits
        return '0' + (virtual_key - 96);
    for (const layout_key &k : us_keys)
        if (k.key == virtual_key)
            return uint8_t(shift ? k.shifted : k.plain);
    return 0;
}

int win_key_is_dead(uint32_t virtual_key, int shift)
{
    if (win_keyboard_layout() != WIN_LAYOUT_US_INTERNATIONAL)
        return 0;
    for (const dead_key &k : international_dead_keys)
        if (k.key == virtual_key && k.shifted == (shift != 0))
            return 1;
    return 0;
}

uint32_t win_dead_key_compose(uint32_t accent, uint32_t base)
{
    if (win_keyboard_layout() != WIN_LAYOUT_US_INTERNATIONAL)
        return 0;
    for (const composition &c : international_compositions)
        if (uint8_t(c.accent) == accent && uint8_t(c.base) == base)
            return c.composed;
    return 0;
}

int32_t win_character_key(uint32_t character)
{
    if (character >= 'a' && character <= 'z')
        return int32_t(character - 32);
    if (character >= 'A' && character <= 'Z')
        return int32_t(character) | 0x100;
    for (const layout_key &k : us_keys) {
        if (k.key >= 96 && k.key <= 111)
            continue;   // the main keyboard's keys come first
        if (uint8_t(k.plain) == character)
            return k.key;
        if (uint8_t(k.shifted) == character)
            return k.key | 0x100;
    }
    return -1;
}

}  // extern "C"

namespace {

// A key message and the character messages it brings. `dead` says whether the key is a dead
// one: -1 as the window system's layout says (synthetic input), 0 or 1 as the display's
// keymap said, which then also composed the character itself.
void key_input(uint32_t message, uint32_t virtual_key, uint32_t character, int dead)
{
    thread_queue *queue = current_queue();
    uint8_t vk = uint8_t(virtual_key);
    bool down = message == WIN_KEYDOWN || message == WIN_SYSKEYDOWN;
    bool up = message == WIN_KEYUP || message == WIN_SYSKEYUP;
    if (down) {
        if (vk == WIN_VK_CAPS_LOCK)   // Caps Lock toggles on each press
            queue->keys[vk] ^= 0x1;
        queue->keys[vk] |= 0x80;
    } else if (up) {
        queue->keys[vk] &= uint8_t(~0x80);
    }
    // The scan code stands in bits 16 to 23 of lparam, as the platform puts it; Shift and Ctrl
    // as they are with this key.
    intptr_t lparam = intptr_t((uint32_t(vk) << 16) | 1u | (up ? 0xC0000000u : 0u) |
                               ((queue->keys[WIN_VK_SHIFT] & 0x80) ? WIN_KEY_SHIFT_HELD : 0u) |
                               ((queue->keys[WIN_VK_CONTROL] & 0x80) ? WIN_KEY_CONTROL_HELD : 0u));
    win_window *target = queue->focus;
    // With no window holding the focus the active window gets the keys, as system keys.
    if (!target && live(queue->active)) {
        target = queue->active;
        if (message == WIN_KEYDOWN)
            message = WIN_SYSKEYDOWN;
        else if (message == WIN_KEYUP)
            message = WIN_SYSKEYUP;
    }
    push(queue, win_msg{target, message, virtual_key, lparam, now(queue)});
    bool shift = queue->keys[WIN_VK_SHIFT] & 0x80, control = queue->keys[WIN_VK_CONTROL] & 0x80,
         alt = queue->keys[WIN_VK_ALT] & 0x80;
    if (dead == 1 && message == WIN_KEYDOWN) {
        if (character)
            push(queue, win_msg{target, WIN_DEADCHAR, character, lparam, now(queue)});
        return;
    }
    if (dead < 0 && message == WIN_KEYDOWN && !control && !alt && win_key_is_dead(vk, shift)) {
        queue->dead_accent = win_key_character(vk, shift);
        push(queue, win_msg{target, WIN_DEADCHAR, queue->dead_accent, lparam, now(queue)});
        return;
    }
    if (down && character) {
        uint32_t char_message = message == WIN_SYSKEYDOWN ? WIN_SYSCHAR : WIN_CHAR;
        if (uint32_t accent = std::exchange(queue->dead_accent, 0); accent && message == WIN_KEYDOWN) {
            if (uint32_t composed = win_dead_key_compose(accent, character)) {
                character = composed;
            } else {
                push(queue, win_msg{target, char_message, accent, lparam, now(queue)});
                if (character == ' ')
                    return;
            }
        }
        push(queue, win_msg{target, char_message, character, lparam, now(queue)});
    }
}

}  // namespace

extern "C" {

void win_key_input(uint32_t message, uint32_t virtual_key, uint32_t character)
{
    key_input(message, virtual_key, character, -1);
}

void win_mouse_input(win_window *window, uint32_t message, int x, int y)
{
    thread_queue *queue = current_queue();
    win_window *target = queue->capture ? queue->capture : window;
    uintptr_t buttons = 0;
    // A double click is a press too.
    if (message == WIN_LBUTTONDOWN || message == WIN_LBUTTONDBLCLK)
        queue->keys[WIN_VK_LEFT_BUTTON] |= 0x80;
    if (message == WIN_LBUTTONUP)
        queue->keys[WIN_VK_LEFT_BUTTON] &= uint8_t(~0x80);
    if (message == WIN_RBUTTONDOWN || message == WIN_RBUTTONDOWN + 2)
        queue->keys[WIN_VK_RIGHT_BUTTON] |= 0x80;
    if (message == WIN_RBUTTONUP)
        queue->keys[WIN_VK_RIGHT_BUTTON] &= uint8_t(~0x80);
    if (queue->keys[WIN_VK_LEFT_BUTTON] & 0x80)
        buttons |= 0x1;
    if (queue->keys[WIN_VK_RIGHT_BUTTON] & 0x80)
        buttons |= 0x2;
    intptr_t lparam = intptr_t((uint32_t(y & 0xFFFF) << 16) | uint32_t(x & 0xFFFF));
    queue->cursor_x = x;
    queue->cursor_y = y;
    win_client_to_screen(window, &queue->cursor_x, &queue->cursor_y);
    bool press = message == WIN_LBUTTONDOWN || message == WIN_RBUTTONDOWN || message == WIN_MBUTTONDOWN;
    if (press && !queue->capture && live(window)) {
        // The top-level window, and the document of a multiple-document client on the way.
        win_window *top = window, *document = nullptr;
        for (; top->parent; top = top->parent)
            if (!document && top->parent->class_name == "mdiclient")
                document = top;
        bool inactive_document = document && win_send(document->parent, WIN_MDIGETACTIVE, 0, 0) !=
                                                 intptr_t(document);
        if (top != queue->active || inactive_document) {
            intptr_t answer = window->procedure(window, WIN_MOUSEACTIVATE, uintptr_t(top),
                                                intptr_t((message << 16) | 1));
            if (answer != WIN_MA_NOACTIVATE && answer != WIN_MA_NOACTIVATEANDEAT) {
                if (live(top))
                    win_activate(top);
                if (inactive_document && live(document))
                    win_send(document->parent, WIN_MDIACTIVATE, uintptr_t(document), 0);
            }
            if (answer == WIN_MA_ACTIVATEANDEAT || answer == WIN_MA_NOACTIVATEANDEAT)
                return;
        }
    }
    push(queue, win_msg{target, message, buttons, lparam, now(queue)});
}

void win_get_cursor_pos(int *x, int *y)
{
    thread_queue *queue = current_queue();
    if (x)
        *x = queue->cursor_x;
    if (y)
        *y = queue->cursor_y;
}

win_window *win_window_from_point(int x, int y)
{
    // Top-level windows made later lie above those made earlier; children above their
    // parent, the last of them on top.
    // A top-level window's strip on a display is its own, above its client area.
    auto holds = [](win_window *w, int px, int py) {
        return w->shown && px >= w->x && py >= w->y && px < w->x + w->width &&
               py < w->y + client_top(w) + w->height;
    };
    std::vector<win_window *> windows = current_queue()->windows;
    win_window *found = nullptr;
    for (auto it = windows.rbegin(); it != windows.rend() && !found; ++it)
        if (!(*it)->parent && holds(*it, x, y))
            found = *it;
    if (!found)
        return nullptr;
    x -= found->x;
    y -= found->y + client_top(found);
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (auto it = found->children.rbegin(); it != found->children.rend(); ++it) {
            if (holds(*it, x, y) && y < (*it)->y + pointer_height(*it)) {
                found = *it;
                x -= found->x;
                y -= found->y;
                deeper = true;
                break;
            }
        }
    }
    return found;
}

int16_t win_key_state(uint32_t virtual_key)
{
    uint8_t state = current_queue()->keys[uint8_t(virtual_key)];
    return int16_t(((state & 0x80) ? 0x8000 : 0) | (state & 0x1));
}

uint32_t win_add_atom(const char *name)
{
    if (!name || !*name)
        return 0;
    std::lock_guard<std::mutex> hold(g_registry);
    for (size_t i = 0; i < g_atoms.size(); ++i) {
        if (g_atoms[i].uses > 0 && g_atoms[i].name == name) {
            ++g_atoms[i].uses;
            return uint32_t(i) + 0xC000u;
        }
    }
    g_atoms.push_back(atom{name, 1});
    return uint32_t(g_atoms.size() - 1) + 0xC000u;
}

uint32_t win_register_message(const char *name)
{
    return win_add_atom(name);
}

uint32_t win_find_atom(const char *name)
{
    if (!name || !*name)
        return 0;
    std::lock_guard<std::mutex> hold(g_registry);
    for (size_t i = 0; i < g_atoms.size(); ++i)
        if (g_atoms[i].uses > 0 && g_atoms[i].name == name)
            return uint32_t(i) + 0xC000u;
    return 0;
}

void win_delete_atom(uint32_t id)
{
    std::lock_guard<std::mutex> hold(g_registry);
    if (id >= 0xC000u && id - 0xC000u < g_atoms.size() && g_atoms[id - 0xC000u].uses > 0)
        --g_atoms[id - 0xC000u].uses;
}

uint32_t win_register_format(const char *name)
{
    if (!name || !*name)
        return 0;
    std::lock_guard<std::mutex> hold(g_registry);
    for (size_t i = 0; i < g_formats.size(); ++i)
        if (g_formats[i] == name)
            return uint32_t(i) + 0xC000u + 0x1000u;
    g_formats.push_back(name);
    return uint32_t(g_formats.size() - 1) + 0xC000u + 0x1000u;
}

size_t win_format_name(uint32_t format, char *buffer, size_t size)
{
    std::lock_guard<std::mutex> hold(g_registry);
    std::string name;
    if (format >= 0xD000u && format - 0xD000u < g_formats.size())
        name = g_formats[format - 0xD000u];
    else if (format >= 0xC000u && format - 0xC000u < g_atoms.size() && g_atoms[format - 0xC000u].uses > 0)
        name = g_atoms[format - 0xC000u].name;
    else
        return 0;
    if (buffer && size) {
        size_t n = std::min(name.size(), size - 1);
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
    }
    return name.size();
}

struct win_cursor {
    int which;                  // a system cursor, or 0 for a module's picture
    std::string module, name;   // lower case
    int width = 0, height = 0, hot_x = 0, hot_y = 0;
    std::vector<uint8_t> and_plane, xor_plane;
    bool changed = false;       // the display has not seen this picture yet
};

namespace {
// Module cursors live as long as the process: the toolkit caches them by name.
std::mutex g_cursor_lock;
std::vector<std::unique_ptr<win_cursor>> g_module_cursors;

std::string lower(const char *text)
{
    std::string s = text ? text : "";
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

win_cursor *win_system_cursor(int which)
{
    static win_cursor cursors[4];
    static std::once_flag numbered;
    std::call_once(numbered, [] {
        for (int i = 0; i < 4; ++i)
            cursors[i].which = WIN_CURSOR_ARROW + i;
    });
    return which >= 1 && which <= 4 ? &cursors[which - 1] : nullptr;
}

win_cursor *win_register_cursor(const char *module, const char *name, int width, int height, int hot_x, int hot_y,
                                const uint8_t *and_plane, const uint8_t *xor_plane)
{
    if (!name || !*name || width < 1 || width > 64 || height < 1 || height > 64 || !and_plane || !xor_plane)
        return nullptr;
    const size_t bytes = size_t(width + 15) / 16 * 2 * size_t(height);
    std::lock_guard<std::mutex> hold(g_cursor_lock);
    const std::string m = lower(module), n = lower(name);
    win_cursor *cursor = nullptr;
    for (auto &c : g_module_cursors)
        if (c->module == m && c->name == n)
            cursor = c.get();
    if (!cursor) {
        g_module_cursors.push_back(std::make_unique<win_cursor>());
        cursor = g_module_cursors.back().get();
        cursor->which = 0;
        cursor->module = m;
        cursor->name = n;
    }
    cursor->width = width;
    cursor->height = height;
    cursor->hot_x = std::clamp(hot_x, 0, width - 1);
    cursor->hot_y = std::clamp(hot_y, 0, height - 1);
    cursor->and_plane.assign(and_plane, and_plane + bytes);
    cursor->xor_plane.assign(xor_plane, xor_plane + bytes);
    cursor->changed = true;
    return cursor;
}

win_cursor *win_load_cursor(const char *module, const char *name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_cursor_lock);
    const std::string m = lower(module), n = lower(name);
    for (auto &c : g_module_cursors)
        if (c->module == m && c->name == n)
            return c.get();
    return nullptr;
}

int win_cursor_shape(const win_cursor *cursor, int *width, int *height, int *hot_x, int *hot_y)
{
    if (!cursor || cursor->which != 0)
        return 1;
    *width = cursor->width;
    *height = cursor->height;
    *hot_x = cursor->hot_x;
    *hot_y = cursor->hot_y;
    return 0;
}

int win_cursor_planes(const win_cursor *cursor, const uint8_t **and_plane, const uint8_t **xor_plane)
{
    if (!cursor || cursor->which != 0 || !and_plane || !xor_plane)
        return 1;
    std::lock_guard<std::mutex> hold(g_cursor_lock);
    *and_plane = cursor->and_plane.data();
    *xor_plane = cursor->xor_plane.data();
    return 0;
}

win_cursor *win_set_cursor(win_cursor *cursor)
{
    thread_queue *queue = current_queue();
    win_cursor *old = queue->cursor;
    queue->cursor = cursor;
    const win_display *shown = cursor ? display() : nullptr;
    if (shown && cursor->which)
        shown->set_cursor(cursor->which);
    else if (shown) {
        std::lock_guard<std::mutex> hold(g_cursor_lock);
        shown->set_cursor_image(cursor, std::exchange(cursor->changed, false), cursor->width, cursor->height,
                                cursor->hot_x, cursor->hot_y, cursor->and_plane.data(), cursor->xor_plane.data());
    }
    return old;
}

int win_read_screen(int x, int y, int width, int height, uint32_t *pixels)
{
    const win_display *shown = display();
    if (!shown || !pixels || width <= 0 || height <= 0)
        return 1;
    present_windows(current_queue());
    shown->sync();
    return shown->read_screen(x, y, width, height, pixels) ? 0 : 1;
}

win_cursor *win_get_cursor(void)
{
    return current_queue()->cursor;
}

std::atomic<int> g_system_version{4 * 256 + 0};

void win_set_system_version(int version)
{
    g_system_version = version;
}

void win_work_area(int *left, int *top, int *right, int *bottom)
{
    *left = 0;
    *top = 0;
    *right = win_system_metric(WIN_METRIC_SCREEN_WIDTH);
    *bottom = win_system_metric(WIN_METRIC_SCREEN_HEIGHT);
}

int win_system_metric(int index)
{
    // A program sizes its first window by the screen: asking for it chooses the display.
    if ((index == WIN_METRIC_SCREEN_WIDTH || index == WIN_METRIC_SCREEN_HEIGHT || index == WIN_METRIC_SCREEN_DPI) &&
        choose_display() && display()) {
        int width, height, depth, dpi;
        display()->screen(&width, &height, &depth, &dpi);
        return index == WIN_METRIC_SCREEN_WIDTH ? width : index == WIN_METRIC_SCREEN_HEIGHT ? height : dpi;
    }
    switch (index) {
    case WIN_METRIC_FULLSCREEN_WIDTH:
        return win_system_metric(WIN_METRIC_SCREEN_WIDTH);
    case WIN_METRIC_FULLSCREEN_HEIGHT:
        return win_system_metric(WIN_METRIC_SCREEN_HEIGHT) - win_system_metric(WIN_METRIC_CAPTION);
    case WIN_METRIC_SCREEN_WIDTH:
        return 1024;
    case WIN_METRIC_SCREEN_HEIGHT:
        return 768;
    case WIN_METRIC_SCREEN_DPI:
        return 96;
    case WIN_METRIC_VSCROLL_WIDTH:
    case WIN_METRIC_HSCROLL_HEIGHT:
        return 16;
    case WIN_METRIC_CAPTION:
    case WIN_METRIC_MENU:
        return 19;
    case WIN_METRIC_FRAME:
        return 4;
    case WIN_METRIC_BORDER:
        return 1;
    case WIN_METRIC_EDGE:
        return 2;
    case WIN_METRIC_DOUBLE_CLICK_WIDTH:
        return win_profile_int("windows", "DoubleClickWidth", 4);
    case WIN_METRIC_DOUBLE_CLICK_HEIGHT:
        return win_profile_int("windows", "DoubleClickHeight", 4);
    case WIN_METRIC_DOUBLE_CLICK_TIME:
        return win_profile_int("windows", "DoubleClickSpeed", 500);
    case WIN_METRIC_KEYBOARD_TYPE:
        return 4;
    case WIN_METRIC_FUNCTION_KEYS:
        return 12;
    case WIN_METRIC_VERSION:
        return g_system_version;
    default:
        return 0;
    }
}

int win_profile_int(const char *section, const char *key, int fallback)
{
    if (!section || !key)
        return fallback;
    std::string name = std::string("WIN_PROFILE_") + section + "_" + key;
    const char *value = std::getenv(name.c_str());
    if (!value || !*value)
        return fallback;
    char *end = nullptr;
    long parsed = std::strtol(value, &end, 10);
    return *end == '\0' ? int(parsed) : fallback;
}

int win_user_language(void)
{
    const char *value = std::getenv("WIN_USER_LANGUAGE");
    char *end = nullptr;
    long parsed = value && *value ? std::strtol(value, &end, 10) : 0;
    if (value && *value && *end == '\0' && parsed > 0)
        return int(parsed & 0x3FF);
    // The user's language is the locale's: an Arabic or Hebrew LANG is a right-to-left user.
    return win_system_langid() & 0x3FF;
}

uint16_t win_system_langid(void)
{
    struct locale_id {
        const char *locale;
        uint16_t id;
    };
    // Longer names first, so that a language with a territory wins over the language alone.
    static const locale_id table[] = {
        {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_IE", 6153}, {"en_NZ", 5129},
        {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"de_LU", 4103}, {"fr_FR", 1036}, {"fr_BE", 2060},
        {"fr_CA", 3084}, {"fr_CH", 4108}, {"it_IT", 1040}, {"it_CH", 2064}, {"es_ES", 3082}, {"es_MX", 2058},
        {"es_AR", 11274}, {"es_CL", 13322}, {"es_CO", 9226}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"nl_NL", 1043},
        {"nl_BE", 2067}, {"sv_SE", 1053}, {"sv_FI", 2077}, {"da_DK", 1030}, {"nb_NO", 1044}, {"nn_NO", 2068},
        {"fi_FI", 1035}, {"is_IS", 1039}, {"pl_PL", 1045}, {"cs_CZ", 1029}, {"sk_SK", 1051}, {"sl_SI", 1060},
        {"hr_HR", 1050}, {"hu_HU", 1038}, {"ro_RO", 1048}, {"bg_BG", 1026}, {"ru_RU", 1049}, {"uk_UA", 1058},
        {"el_GR", 1032}, {"tr_TR", 1055}, {"he_IL", 1037}, {"ar_SA", 1025}, {"ar_IQ", 2049}, {"ar_EG", 3073},
        {"ar_LY", 4097}, {"ar_DZ", 5121}, {"ar_MA", 6145}, {"ar_TN", 7169}, {"ar_OM", 8193}, {"ar_YE", 9217},
        {"ar_SY", 16385}, {"ar_JO", 17409}, {"ar_LB", 18433}, {"ar_KW", 19457}, {"ar_AE", 20481},
        {"ar_BH", 21505}, {"ar_QA", 22529}, {"et_EE", 1061}, {"lv_LV", 1062}, {"lt_LT", 1063}, {"ca_ES", 1027},
        {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"ja_JP", 1041}, {"ko_KR", 1042}, {"th_TH", 1054},
        {"vi_VN", 1066}, {"id_ID", 1057}, {"hi_IN", 1081}, {"C", 1033}, {"POSIX", 1033},
    };
    const char *lang = std::getenv("LANG");
    if (!lang || !*lang)
        return 1033;
    std::string name(lang, std::strcspn(lang, ".@"));
    for (const locale_id &row : table)
        if (name == row.locale)
            return row.id;
    return 1033;
}

int win_taskbar_rect(int *left, int *top, int *right, int *bottom)
{
    const char *value = std::getenv("WIN_TASKBAR");
    int l = 0, t = 0, r = 0, b = 0;
    char extra = 0;
    if (!value || std::sscanf(value, "%d,%d,%d,%d%c", &l, &t, &r, &b, &extra) != 4 || r <= l || b <= t)
        return 0;
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
    return 1;
}

int win_beep(void)
{
    std::lock_guard<std::mutex> hold(g_registry);
    ++g_beeps;
    return 1;
}

int win_beep_count(void)
{
    std::lock_guard<std::mutex> hold(g_registry);
    return g_beeps;
}

std::atomic<int> g_display_depth{24};

void win_set_display_depth(int bits)
{
    if (bits == 1 || bits == 4 || bits == 8 || bits == 24) {
        g_display_depth = bits;
        win_internal::reset_system_palette(bits);
    }
}

int win_display_depth(void) { return g_display_depth; }

std::mutex g_clipboard_lock;
std::vector<std::string> g_clipboard_names;
// A format's data. Blocks are shared, so that a reader holding one (win_clipboard_hold) keeps
// it while the clipboard changes under it.
struct clipboard_block {
    uint8_t *bytes = nullptr; // from malloc, owned
    size_t size = 0;
    clipboard_block(uint8_t *b, size_t n) : bytes(b), size(n) {}
    clipboard_block(const clipboard_block &) = delete;
    clipboard_block &operator=(const clipboard_block &) = delete;
    ~clipboard_block() { std::free(bytes); }
    std::string text() const { return std::string(reinterpret_cast<const char *>(bytes), size); }
};
using shared_block = std::shared_ptr<const clipboard_block>;
shared_block make_block(const void *data, size_t size)
{
    auto *bytes = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    if (!bytes)
        return nullptr;
    if (size)
        std::memcpy(bytes, data, size);
    return std::make_shared<const clipboard_block>(bytes, size);
}
std::map<uint32_t, shared_block> g_clipboard_data;
bool g_clipboard_open = false;
// With a display: the process's data changed since it last took the X clipboard, and what a
// get brought from another client's clipboard (valid until the next get of the format).
bool g_clipboard_changed = false;
int g_clipboard_sequence = 0;
std::map<uint32_t, shared_block> g_clipboard_fetched;

// The process's clipboard as X selection targets, for the display to serve.
void offer_clipboard(const win_display *shown)
{
    using namespace win_selection;
    // A registered format goes out as its block stands (the display takes its own copy);
    // the others as text made here.
    struct offer {
        std::string name, data;
        const clipboard_block *block = nullptr;
    };
    std::vector<offer> offers;
    auto bytes = [](const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); };
    auto unicode = g_clipboard_data.find(WIN_CF_UNICODETEXT);
    auto text = g_clipboard_data.find(WIN_CF_TEXT);
    if (unicode != g_clipboard_data.end()) {
        std::string utf8 = utf16_to_utf8(unicode->second->bytes, unicode->second->size);
        offers.push_back({"UTF8_STRING", utf8});
        offers.push_back({"text/plain;charset=utf-8", utf8});
        if (text == g_clipboard_data.end())
            offers.push_back({"STRING", utf8_to_latin1(bytes(utf8), utf8.size())});
    }
    if (text != g_clipboard_data.end()) {
        std::string latin1 = text->second->text();
        latin1 = latin1.substr(0, latin1.find('\0'));
        offers.push_back({"STRING", latin1});
        if (unicode == g_clipboard_data.end()) {
            std::string utf8 = latin1_to_utf8(bytes(latin1), latin1.size());
            offers.push_back({"UTF8_STRING", utf8});
            offers.push_back({"text/plain;charset=utf-8", utf8});
        }
    }
    for (const auto &[format, data] : g_clipboard_data) {
        std::string bmp;
        if (format == WIN_CF_DIB && dib_to_bmp(data->bytes, data->size, bmp))
            offers.push_back({"image/bmp", bmp});
        else if (format >= 0xC000 && format - 0xC000 < g_clipboard_names.size())
            offers.push_back({g_clipboard_names[format - 0xC000], std::string(), data.get()});
    }
    std::vector<win_display_target> targets;
    for (const offer &o : offers)
        targets.push_back({o.name.c_str(), o.block ? o.block->bytes : bytes(o.data), o.block ? o.block->size : o.data.size()});
    shown->own_clipboard(targets.data(), targets.size());
}

void append_bytes(void *context, const uint8_t *data, size_t size)
{
    static_cast<std::string *>(context)->append(reinterpret_cast<const char *>(data), size);
}

// A format from another client's clipboard: false when it has none to give.
bool fetch_clipboard(const win_display *shown, uint32_t format, std::string &out)
{
    using namespace win_selection;
    std::string got;
    auto fetch = [&](const char *target) {
        got.clear();
        return shown->fetch_clipboard(target, append_bytes, &got) == 1;
    };
    auto bytes = [](const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); };
    switch (format) {
    case WIN_CF_UNICODETEXT:
        if (fetch("UTF8_STRING")) {
            out = utf8_to_utf16(bytes(got), got.size());
        } else if (fetch("STRING")) {
            std::string utf8 = latin1_to_utf8(bytes(got), got.size());
            out = utf8_to_utf16(bytes(utf8), utf8.size());
        } else {
            return false;
        }
        return true;
    case WIN_CF_TEXT:
        if (fetch("STRING"))
            out = got.substr(0, got.find('\0'));
        else if (fetch("UTF8_STRING"))
            out = utf8_to_latin1(bytes(got), got.size());
        else
            return false;
        out += '\0';
        return true;
    case WIN_CF_DIB:
        return fetch("image/bmp") && bmp_to_dib(bytes(got), got.size(), out);
    default:
        if (format < 0xC000 || format - 0xC000 >= g_clipboard_names.size() ||
            !fetch(g_clipboard_names[format - 0xC000].c_str()))
            return false;
        out = std::move(got);
        return true;
    }
}

uint32_t win_clipboard_register(const char *name)
{
    if (!name || !*name)
        return 0;
    std::lock_guard<std::mutex> hold(g_clipboard_lock);
    for (size_t i = 0; i < g_clipboard_names.size(); ++i)
        if (g_clipboard_names[i] == name)
            return uint32_t(0xC000 + i);
    g_clipboard_names.push_back(name);
    return uint32_t(0xC000 + g_clipboard_names.size() - 1);
}

int win_clipboard_open(void)
{
    // The clipboard is the display's, when there is one.
    choose_display();
    std::lock_guard<std::mutex> hold(g_clipboard_lock);
    if (g_clipboard_open)
        return 0;
    g_clipboard_open = true;
    return 1;
}

int win_clipboard_close(void)
{
    std::lock_guard<std::mutex> hold(g_clipboard_lock);
    int was = g_clipboard_open ? 1 : 0;
    g_clipboard_open = false;
    // What was set goes on the X clipboard, for every client there.
    if (const win_display *shown = display(); shown && std::exchange(g_clipboard_changed, false))
        offer_clipboard(shown);
    return was;
}

int win_clipboard_empty(void)
{
    std::lock_guard<std::mutex> hold(g_clipboard_lock);
    if (!g_clipboard_open)
        return 0;
    g_clipboard_data.clear();
    g_clipboard_changed = true;
    ++g_clipboard_sequence;
    return 1;
}

int win_clipboard_sequence(void)
{
    std::lock_guard<std::mutex> hold(g_clipboard_lock);
    choose_display();
    // Another client that took the X clipboard made what is there now.
    const win_display *shown = display();
    if (shown && !g_clipboard_changed && !shown->owns_clipboard())
        return -1;
    return g_clipboard_sequence;
}

int win_clipboard_set(uint32_t format, const void *data, size_t size)
{
    void *buffer = win_clipboard_buffer(size);
    if (!buffer)
        return 0;
    if (size)
        std::memcpy(buffer, data, size);
    return win_clipboard_set_buffer(format, buffer, size);
}

void *win_clipboard_buffer(size_t size)
{
    return std::malloc(size ? size : 1);
}

int win_clipboard_set_buffer(uint32_t format, void *buffer, size_t size)
{
    std::lock_guard<std::mutex> hold(g_clipboard_lock);
    if (!buffer)
        return 0;
    shared_block block;
    try {
        block = std::make_shared<const clipboard_block>(static_cast<uint8_t *>(buffer), size);
    } catch (const std::bad_alloc &) {
        std::free(buffer);
        return 0;
    }
    if (!g_clipboard_open || !format)
        return 0;
    g_clipboard_data[format] = std::move(block);
    g_clipboard_changed = true;
    return 1;
}

namespace {

// The block of a format as a get finds it now; null when there is none.
shared_block current_block(uint32_t format)
{
    // While another X client holds the clipboard, its data is the clipboard's, also while this
    // program has it open to read (as every paste does), until it sets data of its own.
    choose_display();
    const win_display *shown = display();
    if (shown && !g_clipboard_changed && !shown->owns_clipboard()) {
        std::string fetched;
        if (!fetch_clipboard(shown, format, fetched))
            return nullptr;
        shared_block kept = make_block(fetched.data(), fetched.size());
        g_clipboard_fetched[format] = kept;
        return kept;
    }
    auto found = g_clipboard_data.find(format);
    return found == g_clipboard_data.end() ? nullptr : found->second;
}

} // namespace

const void *win_clipboard_get(uint32_t format, size_t *size)
{
    std::lock_guard<std::mutex> hold(g_clipboard_lock);
    shared_block block = current_block(format);
    if (!block)
        return nullptr;
    if (size)
        *size = block->size;
    return block->bytes;
}

const void *win_clipboard_hold(uint32_t format, size_t *size, void **held)
{
    *held = nullptr;
    std::lock_guard<std::mutex> hold(g_clipboard_lock);
    shared_block block = current_block(format);
    if (!block)
        return nullptr;
    auto *keep = new (std::nothrow) shared_block(block);
    if (!keep)
        return nullptr;
    *held = keep;
    if (size)
        *size = block->size;
    return block->bytes;
}

void win_clipboard_release(void *held)
{
    delete static_cast<shared_block *>(held);
}

void *win_clipboard_hold_again(void *held)
{
    if (!held)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_clipboard_lock);
    return new (std::nothrow) shared_block(*static_cast<shared_block *>(held));
}

struct shown_box {
    std::string text, title;
};
thread_local std::vector<shown_box> t_boxes;

int win_message_box(win_window *owner, const char *text, const char *title, uint32_t style)
{
    t_boxes.push_back({text ? text : "", title ? title : ""});
    int32_t scripted = 0;
    if (win_take_dialog_answer(&scripted))
        return scripted;
    if (win_internal::on_display())
        return win_internal::message_box_on_display(owner, text, title, style);
    return (style & 0xF) == WIN_MB_YESNO ? WIN_IDYES : WIN_IDOK;
}

size_t win_message_box_count(void) { return t_boxes.size(); }

const char *win_message_box_text(size_t index, const char **title)
{
    if (index >= t_boxes.size())
        return nullptr;
    if (title)
        *title = t_boxes[index].title.c_str();
    return t_boxes[index].text.c_str();
}

void win_message_box_clear(void) { t_boxes.clear(); }

// ---- Window device contexts --------------------------------------------------------------
// A top-level window keeps one raster, the screen's picture of it and of its children. A
// window's device context is a copy of its part of that raster, written back on release, so
// that drawing lands on the screen only when the drawer is done, as a paint would. A window
// wholly inside the raster borrows its part (win_internal::borrow): a paint copies in and
// back only the pixels it draws, not the whole window twice.

namespace {

void free_shared_pixels(void *data)
{
    if (const win_display *shown = display())
        shown->free_pixels(static_cast<uint8_t *>(data));
}

// A picture of the window's size in memory the display shares with its server, or null.
cairo_surface_t *shared_picture(win_window *top)
{
    const win_display *shown = display();
    if (!shown || !top->display)
        return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, top->width);
    uint8_t *data = shown->alloc_pixels(size_t(stride) * size_t(top->height));
    if (!data)
        return nullptr;
    cairo_surface_t *picture =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, top->width, top->height, stride);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(picture, &win_internal::shared_pixels_key, data, free_shared_pixels) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        shown->free_pixels(data);
        return nullptr;
    }
    return picture;
}

void mark_changed(win_window *top, const win_region::rect &box)
{
    const win_region::rect inside{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, top->width),
                                  std::min(box.bottom, top->height)};
    if (inside.left >= inside.right || inside.top >= inside.bottom)
        return;
    win_region::rect &c = top->changed;
    c = c.left >= c.right ? inside
                          : win_region::rect{std::min(c.left, inside.left), std::min(c.top, inside.top),
                                             std::max(c.right, inside.right), std::max(c.bottom, inside.bottom)};
}

// The top-level window's raster, made or remade for its size. On a display that shares memory
// with its server the raster lies in that memory, so showing it copies no pixel here.
win_dc *top_raster(win_window *top)
{
    const bool sized = top->raster && win_dc_width(top->raster) == top->width && win_dc_height(top->raster) == top->height;
    if (!sized)
        top->shared_refused = false;
    const bool wants_shared = top->display && !top->shared[0] && !top->shared_refused;
    if (sized && !wants_shared)
        return top->raster;
    win_dc *made = nullptr;
    if (top->display) {
        cairo_surface_t *pictures[2] = {shared_picture(top), nullptr};
        if (pictures[0])
            pictures[1] = shared_picture(top);
        if (pictures[1])
            made = win_internal::dc_on_surface(pictures[0]);
        if (made) {
            for (int i = 0; i < 2; ++i) {
                cairo_surface_destroy(top->shared[i]);
                top->shared[i] = pictures[i];
            }
        } else {
            cairo_surface_destroy(pictures[0]);
            cairo_surface_destroy(pictures[1]);
            top->shared_refused = true;
            if (sized)
                return top->raster;
        }
    }
    if (!made) {
        for (cairo_surface_t *&picture : top->shared)
            cairo_surface_destroy(std::exchange(picture, nullptr));
        made = win_dc_create(top->width, top->height);
    }
    // A resized window keeps the pixels of the part it still has, as the screen does.
    if (made && top->raster)
        win_dc_blt(made, 0, 0, win_dc_width(top->raster), win_dc_height(top->raster), top->raster, 0, 0, 13);
    win_dc_destroy(top->raster);
    top->raster = made;
    top->display_dirty = true;
    mark_changed(top, {0, 0, top->width, top->height});
    return made;
}

// For a paint of the whole top-level window: a context on the shared picture the raster does
// not hold, when no other context has it, so that handing it over when done copies nothing.
win_dc *context_on_spare(win_window *top)
{
    if (!top->shared[0] || !top->raster || top->width != win_dc_width(top->raster) ||
        top->height != win_dc_height(top->raster))
        return nullptr;
    // (a raster that took a plain context's picture instead gets a shared one back this way)
    for (cairo_surface_t *spare : top->shared)
        if (spare != top->raster->raster_surface && cairo_surface_get_reference_count(spare) == 1)
            return win_internal::dc_on_surface(spare);
    return nullptr;
}

}  // namespace

void win_compose_screen(win_dc *target, int x, int y, int width, int height)
{
    if (!target || width <= 0 || height <= 0)
        return;
    // Top-level windows made later lie above those made earlier (as win_window_from_point
    // finds them), so they are drawn in the order they were made.
    for (win_window *window : current_queue()->windows) {
        if (window->parent || !window->shown)
            continue;
        const int left = std::max(x, window->x), top = std::max(y, window->y);
        const int right = std::min(x + width, window->x + window->width);
        const int bottom = std::min(y + height, window->y + window->height);
        if (left >= right || top >= bottom)
            continue;
        if (win_dc *raster = top_raster(window))
            win_dc_blt(target, left, top, right - left, bottom - top, raster, left - window->x, top - window->y, 13);
    }
}

win_dc *win_window_raster(win_window *window)
{
    if (!live(window))
        return nullptr;
    int x, y;
    win_window *top = top_of(window, &x, &y);
    top->display_dirty = true;
    win_dc *raster = top_raster(top);
    // Whoever holds the raster may draw anywhere on it.
    if (raster)
        mark_changed(top, {0, 0, top->width, top->height});
    return raster;
}

win_dc *win_get_dc(win_window *window)
{
    if (!live(window))
        return nullptr;
    int x, y;
    win_window *top = top_of(window, &x, &y);
    win_dc *raster = top_raster(top);
    if (!raster)
        return nullptr;
    win_dc *dc = top == window ? context_on_spare(top) : nullptr;
    if (!dc)
        dc = win_dc_create(window->width, window->height);
    if (!dc)
        return nullptr;
    dc->window = window;
    // A window wholly inside its top-level raster takes every pixel from it, so its context
    // need not be painted white first.
    if (x >= 0 && y >= 0 && x + window->width <= win_dc_width(raster) && y + window->height <= win_dc_height(raster))
        win_internal::borrow(dc, raster, x, y);
    else
        win_dc_blt(dc, 0, 0, window->width, window->height, raster, x, y, 13);
    // The documents of a multiple-document client share its raster: a window of one draws none
    // of the pixels that a document standing above its own shows.
    using rect = win_region::rect;
    std::vector<rect> covered;
    int left = 0, top_edge = 0;   // the origin of `level` in the window's coordinates
    for (win_window *level = window; level->parent; level = level->parent) {
        win_window *parent = level->parent;
        const int parent_left = left - level->x, parent_top = top_edge - level->y;
        if (parent->class_name == "mdiclient") {
            auto at = std::find(parent->children.begin(), parent->children.end(), level);
            for (auto above = at == parent->children.end() ? at : at + 1; above != parent->children.end(); ++above)
                if ((*above)->shown)
                    covered.push_back(rect{parent_left + (*above)->x, parent_top + (*above)->y,
                                           parent_left + (*above)->x + (*above)->width,
                                           parent_top + (*above)->y + (*above)->height});
        }
        left = parent_left;
        top_edge = parent_top;
    }
    if (!covered.empty()) {
        dc->has_visible = true;
        dc->visible = win_internal::combine_rects({rect{0, 0, window->width, window->height}}, covered, WIN_RGN_DIFF);
        win_dc_select_clip_region(dc, nullptr);
    }
    return dc;
}

win_dc *win_get_dc_clipped(win_window *window)
{
    win_dc *dc = win_get_dc(window);
    if (!dc)
        return nullptr;
    using rect = win_region::rect;
    std::vector<rect> visible = dc->has_visible ? dc->visible : std::vector<rect>{rect{0, 0, window->width, window->height}};
    if (win_window *parent = window->parent) {
        const std::vector<rect> inside{rect{-window->x, -window->y, parent->width - window->x, parent->height - window->y}};
        visible = win_internal::combine_rects(visible, inside, WIN_RGN_AND);
        auto at = std::find(parent->children.begin(), parent->children.end(), window);
        for (auto above = at == parent->children.end() ? at : at + 1; above != parent->children.end(); ++above) {
            const win_window *sibling = *above;
            if (!sibling->shown)
                continue;
            const std::vector<rect> covered{rect{sibling->x - window->x, sibling->y - window->y,
                                                 sibling->x + sibling->width - window->x,
                                                 sibling->y + sibling->height - window->y}};
            visible = win_internal::combine_rects(visible, covered, WIN_RGN_DIFF);
        }
    }
    dc->has_visible = true;
    dc->visible = visible;
    win_dc_select_clip_region(dc, nullptr);
    return dc;
}

void win_release_dc(win_window *window, win_dc *dc)
{
    if (!dc)
        return;
    // the window's pixels go back whole, whatever the context's mapping was left at
    win_dc_set_viewport_origin(dc, 0, 0);
    int x, y;
    win_window *top = live(window) ? top_of(window, &x, &y) : nullptr;
    if (win_dc *raster = top ? top_raster(top) : nullptr) {
        top->display_dirty = true;
        if (!win_internal::give_back_drawn(dc, raster, x, y))
            win_dc_blt(raster, x, y, win_dc_width(dc), win_dc_height(dc), dc, 0, 0, 13);
        mark_changed(top, {x, y, x + win_dc_width(dc), y + win_dc_height(dc)});
    }
    win_dc_destroy(dc);
}

// ---- Menu bars ---------------------------------------------------------------------------

int win_set_menu(win_window *window, win_menu *menu, win_menu **old)
{
    if (!live(window) || window->parent)
        return 1;
    win_menu *before = std::exchange(window->menu, menu);
    if (old)
        *old = before;
    if (window->display && (before != nullptr) != (menu != nullptr))
        display()->move(window->display, window->x, window->y, window->width, window->height, strip_rows(window));
    window->display_dirty = true;
    return 0;
}

win_menu *win_get_menu(win_window *window)
{
    return live(window) ? window->menu : nullptr;
}

win_menu *win_get_system_menu(win_window *window)
{
    if (!live(window))
        return nullptr;
    if (window->system_menu)
        return window->system_menu;
    win_menu *menu = win_menu_create();
    const struct {
        uint32_t flags, id;
        const char *text;
    } entries[] = {{0, WIN_SC_RESTORE, "&Restore"}, {0, WIN_SC_MOVE, "&Move"},       {0, WIN_SC_SIZE, "&Size"},
                   {0, WIN_SC_MINIMIZE, "Mi&nimize"}, {0, WIN_SC_MAXIMIZE, "Ma&ximize"}, {WIN_MF_SEPARATOR, 0, ""},
                   {0, WIN_SC_CLOSE, "&Close"},      {WIN_MF_SEPARATOR, 0, ""},        {0, WIN_SC_NEXTWINDOW, "Nex&t"}};
    const size_t count = window->parent ? std::size(entries) : std::size(entries) - 2;
    for (size_t i = 0; i < count; ++i)
        win_menu_insert(menu, -1, entries[i].flags, entries[i].id, nullptr, entries[i].text);
    window->system_menu = menu;
    return menu;
}

int win_adjust_window_rect(int *rect, uint32_t style, int has_menu, uint32_t ex_style)
{
    (void)rect;
    (void)style;
    (void)has_menu;
    (void)ex_style;
    return 1;
}

int win_draw_menu_bar(win_window *window)
{
    if (!live(window) || !window->menu)
        return 0;
    ++window->menu_draws;
    window->display_dirty = true;
    return 1;
}

int win_menu_bar_draws(win_window *window)
{
    return live(window) ? window->menu_draws : 0;
}

namespace {

// The last pop-up menu tracked, and the command the next one is to report.
struct popup_track {
    win_menu *menu;
    uint32_t flags;
    int x, y;
    win_window *owner;
    int count;
};
std::mutex g_popup_lock;
popup_track g_popup_track{};
uint32_t g_popup_choice = 0;
bool g_popup_scripted = false;   // a pick was scripted since the last pop-up: it wins over the display

}  // namespace

static bool holds_enabled_command(const win_menu *menu, uint32_t id)
{
    uint32_t flags = 0, entry_id = 0;
    win_menu *popup = nullptr;
    for (int i = 0; win_menu_entry(menu, i, &flags, &entry_id, &popup, nullptr); ++i) {
        if (flags & WIN_MF_GRAYED)
            continue;
        if (popup ? holds_enabled_command(popup, id) : !(flags & WIN_MF_SEPARATOR) && entry_id == id)
            return true;
    }
    return false;
}

int win_menu_choose(win_window *window, uint32_t id)
{
    if (!live(window) || !window->menu || !holds_enabled_command(window->menu, id))
        return 0;
    return win_post(window, WIN_COMMAND, id & 0xFFFF, 0) == 0 ? 1 : 0;
}

int win_menu_track_popup(win_menu *menu, uint32_t flags, int x, int y, win_window *owner)
{
    if (!menu || win_menu_count(menu) == 0 || !live(owner))
        return 0;
    uint32_t chosen = 0;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> hold(g_popup_lock);
        g_popup_track = {menu, flags, x, y, owner, g_popup_track.count + 1};
        chosen = g_popup_choice;
        g_popup_choice = 0;
        scripted = std::exchange(g_popup_scripted, false);
    }
    if (!scripted && win_internal::on_display())
        chosen = win_internal::track_popup_on_display(menu, x, y, owner);
    if (chosen && holds_enabled_command(menu, chosen))
        win_post(owner, WIN_COMMAND, chosen & 0xFFFF, 0);
    return 1;
}

void win_menu_script_popup(uint32_t id)
{
    std::lock_guard<std::mutex> hold(g_popup_lock);
    g_popup_choice = id;
    g_popup_scripted = true;
}

int win_menu_last_popup(win_menu **menu, uint32_t *flags, int *x, int *y, win_window **owner)
{
    std::lock_guard<std::mutex> hold(g_popup_lock);
    if (menu)
        *menu = g_popup_track.menu;
    if (flags)
        *flags = g_popup_track.flags;
    if (x)
        *x = g_popup_track.x;
    if (y)
        *y = g_popup_track.y;
    if (owner)
        *owner = g_popup_track.owner;
    return g_popup_track.count;
}

}  // extern "C"

// ---- Session end ------------------------------------------------------------------------

namespace {

std::mutex g_session_lock;
int g_exit_requests = 0;
uint32_t g_exit_flags = 0;
int g_privileges = 0;

}  // namespace

extern "C" {

int win_exit_windows(uint32_t flags)
{
    std::lock_guard<std::mutex> hold(g_session_lock);
    ++g_exit_requests;
    g_exit_flags = flags;
    return 1;
}

int win_enable_shutdown_privilege(void)
{
    std::lock_guard<std::mutex> hold(g_session_lock);
    ++g_privileges;
    return 1;
}

int win_exit_windows_count(uint32_t *last_flags, int *privileges)
{
    std::lock_guard<std::mutex> hold(g_session_lock);
    if (last_flags)
        *last_flags = g_exit_flags;
    if (privileges)
        *privileges = g_privileges;
    return g_exit_requests;
}

void win_exit_windows_reset(void)
{
    std::lock_guard<std::mutex> hold(g_session_lock);
    g_exit_requests = 0;
    g_exit_flags = 0;
    g_privileges = 0;
}

}  // extern "C"

// ---- Windows on the display ----------------------------------------------------------------
// What the display reads enters through the same code as synthetic input, on the thread that
// owns the window, so the toolkit sees exactly the messages the headless system gives it.

namespace {

// The deepest shown window of a top-level window at a point of its client area, and the point
// in that window's client area.
win_window *window_at(win_window *top, int *x, int *y)
{
    win_window *found = top;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (auto it = found->children.rbegin(); it != found->children.rend(); ++it) {
            win_window *child = *it;
            if (child->shown && *x >= child->x && *y >= child->y && *x < child->x + child->width &&
                *y < child->y + pointer_height(child)) {
                *x -= child->x;
                *y -= child->y;
                found = child;
                deeper = true;
                break;
            }
        }
    }
    return found;
}

// The largest window the display may make of a top-level window: its raster (four bytes a
// pixel, and its mask) must still be had, whatever size another client configures.
constexpr int largest_raster = 8192;

// The bar whose entry's pull-down is open on this thread, that entry, and the entry of the
// same bar a press beside the pull-down asked for next (-1 for none).
thread_local win_window *t_bar_open = nullptr;
thread_local int t_bar_open_place = -1, t_bar_next_place = -1;

// The bar's entry at a place opened as the person would: its pull-down under it (the pick
// posted as the window's command), or its command chosen. A press on another entry of the bar
// while the pull-down is open closes it and opens that entry in turn.
void open_bar_entry(win_window *top, int place)
{
    while (place >= 0 && live(top)) {
        uint32_t flags = 0, id = 0;
        win_menu *pull_down = nullptr;
        if (!win_menu_entry(top->menu, place, &flags, &id, &pull_down, nullptr) || (flags & WIN_MF_GRAYED))
            return;
        if (!pull_down) {
            if (id)
                win_post(top, WIN_COMMAND, id & 0xFFFF, 0);
            return;
        }
        // tracked as any pop-up is: on the display, or headless by the scripted pick
        win_window *outer = std::exchange(t_bar_open, top);
        const int outer_place = std::exchange(t_bar_open_place, place);
        t_bar_next_place = -1;
        win_menu_track_popup(pull_down, WIN_TPM_LEFTBUTTON, top->x + win_internal::menu_strip_entry_left(top->menu, place),
                             top->y + strip_rows(top), top);
        t_bar_open = outer;
        t_bar_open_place = outer_place;
        place = std::exchange(t_bar_next_place, -1);
    }
}

// The display's window manager is told the limits a resize must stay within: those the window
// holds a display's resize to (WIN_DISPLAY_CONFIGURE).
void tell_size_limits(win_window *window)
{
    const win_display *shown = display();
    if (!shown || !shown->size_limits || !live(window) || !window->display || window->parent)
        return;
    win_minmax_info limits = size_limits(window);
    if (!live(window) || !window->display)
        return;
    const int min_width = std::min(std::max(1, limits.min_track[0]), largest_raster);
    const int min_height = std::min(std::max(1, limits.min_track[1]), largest_raster);
    shown->size_limits(window->display, min_width, min_height,
                       std::min(std::max(limits.min_track[0], limits.max_track[0]), largest_raster),
                       std::min(std::max(limits.min_track[1], limits.max_track[1]), largest_raster));
}

void take_key(thread_queue *queue, const win_display_event &e)
{
    // A key is the focus window's whichever of the program's windows the server handed it to:
    // the server's focus may still be on the owner a modal dialog disabled (the dialog has the
    // program's focus, the server's follows once it has mapped the dialog) or stay there (a
    // window manager whose focus follows the pointer). A disabled window keeps none of its own.
    win_window *target = queue->focus ? queue->focus : e.window;
    int x, y;
    if (!win_is_enabled(target) || (!win_is_enabled(e.window) && top_of(target, &x, &y) == e.window))
        return;
    uint32_t vk = e.virtual_key, character = e.character == 0x7F ? 0 : e.character;
    if (!vk && character) {
        // A key the platform has no virtual key for types its character as a packet.
        int32_t key = win_character_key(character);
        vk = key >= 0 ? uint32_t(key & 0xFF) : 0xE7;
    }
    // Shift and Ctrl are as the server says they were with this key, whatever presses of
    // theirs were seen (or missed) before it.
    if (vk != 16 && vk != 17) {
        auto hold = [&](uint8_t key, bool held) {
            queue->keys[key] = held ? uint8_t(queue->keys[key] | 0x80) : uint8_t(queue->keys[key] & ~0x80);
        };
        hold(16, e.modifiers & 0x1);
        hold(17, e.modifiers & 0x4);
    }
    // Alt, F10, and every key while Alt is held, are the system's keys.
    bool system = (queue->keys[WIN_VK_ALT] & 0x80) || vk == WIN_VK_ALT || vk == WIN_VK_F10;
    uint32_t message = e.pressed ? (system ? WIN_SYSKEYDOWN : WIN_KEYDOWN) : (system ? WIN_SYSKEYUP : WIN_KEYUP);
    key_input(message, vk, e.pressed ? character : 0, e.dead ? 1 : 0);
}

void take_pointer(thread_queue *queue, const win_display_event &e)
{
    if (win_window *moving = queue->moving) {
        // A window moved by its caption follows the pointer until the button goes up.
        t_from_display = false;
        win_move(moving, queue->moving_x + e.root_x - queue->moving_from_x,
                 queue->moving_y + e.root_y - queue->moving_from_y, moving->width, moving->height);
        if (e.kind == WIN_DISPLAY_BUTTON && !e.pressed && e.button == 1) {
            queue->moving = nullptr;
            display()->grab(nullptr, 0);
        }
        return;
    }
    uint32_t message = WIN_MOUSEMOVE;
    if (e.kind == WIN_DISPLAY_BUTTON) {
        static const uint32_t presses[4] = {0, WIN_LBUTTONDOWN, WIN_MBUTTONDOWN, WIN_RBUTTONDOWN};
        if (e.button < 1 || e.button > 3)
            return;
        message = presses[e.button] + (e.pressed ? 0 : 1);
    }
    win_window *target;
    int x = e.x, y = e.y;
    if (win_window *capture = queue->capture) {
        // Under capture every point is the capture window's, wherever the pointer is.
        int cx, cy;
        if (win_window *held = top_of(capture, &cx, &cy); held != e.window) {
            x += e.window->x - held->x;
            y += e.window->y + client_top(e.window) - held->y - client_top(held);
        }
        x -= cx;
        y -= cy;
        target = capture;
    } else {
        target = window_at(e.window, &x, &y);
    }
    if (!win_is_enabled(e.window) || !win_is_enabled(target))
        return;
    bool press = message == WIN_LBUTTONDOWN || message == WIN_MBUTTONDOWN || message == WIN_RBUTTONDOWN;
    if (press) {
        // A second press of the button soon enough and near enough is a double click.
        uint32_t speed = uint32_t(win_profile_int("windows", "DoubleClickSpeed", 500));
        int reach = win_profile_int("windows", "DoubleClickWidth", 4) / 2;
        int sx = x, sy = y;
        win_client_to_screen(target, &sx, &sy);
        if (queue->click_message == message && queue->click_window == target && e.time - queue->click_time <= speed &&
            std::abs(sx - queue->click_x) <= reach && std::abs(sy - queue->click_y) <= reach) {
            queue->click_message = 0;
            message += 2;
        } else {
            queue->click_message = message;
            queue->click_time = e.time;
            queue->click_window = target;
            queue->click_x = sx;
            queue->click_y = sy;
        }
    }
    win_mouse_input(target, message, x, y);
}

[[noreturn]] void display_lost()
{
    std::fprintf(stderr, "win: the connection to the X display was lost\n");
    std::fflush(stderr);
    _exit(1);
}

void take_event(thread_queue *queue, const win_display_event &e)
{
    if (!live(e.window))
        return;
    t_from_display = true;
    switch (e.kind) {
    case WIN_DISPLAY_KEY:
        take_key(queue, e);
        break;
    case WIN_DISPLAY_BUTTON:
    case WIN_DISPLAY_MOTION:
        take_pointer(queue, e);
        break;
    case WIN_DISPLAY_CONFIGURE: {
        int width = std::clamp(e.width, 1, largest_raster), height = std::clamp(e.height, 1, largest_raster);
        if (width != e.window->width || height != e.window->height) {
            // a size the display gives is held to the window's tracking limits
            win_minmax_info limits = size_limits(e.window);
            if (!live(e.window))
                break;
            width = std::clamp(width, std::max(1, limits.min_track[0]), std::max(limits.min_track[0], limits.max_track[0]));
            height = std::clamp(height, std::max(1, limits.min_track[1]), std::max(limits.min_track[1], limits.max_track[1]));
            width = std::min(width, largest_raster);
            height = std::min(height, largest_raster);
        }
        const bool resized = width != e.window->width || height != e.window->height;
        win_move(e.window, e.x, e.y, width, height);
        if (resized && live(e.window))
            invalidate(e.window, {rect{0, 0, width, height}}, WIN_INVALIDATE_ERASE | WIN_INVALIDATE_CHILDREN);
        // and the X window is held to it too
        if ((width != e.width || height != e.height) && live(e.window) && e.window->display)
            display()->move(e.window->display, e.x, e.y, width, height, strip_rows(e.window));
        break;
    }
    case WIN_DISPLAY_STATE: {
        // The window manager minimised, maximised or restored the window; its rectangle comes
        // by its own configure. What it had as a normal window is its placement to come back to.
        const int wanted = std::clamp(e.state, int(WIN_SIZE_RESTORED), int(WIN_SIZE_MAXIMIZED));
        win_window *w = e.window;
        if (wanted == w->state)
            break;
        if (w->state == WIN_SIZE_RESTORED) {
            w->normal_x = w->x;
            w->normal_y = w->y;
            w->normal_width = w->width;
            w->normal_height = w->height;
        }
        w->state = wanted;
        const int width = wanted == WIN_SIZE_MINIMIZED ? 0 : w->width;
        const int height = wanted == WIN_SIZE_MINIMIZED ? 0 : w->height;
        w->procedure(w, WIN_SIZE, uintptr_t(wanted),
                     intptr_t((uint32_t(height & 0xFFFF) << 16) | uint32_t(width & 0xFFFF)));
        break;
    }
    case WIN_DISPLAY_CLOSE:
        win_post(e.window, WIN_CLOSE, 0, 0);
        break;
    case WIN_DISPLAY_STRIP: {
        // The caption strip and the menu bar: the window says what lies at the point, is
        // activated, and hears the press with that answer, which the default makes a move by
        // the caption or the bar's entry opening.
        if (!win_is_enabled(e.window) || e.button != 1 || !e.pressed)
            break;
        const intptr_t point = intptr_t((uint32_t(e.root_y & 0xFFFF) << 16) | uint32_t(e.root_x & 0xFFFF));
        t_from_display = false;
        intptr_t hit = e.window->procedure(e.window, WIN_NCHITTEST, 0, point);
        if (live(e.window) && queue->active != e.window)
            win_activate(e.window);
        if (hit != WIN_HTCLIENT && live(e.window))
            e.window->procedure(e.window, WIN_NCLBUTTONDOWN, uintptr_t(hit), point);
        break;
    }
    case WIN_DISPLAY_FOCUS:
        // A window manager's focus activates; a disabled window (the owner of a modal one, which
        // a late focus event may still name) is never activated by it.
        if (queue->active != e.window && win_is_enabled(e.window))
            win_activate(e.window);
        break;
    default:
        break;
    }
    t_from_display = false;
}

// Takes in the display's events while the queue is empty, one at a time, so that each key is
// dispatched before the next one changes the key state, as a person's keys would be.
void take_display_events(thread_queue *queue)
{
    const win_display *shown = display();
    if (!shown)
        return;
    for (;;) {
        win_display_event e;
        {
            std::lock_guard<std::mutex> hold(queue->lock);
            if (!queue->messages.empty())
                return;
            if (!queue->display_events.empty()) {
                e = queue->display_events.front();
                queue->display_events.pop_front();
            } else {
                e.kind = 0;
            }
        }
        if (e.kind == 0) {
            if (!shown->next_event(&e))
                return;
            if (e.kind == WIN_DISPLAY_LOST)
                display_lost();
            std::lock_guard<std::mutex> hold(g_registry);
            if (!g_windows.count(e.window))
                continue;
            thread_queue *owner = e.window->owner;
            if (owner != queue) {
                // Another thread's window: its thread takes the event in on its next look.
                {
                    std::lock_guard<std::mutex> hold_owner(owner->lock);
                    owner->display_events.push_back(e);
                }
                wake(owner);
                continue;
            }
        }
        take_event(queue, e);
    }
}

void present_windows(thread_queue *queue)
{
    const win_display *shown = display();
    if (!shown)
        return;
    for (win_window *window : queue->windows) {
        if (!window->display || !window->display_dirty || !window->shown)
            continue;
        win_dc *raster = top_raster(window);
        window->display_dirty = false;
        if (!raster)
            continue;
        cairo_surface_t *surface = win_internal::raster(raster);
        cairo_surface_flush(surface);
        const rect changed = std::exchange(window->changed, rect{});
        win_display_pixels client{cairo_image_surface_get_data(surface),
                                  cairo_image_surface_get_stride(surface),
                                  cairo_image_surface_get_width(surface),
                                  cairo_image_surface_get_height(surface),
                                  {changed.left, changed.top, changed.right, changed.bottom}};
        // The caption and the bar have their strip above the client area, drawn afresh with
        // the window: the caption by the window, the bar below it.
        win_dc *strip = strip_rows(window) ? win_dc_create(window->width, strip_rows(window)) : nullptr;
        win_display_pixels bar{};
        if (strip) {
            if (window->caption) {
                if (win_dc *caption = win_dc_create(window->width, window->caption)) {
                    window->procedure(window, WIN_NCPAINT, 0, reinterpret_cast<intptr_t>(caption));
                    win_dc_blt(strip, 0, 0, window->width, window->caption, caption, 0, 0, 13);
                    win_dc_destroy(caption);
                }
            }
            if (window->menu) {
                if (win_dc *menu = win_dc_create(window->width, menu_strip)) {
                    win_internal::draw_menu_strip(window->menu, menu);
                    win_dc_blt(strip, 0, window->caption, window->width, menu_strip, menu, 0, 0, 13);
                    win_dc_destroy(menu);
                }
            }
            cairo_surface_t *strip_surface = win_internal::raster(strip);
            cairo_surface_flush(strip_surface);
            bar = {cairo_image_surface_get_data(strip_surface), cairo_image_surface_get_stride(strip_surface),
                   cairo_image_surface_get_width(strip_surface), cairo_image_surface_get_height(strip_surface),
                   {0, 0, window->width, strip_rows(window)}};
        }
        shown->present(window->display, &client, strip ? &bar : nullptr);
        win_dc_destroy(strip);
    }
}

void show_on_display(win_window *window)
{
    const win_display *shown = display();
    if (!shown)
        return;
    window->display = shown->create(window, program_invocation_short_name, window->class_name.c_str(),
                                    window->text.c_str(), window->x, window->y, window->width, window->height,
                                    strip_rows(window));
    if (window->display && window->shown)
        shown->show(window->display, 1);
}

}  // namespace

bool win_internal::on_display()
{
    return display() != nullptr;
}

void win_internal::press_beside_pull_down(int x, int y)
{
    win_window *top = t_bar_open;
    if (!top || !live(top) || !top->menu || y < top->y + top->caption || y >= top->y + strip_rows(top))
        return;
    int left = 0;
    const int place = menu_strip_entry_at(top->menu, x - top->x, &left);
    if (place >= 0 && place != t_bar_open_place)
        t_bar_next_place = place;
}

bool win_internal::step_beside_pull_down(int step)
{
    win_window *top = t_bar_open;
    if (!top || !live(top) || !top->menu)
        return false;
    const int count = win_menu_count(top->menu);
    for (int tries = 1; tries < count; ++tries) {
        const int place = ((t_bar_open_place + step * tries) % count + count) % count;
        uint32_t flags = 0;
        win_menu *pull_down = nullptr;
        if (win_menu_entry(top->menu, place, &flags, nullptr, &pull_down, nullptr) && pull_down &&
            !(flags & WIN_MF_GRAYED)) {
            t_bar_next_place = place;
            break;
        }
    }
    return true;
}

extern "C" {

void win_use_headless(void)
{
    g_headless_asked = true;
}

int win_on_display(void)
{
    return display() ? 1 : 0;
}

int win_display_reachable(char *why, size_t size)
{
    std::string reason;
    choose_display(&reason);
    if (display())
        return 1;
    if (why && size)
        std::snprintf(why, size, "%s", reason.c_str());
    return reason.empty() ? 0 : -1;
}

int win_display_flush(void)
{
    const win_display *shown = display();
    if (!shown)
        return 0;
    present_windows(current_queue());
    shown->sync();
    return 1;
}

}  // extern "C"
