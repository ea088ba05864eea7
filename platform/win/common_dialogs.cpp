// The common dialogs of the headless window system and the registry they keep custom colours
// in. The dialogs never wait for a person: their answers come from the thread's dialog
// scripts.
#include "win_dialogs.h"

#include "display.h"
#include "profile_text.h"
#include "registry.h"
#include "win_printer.h"
#include "win.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The scripted answers, first in, first out. Each thread has its own queue, so a script must be
// queued on the thread that opens the dialog. The file, folder, list, print and font dialogs all
// draw from it, so answers must be queued in the order the dialogs will ask.
thread_local std::deque<std::string> t_texts;
thread_local std::string t_last_list;   // the last list dialog's caption and lines
// The controls of the thread's last font chooser as it closed: id to 0x1 enabled, 0x2 shown.
thread_local std::map<int, int> t_font_items;

constexpr char kFontChooserClass[] = "win_font_chooser";
constexpr char kDialogItemClass[] = "win_dialog_item";
constexpr char kItemIdProperty[] = "win_dialog_item_id";
// The headless screen's density and the headless printers' (their documents are in points).
constexpr int kScreenResolution = 96, kPrinterResolution = 72;

intptr_t plain_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return win_default_proc(window, message, wparam, lparam);
}

// The chooser's dialog window with its labels, lists, check boxes and group, hidden: nobody
// looks at it, but a hook greys and hides its controls as it would on a screen.
win_window *make_font_chooser()
{
    // The classes are registered by the first chooser and found again by later ones.
    if (!win_class_info(kFontChooserClass, nullptr))
        win_register_class(kFontChooserClass, plain_proc);
    if (!win_class_info(kDialogItemClass, nullptr))
        win_register_class(kDialogItemClass, plain_proc);
    win_window *dialog = win_create(kFontChooserClass, "Font", 0, 0, 0, 430, 320, nullptr);
    if (!dialog)
        return nullptr;
    // The ids 1 and 2 are the numbers win_choose_font sends the hook with WIN_COMMAND for an
    // accepted and a cancelled dialog.
    static const int ids[] = {
        WIN_FONT_STRIKEOUT_BOX, WIN_FONT_UNDERLINE_BOX, WIN_FONT_EFFECTS_GROUP, WIN_FONT_FACE_LABEL,
        WIN_FONT_STYLE_LABEL, WIN_FONT_SIZE_LABEL, WIN_FONT_COLOUR_LABEL, WIN_FONT_FACE_LIST,
        WIN_FONT_STYLE_LIST, WIN_FONT_SIZE_LIST, WIN_FONT_COLOUR_LIST, 1, 2,
    };
    for (int id : ids) {
        win_window *item = win_create(kDialogItemClass, "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 0, 0, 10, 10, dialog);
        if (!item) {
            win_destroy(dialog);
            return nullptr;
        }
        // The id is kept in the property itself, as a number cast to a pointer, and
        // win_dialog_item searches by it.
        win_set_prop(item, kItemIdProperty, reinterpret_cast<void *>(intptr_t(id)));
    }
    return dialog;
}

bool item_enabled(win_window *dialog, int id)
{
    win_window *item = win_dialog_item(dialog, id);
    // A control that does not exist counts as disabled, so a change that depends on it is ignored.
    return item && win_is_enabled(item);
}

// The point size a logical font shows at a density: of its realised em, rounded.
int points_of(const win_logfont &logfont, int resolution)
{
    win_font *font = win_font_create(&logfont, resolution);
    // With no font to measure, 12 points is the answer.
    if (!font)
        return 12;
    win_textmetric metrics{};
    win_font_metrics(font, &metrics);
    win_font_destroy(font);
    // An em of 13 pixels at 96 per inch gives (48 + 936) / 96 = 10 points. Adding half the density
    // first rounds to the nearest point instead of down.
    return (resolution / 2 + (metrics.height - metrics.internal_leading) * 72) / resolution;
}

// Applies the user's scripted changes to the chosen font; false when the answer cannot stand
// (a face that is not installed, a size below one point).
bool apply_font_answer(win_window *dialog, const std::string &answer, uint32_t flags, win_logfont *logfont,
                       int *points, bool *printer_font)
{
    std::string text = "[answer]\n";
    // Turns the answer into a profile section, so "face=Arial;size=12" is read as two lines of key
    // and value by the profile parser.
    for (char c : answer)
        text += c == ';' ? '\n' : c;
    for (const auto &item : win_internal::profile_section(text, "answer")) {
        const std::string &key = item.first;
        int number = std::atoi(item.second.c_str());
        auto is = [&](const char *name) { return win_internal::same_name(key, name); };
        // Each change needs its control to be enabled still, as a person could not use a greyed
        // one. A change to a greyed control is passed over and does not make the answer fail.
        if (is("face") && item_enabled(dialog, WIN_FONT_FACE_LIST)) {
            int charset = 0;
            // The name must leave room for its terminator in the fixed face field. The enumeration
            // also supplies the charset that goes with the face.
            if (item.second.size() >= sizeof logfont->face || !win_font_enumerate(item.second.c_str(), &charset))
                return false;
            std::snprintf(logfont->face, sizeof logfont->face, "%s", item.second.c_str());
            logfont->charset = uint8_t(charset);
        } else if (is("size") && item_enabled(dialog, WIN_FONT_SIZE_LIST)) {
            // A value that is not a number reads as 0 and so is refused here too.
            if (number < 1)
                return false;
            *points = number;
        } else if (is("bold") && item_enabled(dialog, WIN_FONT_STYLE_LIST)) {
            // Any number but 0 means bold. Bold and italic both belong to the style list, so
            // greying that list blocks the two together.
            logfont->weight = number ? 700 : 400;
        } else if (is("italic") && item_enabled(dialog, WIN_FONT_STYLE_LIST)) {
            logfont->italic = number ? 1 : 0;
        } else if (is("underline") && (flags & WIN_CF_EFFECTS) && item_enabled(dialog, WIN_FONT_UNDERLINE_BOX)) {
            // Underline and strikeout need the effects flag as well as their own box.
            logfont->underline = number ? 1 : 0;
        } else if (is("strikeout") && (flags & WIN_CF_EFFECTS) && item_enabled(dialog, WIN_FONT_STRIKEOUT_BOX)) {
            logfont->strike_out = number ? 1 : 0;
        } else if (is("printer") && (flags & WIN_CF_PRINTERFONTS)) {
            *printer_font = number != 0;
        }
    }
    // Unknown names are ignored. After a false return some changes may already be in the font, so
    // the caller passes a copy it can throw away.
    return true;
}


std::string full_path(const char *directory, const std::string &typed)
{
    // Any separator or drive colon makes the typed text a path of its own: with directory "docs",
    // "a.txt" becomes "docs/a.txt" but "sub/a.txt" stays as typed.
    bool has_directory = typed.find_first_of("/\\:") != std::string::npos;
    if (has_directory || !directory || !*directory)
        return typed;
    std::string path = directory;
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + typed;
}

// The description of the filter at a 1-based index of a NUL-separated pair list.
std::string filter_description(const char *filter, int index)
{
    // With the list "Text", "*.txt", "All", "*.*", index 2 gives "All". An index below 1 gives the
    // first description, one past the end an empty string.
    if (!filter)
        return std::string();
    const char *item = filter;
    for (int i = 1; *item; ++i) {
        const char *pattern = item + std::strlen(item) + 1;
        if (i == index || (index < 1 && i == 1))
            return item;
        // An empty pattern is the end of the list; stepping over it would read past the final NUL.
        if (!*pattern)
            break;
        item = pattern + std::strlen(pattern) + 1;
    }
    return std::string();
}

// The answer to a dialog: the next scripted one, else on a display what the person types in
// answer to the question. 1 with a scripted answer, 2 with a typed one, -1 when the person
// cancelled, 0 for none.
int next_answer(const char *caption, const char *question, const std::string &initial, char *buffer, size_t size)
{
    // Scripts come first even on a display, so a scripted run does not stop for a person.
    if (win_take_dialog_text(buffer, size))
        return 1;
    if (!win_internal::on_display())
        return 0;
    std::string typed = initial;
    if (!win_internal::prompt_on_display(win_get_active(), caption, question, &typed))
        return -1;
    if (size > 0) {
        // Text too long for the buffer is cut to fit, with its terminator.
        const size_t length = std::min(typed.size(), size - 1);
        std::memcpy(buffer, typed.data(), length);
        buffer[length] = '\0';
    }
    // 2 and not 1, because callers treat an empty text differently when a person typed it.
    return 2;
}

}  // namespace

extern "C" {

void win_script_dialog_text(const char *text)
{
    // Null is queued as an empty text, which the dialogs that read texts take as Cancel.
    t_texts.push_back(text ? text : "");
}

int win_take_dialog_text(char *buffer, size_t size)
{
    if (t_texts.empty())
        return 0;
    std::string text = t_texts.front();
    // The answer is used up even when the buffer is null or too small to hold it whole.
    t_texts.pop_front();
    if (buffer && size > 0) {
        size_t length = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
    }
    return 1;
}

// Asks until a path is accepted or the dialog is cancelled. Each refusal takes the next scripted
// answer, so a script can give a bad name followed by a good one; when the answers run out and
// there is no display, the result is 0. The request's file is written only on success.
int win_get_file_name(win_file_request *request)
{
    if (!request)
        return 0;
    std::string description = filter_description(request->filter, request->filter_index);
    const char *caption = request->title ? request->title : request->save ? "Save As" : "Open";
    const std::string question = std::string(request->save ? "Save as" : "Open") + " (" + description + ")" +
                                 (request->initial_dir ? std::string(" in ") + request->initial_dir : std::string()) +
                                 ":";
    char typed[256];
    for (;;) {
        const int answer = next_answer(caption, question.c_str(), request->file, typed, sizeof typed);
        if (answer <= 0)
            return 0;
        if (!typed[0]) {
            // Only what a person typed: a script's empty text is its Cancel.
            if (answer != 2 || !request->empty_is_ok)
                return 0;
            request->file[0] = '\0';
            return 1;
        }
        std::string path = full_path(request->initial_dir, typed);
        // A path that would not fit with its terminator is asked for again, not cut.
        if (path.size() >= sizeof request->file)
            continue;
        // A nonzero result from the hook refuses the path and asks again. The hook sees the full
        // path and the description of the chosen filter.
        if (request->ok_hook && request->ok_hook(request->user, path.c_str(), description.c_str()))
            continue;
        std::memcpy(request->file, path.c_str(), path.size() + 1);
        return 1;
    }
}

int win_browse_folder_request(win_folder_request *request)
{
    if (!request || !request->path)
        return 0;
    const std::string question =
        std::string("Folder") + (request->initial_dir ? std::string(" in ") + request->initial_dir : std::string()) + ":";
    const char *caption = request->title ? request->title : "Browse for Folder";
    win_internal::prompt_buttons buttons;
    buttons.no_cancel = request->no_cancel != 0;
    buttons.back = request->back != 0;
    buttons.help = request->help;
    buttons.user = request->user;
    // Set before asking, so the ways out that return 0 without a prompt report a cancel.
    request->ended = WIN_IDCANCEL;
    char typed[256];
    for (;;) {
        if (win_take_dialog_text(typed, sizeof typed)) {
            // a scripted answer
        } else if (win_internal::on_display()) {
            std::string text;
            int ended = 0;
            bool ok = win_internal::prompt_on_display(win_get_active(), caption, question.c_str(), &text, buttons, &ended);
            // Of the prompt's own endings just 1001 is passed on. The rest are recorded as a
            // cancel until a folder has been accepted below, since the hook can still refuse it.
            request->ended = ended == 1001 ? 1001 : WIN_IDCANCEL;
            if (!ok)
                return 0;
            std::snprintf(typed, sizeof typed, "%s", text.c_str());
        } else {
            return 0;
        }
        if (!typed[0])
            return 0;
        std::string chosen = full_path(request->initial_dir, typed);
        // The caller's size includes the terminator: a size of 10 takes a folder of at most 9
        // characters.
        if (chosen.size() >= request->size)
            continue;
        if (request->ok_hook && request->ok_hook(request->user, chosen.c_str(), nullptr))
            continue;
        std::memcpy(request->path, chosen.c_str(), chosen.size() + 1);
        request->ended = WIN_IDOK;
        return 1;
    }
}

int win_browse_folder(const char *title, const char *initial_dir, char *path, size_t size,
                      int (*ok_hook)(void *, const char *, const char *), void *user)
{
    const std::string question =
        std::string("Folder") + (initial_dir ? std::string(" in ") + initial_dir : std::string()) + ":";
    char typed[256];
    // An empty answer ends the dialog with 0 whether it was scripted or typed. A folder that is
    // too long or refused by the hook goes round for another answer.
    while (next_answer(title ? title : "Browse for Folder", question.c_str(), "", typed, sizeof typed) > 0 &&
           typed[0]) {
        std::string chosen = full_path(initial_dir, typed);
        if (chosen.size() >= size)
            continue;
        if (ok_hook && ok_hook(user, chosen.c_str(), nullptr))
            continue;
        std::memcpy(path, chosen.c_str(), chosen.size() + 1);
        return 1;
    }
    return 0;
}

namespace {
// The thread's latest help call, kept for win_last_help and win_last_help_data. The flag tells a
// call with command 0 and no file from no call at all.
thread_local std::string t_help_file;
thread_local uint32_t t_help_command = 0;
thread_local bool t_help_called = false;
thread_local uintptr_t t_help_data = 0;
}

int win_help(win_window *owner, const char *file, uint32_t command, uintptr_t data)
{
    if (const char *log = std::getenv("WIN_HELP_LOG"); log && *log) {
        // the topic the engine would show: for the context-menu and window help the pair of the
        // help-id table (pairs of 32-bit numbers ending with two zeros) naming the window's
        // control, the first pair for a control it does not list; else the data itself
        const int id = owner ? win_dialog_item_id(owner) : 0;
        uintptr_t topic = data;
        if ((command == 10 || command == 12) && data) {
            const auto *pairs = reinterpret_cast<const uint32_t *>(data);
            topic = pairs[1];
            // With the pairs (5, 500), (7, 700), (0, 0), control 7 gives topic 700 and control 9,
            // which is not listed, the first topic, 500. The limit of 1024 pairs ends the search
            // in a table without its closing zeros.
            for (int i = 0; i < 1024 && (pairs[2 * i] || pairs[2 * i + 1]); ++i)
                if (id && pairs[2 * i] == uint32_t(id)) {
                    topic = pairs[2 * i + 1];
                    break;
                }
        }
        // Opened to append, so the log gathers one line per call. A log that cannot be opened does
        // not make the help call fail.
        if (FILE *out = std::fopen(log, "a")) {
            std::fprintf(out, "command %u window %d topic %lu file %s\n", unsigned(command), id,
                         static_cast<unsigned long>(topic), file ? file : "");
            std::fclose(out);
        }
    }
    t_help_file = file ? file : "";
    t_help_command = command;
    t_help_data = data;
    t_help_called = true;
    return 1;
}

int win_last_help(char *file, size_t size, uint32_t *command)
{
    // Without a call since the last win_forget_help, the caller's buffer and command are left
    // alone.
    if (!t_help_called)
        return 0;
    if (file && size > 0) {
        size_t length = std::min(t_help_file.size(), size - 1);
        std::memcpy(file, t_help_file.data(), length);
        file[length] = '\0';
    }
    if (command)
        *command = t_help_command;
    return 1;
}

uintptr_t win_last_help_data(void)
{
    return t_help_called ? t_help_data : 0;
}

void win_forget_help(void)
{
    // Clearing the flag is enough to hide the data value too, as win_last_help_data tests it
    // first.
    t_help_called = false;
    t_help_file.clear();
    t_help_command = 0;
}

int win_list_dialog(win_window *owner, const char *caption, const char *const *lines, int count, int selected)
{
    std::string shown = caption ? caption : "";
    for (int i = 0; i < count; ++i)
        shown += std::string("\n") + lines[i];
    // Recorded before any answer is read, so win_last_list_dialog can show what was offered even
    // if the dialog is then cancelled.
    t_last_list = shown;
    char typed[32];
    if (!win_take_dialog_text(typed, sizeof typed)) {
        if (win_internal::on_display())
            return win_internal::list_dialog_on_display(owner, caption, lines, count, selected);
        // With neither a script nor a display the preselected line is taken as the choice, or -1
        // if it is out of range.
        return selected >= 0 && selected < count ? selected : -1;
    }
    char *end = nullptr;
    long line = std::strtol(typed, &end, 10);
    // Scripts count lines from 1 and the result from 0, so "3" returns 2. An empty text, "0", "2x"
    // or a number beyond the last line is a cancel.
    if (!typed[0] || *end || line < 1 || line > count)
        return -1;
    return int(line - 1);
}

size_t win_last_list_dialog(char *buffer, size_t size)
{
    if (buffer && size > 0) {
        size_t length = std::min(t_last_list.size(), size - 1);
        std::memcpy(buffer, t_last_list.data(), length);
        buffer[length] = '\0';
    }
    // The full length without the terminator, even when the copy was cut, so a call with a null
    // buffer tells the size needed.
    return t_last_list.size();
}

int win_choose_colour(uint32_t *colour, uint32_t *)
{
    int32_t answer = 0;
    // Takes a number from win_take_dialog_answer, not a text from this queue. A negative one is a
    // cancel, and others keep their low 24 bits.
    if (win_take_dialog_answer(&answer)) {
        if (answer < 0)
            return 0;
        *colour = uint32_t(answer) & 0xFFFFFF;
        return 1;
    }
    // With no script and no display the dialog counts as accepted and the colour stays as it was.
    if (!win_internal::on_display())
        return 1;
    // On a display the person types the three channels, starting from the colour given.
    const uint32_t now = *colour;
    char typed[64];
    // Red is the low byte: 0x0080FF is shown as "255 128 0".
    std::snprintf(typed, sizeof typed, "%u %u %u", now & 0xFF, (now >> 8) & 0xFF, (now >> 16) & 0xFF);
    std::string text = typed;
    while (win_internal::prompt_on_display(win_get_active(), "Color", "Red, green and blue (0 to 255 each):", &text)) {
        unsigned red = 0, green = 0, blue = 0;
        char rest = 0;
        // The trailing %c catches anything after the third number: "1 2 3 x" converts four items
        // and is refused. A refused text goes back into the prompt to be corrected.
        if (std::sscanf(text.c_str(), "%u %u %u %c", &red, &green, &blue, &rest) == 3 && red < 256 && green < 256 &&
            blue < 256) {
            *colour = red | (green << 8) | (blue << 16);
            return 1;
        }
    }
    return 0;
}

int win_print_dialog(win_print_request *request)
{
    if (!request)
        return 0;
    char typed[512];
    const int given = next_answer("Print",
                                  "Settings, each as name=value and apart by ';' (printer, from, to, all,\n"
                                  "copies, landscape, file), or none for these:",
                                  "", typed, sizeof typed);
    // none scripted is OK with the settings as they are, an empty script Cancel; a person
    // typing nothing keeps them
    if (given == 0)
        return 1;
    if (given < 0 || (given == 1 && !typed[0]))
        return 0;
    std::string answer = typed;
    std::string text = "[answer]\n";
    for (char c : answer)
        text += c == ';' ? '\n' : c;
    for (const auto &item : win_internal::profile_section(text, "answer")) {
        const std::string &key = item.first;
        int number = std::atoi(item.second.c_str());
        if (win_internal::same_name(key, "printer")) {
            // The value is a printer name with an optional port after a comma: "Laser,LPT2:" asks
            // for that port, and "Laser" alone takes the port listed for it.
            std::string device = win_internal::trim(item.second.substr(0, item.second.find(',')));
            std::string port = item.second.find(',') == std::string::npos
                                   ? std::string()
                                   : win_internal::trim(item.second.substr(item.second.find(',') + 1));
            char value[256];
            win_profile_string("devices", device.c_str(), "", value, sizeof value);
            std::string listed = value;
            std::string driver = win_internal::trim(listed.substr(0, listed.find(',')));
            // The list gives each device its driver first, so no driver means the printer is not
            // listed, and the whole dialog fails.
            if (driver.empty() || device.size() >= sizeof request->device)
                return 0;
            if (port.empty()) {
                size_t comma = listed.find(',');
                // The port is the second field: "drv,LPT1:,15" gives "LPT1:". Without a second
                // comma the length comes out huge and substr takes the rest of the text.
                port = comma == std::string::npos ? std::string()
                                                  : win_internal::trim(listed.substr(comma + 1, listed.find(',', comma + 1) - comma - 1));
            }
            // The lengths are all checked before the first copy, so the request does not end up
            // with one printer's name and another's port.
            if (port.size() >= sizeof request->port || driver.size() >= sizeof request->driver)
                return 0;
            std::strcpy(request->device, device.c_str());
            std::strcpy(request->driver, driver.c_str());
            std::strcpy(request->port, port.c_str());
        } else if (win_internal::same_name(key, "from")) {
            request->from_page = number;
            request->flags |= WIN_PD_PAGENUMS;
        } else if (win_internal::same_name(key, "to")) {
            request->to_page = number;
            request->flags |= WIN_PD_PAGENUMS;
        } else if (win_internal::same_name(key, "all")) {
            // Settings apply in the order given, and the value of this one is not looked at:
            // "from=2;to=5;all=1" prints everything, while "all=1;from=2" ends with a page range.
            request->flags &= ~uint32_t(WIN_PD_PAGENUMS);
        } else if (win_internal::same_name(key, "copies") && request->settings && number > 0) {
            // Settings that live in the device settings are ignored when the request has none. The
            // bit set in fields marks which member now holds a value.
            request->settings->copies = int16_t(number);
            request->settings->fields |= WIN_DM_COPIES;
        } else if (win_internal::same_name(key, "landscape") && request->settings) {
            request->settings->orientation = number ? WIN_DMORIENT_LANDSCAPE : WIN_DMORIENT_PORTRAIT;
            request->settings->fields |= WIN_DM_ORIENTATION;
        } else if (win_internal::same_name(key, "file") && !(request->flags & WIN_PD_DISABLEPRINTTOFILE)) {
            // A request that forbids printing to a file keeps its flags whatever the answer says.
            request->flags = number ? request->flags | WIN_PD_PRINTTOFILE : request->flags & ~uint32_t(WIN_PD_PRINTTOFILE);
        }
    }
    return 1;
}

win_window *win_dialog_item(win_window *dialog, int id)
{
    // Looks at direct children only, and the first one with the id wins. A null dialog has no
    // items.
    for (win_window *item = dialog ? win_first_child(dialog) : nullptr; item; item = win_next_sibling(item))
        if (reinterpret_cast<intptr_t>(win_get_prop(item, kItemIdProperty)) == id)
            return item;
    return nullptr;
}

void win_set_dialog_item_id(win_window *item, int id)
{
    // Gives a window made elsewhere an id in the same property, so win_dialog_item can find it and
    // win_help can match it to a topic.
    win_set_prop(item, kItemIdProperty, reinterpret_cast<void *>(intptr_t(id)));
}

int win_dialog_item_id(win_window *item)
{
    return int(reinterpret_cast<intptr_t>(win_get_prop(item, kItemIdProperty)));
}

int win_font_chooser_item_state(int id)
{
    // 3 means enabled and shown, 0 neither, and -1 that the last chooser on this thread had no
    // such control or that none has closed yet.
    auto found = t_font_items.find(id);
    return found == t_font_items.end() ? -1 : found->second;
}

int win_choose_font(win_choose_font_request *request)
{
    if (!request || !request->logfont)
        return 0;
    win_window *dialog = make_font_chooser();
    if (!dialog)
        return 0;
    bool hooked = (request->flags & WIN_CF_ENABLEHOOK) && request->hook;
    // The hook runs before the answer is applied, because the controls it disables decide which
    // changes are accepted.
    if (hooked)
        request->hook(dialog, WIN_INITDIALOG, 0, reinterpret_cast<intptr_t>(request));

    // The changes are made to this copy; the caller's font is written only after the dialog has
    // been accepted.
    win_logfont chosen{};
    if (request->flags & WIN_CF_INITTOLOGFONTSTRUCT)
        chosen = *request->logfont;
    else
        win_system_font(WIN_FONT_ICON_TITLE, &chosen);
    bool printer_font = false;
    int points = points_of(chosen, kScreenResolution);
    char typed[512];
    bool ok = true;
    const int given = next_answer("Font",
                                  "Changes, each as name=value and apart by ';' (face, size, bold, italic,\n"
                                  "underline, strikeout, printer), or none to keep the font:",
                                  "", typed, sizeof typed);
    if (given < 0)
        ok = false;
    else if (given > 0)
        ok = (given == 2 || typed[0]) && apply_font_answer(dialog, typed, request->flags, &chosen, &points, &printer_font);
    if (hooked)
        request->hook(dialog, WIN_COMMAND, ok ? 1 : 2, 0);

    // Read after the hook's last call and before the window goes, since the controls cannot be
    // asked once it is destroyed.
    t_font_items.clear();
    for (win_window *item = win_first_child(dialog); item; item = win_next_sibling(item))
        t_font_items[int(reinterpret_cast<intptr_t>(win_get_prop(item, kItemIdProperty)))] =
            (win_is_enabled(item) ? 0x1 : 0) | (win_is_shown(item) ? 0x2 : 0);
    win_destroy(dialog);
    if (!ok)
        return 0;
    int resolution = printer_font ? kPrinterResolution : kScreenResolution;
    // The inverse of points_of, with 36 added to round to the nearest: 12 points give (1152 + 36)
    // / 72 = 16 on the screen and 12 for the printer. The minus sign marks an em height, not a
    // cell height.
    chosen.height = -((resolution * points + 36) / 72);
    // Zero leaves the width to the font, so an old width does not stretch the new size.
    chosen.width = 0;
    *request->logfont = chosen;
    // In tenths of a point: 12 points are stored as 120.
    request->point_size = points * 10;
    request->font_type = printer_font ? WIN_PRINTER_FONTTYPE : WIN_SCREEN_FONTTYPE;
    return 1;
}

// The values live in the machine's registry store, under the current user, as text values
// that carry their terminator.
int win_registry_get(const char *key, const char *name, char *buffer, size_t size)
{
    if (!key || !name)
        return 0;
    uint32_t kind = 0, length = 0;
    // The first query passes no buffer and just learns the kind and length, so that the second has
    // room for the whole value. Values that are not text count as missing.
    if (sys_registry_query(SYS_HKEY_CURRENT_USER, key, name, &kind, nullptr, &length) != SYS_REGISTRY_OK ||
        (kind != SYS_REG_SZ && kind != SYS_REG_EXPAND_SZ))
        return 0;
    std::string value(length, '\0');
    if (sys_registry_query(SYS_HKEY_CURRENT_USER, key, name, &kind, value.data(), &length) != SYS_REGISTRY_OK)
        return 0;
    // Drops the stored terminator and whatever follows it; a value stored without one is kept to
    // its length.
    value.resize(std::min<size_t>(std::strlen(value.c_str()), length));
    if (buffer && size > 0) {
        size_t n = std::min(value.size(), size - 1);
        std::memcpy(buffer, value.data(), n);
        buffer[n] = '\0';
    }
    // Also 1 when the value was cut to fit the buffer or no buffer was given, so a caller can test
    // that a value exists.
    return 1;
}

int win_registry_set(const char *key, const char *name, const char *value)
{
    if (!key || !name || !value || !*name)
        return 0;
    // The length counts the terminator, so "ab" is stored as three bytes; win_registry_get takes
    // it off again.
    return sys_registry_set(SYS_HKEY_CURRENT_USER, key, name, SYS_REG_SZ, value, uint32_t(std::strlen(value) + 1)) ==
                   SYS_REGISTRY_OK
               ? 1
               : 0;
}

}  // extern "C"
