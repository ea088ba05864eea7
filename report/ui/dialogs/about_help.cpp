// The About box (the versions of the runner and its libraries, and the connected database's
// version) and the help commands: the contents, the topic of a window and the topic of a
// numbered message, all shown through the help library.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "db.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "dlg_internal.h"
#include "hasquel.h"
#include "help.h"
#include "mm_image.h"
#include "mm_widgets.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "win_dc.h"
#include "win_icon.h"
#include "k25_messages.h"

using namespace dlg;

namespace {

// The open help file of each run (0 before it is opened).
std::mutex help_lock;
// Does no locking of its own: callers hold help_lock for as long as they use the returned map or
// an iterator into it. An entry exists only after hemopen has succeeded, so a run without an entry
// has no help file open.
std::map<run_context *, intptr_t> &help_files()
{
    static std::map<run_context *, intptr_t> runs;
    return runs;
}

// Takes help_lock itself, so it must not be called with the lock already held, as std::mutex is
// not recursive. It looks up with find, because operator[] would add a zero entry for a run that
// was merely asked about.
intptr_t help_handle(run_context *rc)
{
    std::lock_guard<std::mutex> hold(help_lock);
    auto found = help_files().find(rc);
    return found == help_files().end() ? 0 : found->second;
}

// The ranges include both ends: 20127 and 20130 have no help, while 20128 and 20129 do. Only the
// query path of dlg_message_help asks this; a request to show one of these numbers still goes to
// the help file.
bool without_help(int32_t number)
{
    return (number >= 20085 && number <= 20090) || (number >= 20100 && number <= 20127) ||
           (number >= 20130 && number <= 20134) || number == 20137;
}

bool show_topic(run_context *rc, const char *topic)
{
    // The topic has to be set before the window is shown, and both library calls report success as
    // 0. With no open help file the chain stops at the handle, so the library is not called at
    // all.
    const intptr_t handle = help_handle(rc);
    return handle && hemtopic(handle, 32, topic) == 0 && hemshow(handle) == 0;
}

// The About box's artwork, of this system's own making. The logo's halves, 150 x 40 each, as
// rows of (x start, x end) runs, 255 ending a row and 254 the table: six rising bars on the
// left, the product's name on the right.
constexpr uint8_t kLogoLeft[] = {
    255, 255, 255, 255, 255, 126, 141, 255, 126, 141, 255, 126, 141, 255, 126, 141, 255, 126, 141, 255, 102,
    117, 126, 141, 255, 102, 117, 126, 141, 255, 102, 117, 126, 141, 255, 102, 117, 126, 141, 255, 102, 117,
    126, 141, 255, 78, 93, 102, 117, 126, 141, 255, 78, 93, 102, 117, 126, 141, 255, 78, 93, 102, 117, 126,
    141, 255, 78, 93, 102, 117, 126, 141, 255, 78, 93, 102, 117, 126, 141, 255, 54, 69, 78, 93, 102, 117, 126,
    141, 255, 54, 69, 78, 93, 102, 117, 126, 141, 255, 54, 69, 78, 93, 102, 117, 126, 141, 255, 54, 69, 78, 93,
    102, 117, 126, 141, 255, 54, 69, 78, 93, 102, 117, 126, 141, 255, 30, 45, 54, 69, 78, 93, 102, 117, 126,
    141, 255, 30, 45, 54, 69, 78, 93, 102, 117, 126, 141, 255, 30, 45, 54, 69, 78, 93, 102, 117, 126, 141, 255,
    30, 45, 54, 69, 78, 93, 102, 117, 126, 141, 255, 30, 45, 54, 69, 78, 93, 102, 117, 126, 141, 255, 6, 21,
    30, 45, 54, 69, 78, 93, 102, 117, 126, 141, 255, 6, 21, 30, 45, 54, 69, 78, 93, 102, 117, 126, 141, 255, 6,
    21, 30, 45, 54, 69, 78, 93, 102, 117, 126, 141, 255, 6, 21, 30, 45, 54, 69, 78, 93, 102, 117, 126, 141,
    255, 6, 21, 30, 45, 54, 69, 78, 93, 102, 117, 126, 141, 255, 6, 21, 30, 45, 54, 69, 78, 93, 102, 117, 126,
    141, 255, 6, 21, 30, 45, 54, 69, 78, 93, 102, 117, 126, 141, 255, 6, 21, 30, 45, 54, 69, 78, 93, 102, 117,
    126, 141, 255, 6, 21, 30, 45, 54, 69, 78, 93, 102, 117, 126, 141, 255, 2, 146, 255, 254
};
constexpr uint8_t kLogoRight[] = {
    255, 255, 255, 255, 255, 255, 3, 22, 31, 42, 51, 66, 75, 78, 91, 94, 99, 118, 123, 126, 139, 142, 255, 3,
    22, 31, 42, 51, 66, 75, 78, 91, 94, 99, 118, 123, 126, 139, 142, 255, 3, 22, 31, 42, 51, 66, 75, 78, 91,
    94, 99, 118, 123, 126, 139, 142, 255, 3, 22, 31, 42, 51, 66, 75, 78, 91, 94, 99, 118, 123, 126, 139, 142,
    255, 11, 14, 27, 30, 43, 46, 51, 54, 67, 70, 75, 78, 91, 94, 99, 102, 127, 130, 135, 138, 255, 11, 14, 27,
    30, 43, 46, 51, 54, 67, 70, 75, 78, 91, 94, 99, 102, 127, 130, 135, 138, 255, 11, 14, 27, 30, 43, 46, 51,
    54, 67, 70, 75, 78, 91, 94, 99, 102, 127, 130, 135, 138, 255, 11, 14, 27, 30, 43, 46, 51, 54, 67, 70, 75,
    78, 91, 94, 99, 102, 127, 130, 135, 138, 255, 11, 14, 27, 30, 43, 46, 51, 54, 67, 70, 75, 78, 91, 94, 99,
    102, 131, 134, 255, 11, 14, 27, 30, 43, 46, 51, 54, 67, 70, 75, 78, 91, 94, 99, 102, 131, 134, 255, 11, 14,
    27, 30, 43, 46, 51, 54, 67, 70, 75, 78, 91, 94, 99, 102, 131, 134, 255, 11, 14, 27, 30, 43, 46, 51, 54, 67,
    70, 75, 78, 91, 94, 99, 102, 131, 134, 255, 11, 14, 27, 46, 51, 66, 75, 78, 91, 94, 99, 114, 131, 134, 255,
    11, 14, 27, 46, 51, 66, 75, 78, 91, 94, 99, 114, 131, 134, 255, 11, 14, 27, 46, 51, 66, 75, 78, 91, 94, 99,
    114, 131, 134, 255, 11, 14, 27, 46, 51, 66, 75, 78, 91, 94, 99, 114, 131, 134, 255, 11, 14, 27, 30, 43, 46,
    51, 54, 59, 62, 79, 82, 87, 90, 99, 102, 131, 134, 255, 11, 14, 27, 30, 43, 46, 51, 54, 59, 62, 79, 82, 87,
    90, 99, 102, 131, 134, 255, 11, 14, 27, 30, 43, 46, 51, 54, 59, 62, 79, 82, 87, 90, 99, 102, 131, 134, 255,
    11, 14, 27, 30, 43, 46, 51, 54, 59, 62, 79, 82, 87, 90, 99, 102, 131, 134, 255, 11, 14, 27, 30, 43, 46, 51,
    54, 63, 66, 79, 82, 87, 90, 99, 102, 127, 130, 135, 138, 255, 11, 14, 27, 30, 43, 46, 51, 54, 63, 66, 79,
    82, 87, 90, 99, 102, 127, 130, 135, 138, 255, 11, 14, 27, 30, 43, 46, 51, 54, 63, 66, 79, 82, 87, 90, 99,
    102, 127, 130, 135, 138, 255, 11, 14, 27, 30, 43, 46, 51, 54, 63, 66, 79, 82, 87, 90, 99, 102, 127, 130,
    135, 138, 255, 11, 14, 27, 30, 43, 46, 51, 54, 67, 70, 83, 86, 99, 118, 123, 126, 139, 142, 255, 11, 14,
    27, 30, 43, 46, 51, 54, 67, 70, 83, 86, 99, 118, 123, 126, 139, 142, 255, 11, 14, 27, 30, 43, 46, 51, 54,
    67, 70, 83, 86, 99, 118, 123, 126, 139, 142, 255, 11, 14, 27, 30, 43, 46, 51, 54, 67, 70, 83, 86, 99, 118,
    123, 126, 139, 142, 255, 255, 255, 255, 255, 255, 255, 254
};

// Item numbers in the About dialog that dlg_about_item_handler paints itself; exposes of other
// items are left alone.
enum { kLogoItem = 1000, kIconItem = 2000 };
const char *const kIconName = "k25abt";

// One half of the logo: each run a horizontal line at its row.
void draw_logo_half(ut_context *tk, const uint8_t *table, int16_t offset)
{
    int16_t y = 0;
    // The table's 254 is the only thing that stops this loop. Both markers are looked for only
    // where a run would start, so a run must be a complete pair and cannot start at x 254 or 255.
    // An empty row is a lone 255.
    for (const uint8_t *p = table; *p != 254;) {
        if (*p == 255) {
            ++y;
            ++p;
            continue;
        }
        // The offset moves both ends of the run, so a run 3 to 22 in the right half is drawn from
        // 153 to 172. Rows are not shifted, which keeps the halves level.
        uiolin(tk, int16_t(p[0] + offset), y, int16_t(p[1] + offset), y);
        p += 2;
    }
}

// The icon's colour at a point of its 32 x 32 picture: a report page with a folded corner,
// lines of text and a red bar chart, on the clear colour.
uint32_t icon_colour(int x, int y)
{
    // Colours as the window system keeps them, blue in the high byte and red in the low.
    constexpr uint32_t kClear = 0x00FE00FE, kBlack = 0, kWhite = 0x00FFFFFF, kGrey = 0x00808080, kRed = 0x000000FF;
    // The last test cuts the corner along a diagonal: at x 24 the cut is 5, so rows 1 to 4 are
    // clear, row 5 falls through to the black edge below, and the rows after it belong to the
    // page.
    if (x < 5 || x > 26 || y < 1 || y > 30 || x - 19 > y)
        return kClear;
    // Tested before the text and the bars, so the outline and the fold win wherever areas could
    // meet.
    if (x == 5 || y == 30 || (y == 1 && x <= 19) || (x == 26 && y >= 8) || x - 19 == y || (x == 19 && y <= 8) ||
        (y == 8 && x >= 19))
        return kBlack;
    if (x >= 8 && x <= 17 && (y == 5 || y == 8 || y == 11))
        return kGrey;
    static const int tops[] = {24, 20, 16, 22};
    // Bars are three pixels wide with one white column between them: bar 1 covers x 12 to 14, from
    // row 20 down to the common base at row 27.
    for (int bar = 0; bar < 4; ++bar)
        if (x >= 8 + bar * 4 && x <= 10 + bar * 4 && y >= tops[bar] && y <= 27)
            return kRed;
    return kWhite;
}

// The icon made once per program as an icon of its module, which the toolkit finds by name.
void register_about_icon()
{
    const uint32_t module = ssuiaphi();
    // Loading by name is the test for an earlier registration. The icon loaded for the test is
    // destroyed at once, and opening the box again adds nothing to the module.
    if (win_icon *known = win_load_icon(module, kIconName, 0, 0)) {
        win_icon_destroy(known);
        return;
    }
    win_dc *raster = win_dc_create(32, 32);
    if (!raster)
        return;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            win_dc_set_pixel(raster, x, y, icon_colour(x, y));
    // This colour must stay equal to kClear in icon_colour, which paints everything outside the
    // page with it.
    if (win_icon *icon = win_icon_from_raster(raster, 0x00FE00FE)) {
        win_add_icon_resource(module, kIconName, icon);
        win_icon_destroy(icon);
    }
    win_dc_destroy(raster);
}

}  // namespace

// The buffer needs room for at least one byte, since it is emptied before any check; without a
// connection the caller therefore gets an empty text. The length handed on is capped at 256: a
// size of 100 passes 100, a size of 1000 passes 256.
void dlg_about_database_text(run_context *rc, char *buffer, size_t size)
{
    buffer[0] = '\0';
    if (rc->database && size > 1)
        upivsn(static_cast<upi_logon_area *>(rc->database), buffer, static_cast<int>(size < 256 ? size : 256));
}

int32_t dlg_about_item_handler(int32_t event, dlg_state *state, int32_t item)
{
    if (event != UIEV_EXPOSE || (item != kLogoItem && item != kIconItem))
        return 0;
    ut_context *tk = toolkit(state->rc);
    // The drawing mode is read first and put back after either branch, so that later drawing with
    // this toolkit context is not left in mode 1.
    const int32_t mode = uigrgt(tk);
    uigrst(tk, 1);
    if (item == kLogoItem) {
        // The logo in red, its set pixels only: the view's own background shows between them.
        uigrsf(tk, uiwsfc(tk, 65535, 0, 0));
        draw_logo_half(tk, kLogoLeft, 0);
        draw_logo_half(tk, kLogoRight, 150);
        uigrsf(tk, uiwsfc(tk, 0, 0, 0));
    } else {
        const ui_string icon{const_cast<char *>(kIconName), -1, 0};
        uioic(tk, &icon, 0, 0);
    }
    uigrst(tk, mode);
    return 1;
}

void dlg_about(run_context *rc)
{
    // Must come before the dialog runs, because the item handler draws the icon by its name alone.
    register_about_icon();
    dlg_state *state = load_dialog(rc, "ymbwas");
    if (!state)
        return;
    state->item_handler = dlg_about_item_handler;
    state->focus_item = 1;
    state->ok_item = 1;
    char *versions = nullptr;
    // The dialog has not been run yet, so its window and state are given up by hand here. The
    // window goes first, as it is reached through the state.
    if (!fe_about_versions(rc, &versions)) {
        uiwnd(toolkit(rc), state->window);
        rmem_free(rc, state);
        return;
    }
    // The libraries the runner draws on, each on a line of its own after the runner's lines.
    {
        const char *name = nullptr;
        int16_t g[5] = {};
        vgvq(&name, &g[0], &g[1], &g[2], &g[3], &g[4]);
        uint16_t image[6] = {}, media[6] = {};
        mmoiqv(toolkit(rc), &image[0], &image[1], &image[2], &image[3], &image[4], &image[5]);
        mmmwqv(toolkit(rc), &media[0], &media[1], &media[2], &media[3], &media[4], &media[5]);
        char line[128];
        // The mask keeps a part above 32767 readable: held in int16_t it is negative, and -1 would
        // print as 4294967295 instead of 65535. The image and media parts are unsigned already and
        // need no mask.
        std::snprintf(line, sizeof line, "Quendal Halmor Figure Kit %u.%u.%u.%u", g[0] & 0xFFFFu, g[1] & 0xFFFFu,
                      g[2] & 0xFFFFu, g[3] & 0xFFFFu);
        fe_append_text(rc, &versions, line, 1);
        std::snprintf(line, sizeof line, "Quendal Image %u.%u.%u.%u.%u", image[0], image[1], image[2], image[3],
                      image[4]);
        fe_append_text(rc, &versions, line, 1);
        std::snprintf(line, sizeof line, "Quendal Multimedia Widget %u.%u.%u.%u.%u", media[0], media[1], media[2],
                      media[3], media[4]);
        fe_append_text(rc, &versions, line, 1);
    }
    char database[256];
    dlg_about_database_text(rc, database, sizeof database);
    if (ui_view *v = item_find_by_number(rc, state->content, 5))
        item_text_set(rc, v, database);
    if (ui_view *v = item_find_by_number(rc, state->content, 0))
        item_text_set(rc, v, versions);
    // The text is released before the dialog runs, so nothing set up from here on may use this
    // pointer.
    fe_free_string(rc, &versions);
    run_dialog(rc, state, 34, 0);
}

// Can be called before every use of help: a run whose file is open returns at once. Failure is
// silent and leaves no entry, so the next call tries again and callers must check the handle
// themselves.
void dlg_help_open(run_context *rc)
{
    if (help_handle(rc))
        return;
    char path[512];
    if (!fe_find_help_file(rc, path, sizeof path, 0, rc->program_type == 2 ? 1 : 0, 0))
        return;
    intptr_t handle = 0;
    if (hemopen(2, path, &handle) == 0) {
        std::lock_guard<std::mutex> hold(help_lock);
        help_files()[rc] = handle;
    }
}

void help_show_topic(run_context *rc, const char *topic)
{
    dlg_help_open(rc);
    if (!help_handle(rc)) {
        err_report_message(rc, K25_NO_HELP_IS_AVAILABLE_HELP_FILE, nullptr);
        return;
    }
    // A null or empty topic becomes "_START", which help_on_window relies on when it has no window
    // or no name to go by.
    show_topic(rc, topic && *topic ? topic : "_START");
}

void help_contents(run_context *rc)
{
    help_show_topic(rc, "_CONTENTS");
}

// Picks the topic in order: the shell's override kind, the kind in the window's record, then the
// window's own name. The shell's active window replaces the one passed in.
void help_on_window(run_context *rc, shell_document_record *document, ui_window *window)
{
    shell_record *shell = rc->ui_shell;
    if (shell && shell->active_window)
        window = shell->active_window;
    if (!window) {
        help_show_topic(rc, "");
        return;
    }
    // The record is sought under the given document first and then under none, so a window not
    // recorded for that document can still be found.
    shell_window_record *record = shell_find_window_record(rc, document, window);
    if (!record && document)
        record = shell_find_window_record(rc, nullptr, window);
    const int32_t override_kind = shell ? shell->help_kind_override : 0;
    if (!record && !override_kind) {
        ui_window_attrs attrs{};
        attrs.mask = 0x1;
        std::string name;
        if (uiwng(toolkit(rc), window, &attrs) == 0 && attrs.title.text)
            name = attrs.title.text;
        help_show_topic(rc, name.c_str());
        return;
    }
    // The record is non-null whenever it is read here, since the case of neither record nor
    // override has returned above. A kind of 34 gives the topic "34window".
    const int32_t number = override_kind ? override_kind : record->kind;
    const std::string topic = std::to_string(number) + "window";
    help_show_topic(rc, topic.c_str());
}

void help_topic_from_text(run_context *, const char *text, char *topic, size_t size)
{
    size_t n = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    while (*p && !(*p >= '0' && *p <= '9'))
        ++p;
    while (*p == '0')
        ++p;
    while (*p >= '0' && *p <= '9' && n + 1 < size)
        topic[n++] = static_cast<char>(*p++);
    if (size)
        topic[n] = '\0';
}

// With query set nothing is shown and the answer depends on the number alone: 20099 gives 1, 20100
// gives 0. Otherwise the result says whether the topic was shown. A number of 0 means the code has
// to be read out of the message text.
int32_t dlg_message_help(run_context *rc, int32_t number, const char *text, int32_t query)
{
    if (query && without_help(number))
        return 0;
    dlg_help_open(rc);
    char topic[32];
    if (number == 0)
        help_topic_from_text(rc, text, topic, sizeof topic);
    else
        std::snprintf(topic, sizeof topic, "%d", number);
    if (query)
        return 1;
    if (show_topic(rc, topic))
        return 1;
    // Reached when the file could not be opened as well as when the topic could not be shown,
    // because show_topic answers false for both.
    fe_alert(rc, 3, 544, nullptr, 10306, 0, 0, 1, 0, nullptr);
    return 0;
}

// Finds the fixed text that stands before the number in an error message. A format such as
// "ABC-%d: " becomes "ABC-0: " and is then cut at the zero, leaving "ABC-". Only the first 10
// characters of the format are looked at.
void msg_code_prefix(run_context *rc, char *buffer, size_t size)
{
    char format[11];
    std::snprintf(format, sizeof format, "%s", msg_text(rc, K25_REPORT_ERROR));
    char formatted[64];
    // The "%d" is replaced by hand, so the message text is only ever printed as data and never
    // used as a format string.
    const char *percent = std::strstr(format, "%d");
    if (percent)
        std::snprintf(formatted, sizeof formatted, "%.*s0%s", int(percent - format), format, percent + 2);
    else
        std::snprintf(formatted, sizeof formatted, "%s", format);
    // Cuts at the first zero anywhere, so a zero in the wording ahead of the number would shorten
    // the prefix. Without a zero the whole text stays.
    if (char *zero = std::strchr(formatted, '0'))
        *zero = '\0';
    std::snprintf(buffer, size, "%s", formatted);
}

int32_t msg_text_has_code(run_context *rc, const char *text)
{
    char prefix[64];
    msg_code_prefix(rc, prefix, sizeof prefix);
    // The check for an empty prefix matters: strstr finds an empty string in every text, and each
    // message would then seem to carry a code. The prefix may stand anywhere in the text.
    return text && *prefix && std::strstr(text, prefix) ? 1 : 0;
}

// Does nothing for a run that has no help file open, so a second call is harmless. The map is
// keyed by the run's address: an entry left behind would hand its old handle to a later run placed
// at the same address.
void dlg_help_close(run_context *rc)
{
    intptr_t handle = 0;
    {
        std::lock_guard<std::mutex> hold(help_lock);
        auto found = help_files().find(rc);
        if (found == help_files().end())
            return;
        handle = found->second;
        help_files().erase(found);
    }
    // Closed after the lock is released, so other runs do not wait on the help library. The entry
    // is already gone, so no one can still look up this handle.
    hemclose(handle);
}
