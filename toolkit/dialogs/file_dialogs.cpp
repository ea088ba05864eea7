// File dialogs: the question (open, save or a directory; title, message line, filter list,
// callbacks) and the answer (file name, directory, path) kept in one record across runs. A
// run shows the window system's common file dialog or folder browser; the toolkit adds the
// default extension of the selected filter, the replace prompt of a save, the caller's
// directory check, and the working directory of the previous run as the next one's start.
//
// Entry points: uifdc, uifds, uifdg, uifdf, uifdu, uifdru, uifdqc, uifdd.
#include "gui_internal.h"
#include "win_dialogs.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct ui_file_dialog {
    int32_t type;
    ui_string title, message;
    int32_t select_file;
    uintptr_t filter_data;
    ui_file_filter_fn filter;
    int32_t select_dir;
    uintptr_t dir_data;
    ui_dir_check_fn dir_check;
    ui_string file_name, directory, path, filetype, creator;
    int32_t fg_color, bg_color, stored;
    ut_context *context;
    std::string previous_directory;   // the working directory at the end of the last run
};

namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// The offset just past the last separator of a path (0 when it has none).
size_t file_part_at(const std::string &path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (is_separator(path[i - 1]))
            return i;
    return 0;
}

std::string with_separator(std::string directory)
{
    if (!directory.empty() && !is_separator(directory.back()))
        directory += '/';
    return directory;
}

bool same_text(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '\\' ? '/' : char(std::tolower(uint8_t(a[i])));
        char y = b[i] == '\\' ? '/' : char(std::tolower(uint8_t(b[i])));
        if (x != y)
            return false;
    }
    return true;
}

std::string text_of(ut_context *context, const ui_string &string)
{
    if (!string.text)
        return std::string();
    const char *text = uizutStringText(context, &string);
    return text ? text : std::string();
}

void free_strings(ut_context *context, ui_file_dialog *dialog)
{
    for (ui_string *s : {&dialog->title, &dialog->message, &dialog->file_name, &dialog->directory, &dialog->path,
                         &dialog->filetype, &dialog->creator})
        uizutStringFreeInternal(context, s);
}

// Applies attributes: every check comes first, then every copy, so that a refused or failed
// call leaves the record as it was.
int set_attrs(ut_context *context, ui_file_dialog *dialog, const ui_file_dialog_attrs *attrs, bool creating)
{
    uint32_t mask = attrs->mask;
    const ui_string *given[] = {&attrs->message, &attrs->file_name, &attrs->path, &attrs->directory,
                                &attrs->filetype, &attrs->creator, &attrs->title};
    const uint32_t bits[] = {0x0002, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100, 0x4000};
    for (size_t i = 0; i < 7; ++i)
        if ((mask & bits[i]) && uizutStringValid(context, given[i]) != 0)
            return 1;
    std::string name = (mask & 0x0010) ? text_of(context, attrs->file_name) : std::string();
    std::string path = (mask & 0x0020) ? text_of(context, attrs->path) : std::string();
    std::string directory = (mask & 0x0040) ? text_of(context, attrs->directory) : std::string();
    if ((mask & 0x0010) && (file_part_at(name) != 0 || name.empty()))
        return 8;
    if ((mask & 0x0020) && !path.empty()) {
        size_t cut = file_part_at(path);
        if (cut == path.size())
            return 8;
        if ((mask & 0x0040) && !same_text(with_separator(directory), path.substr(0, cut)))
            return 7;
        if ((mask & 0x0010) && path.substr(cut) != name)
            return 7;
    }
    if (creating && (mask & 0x0800) && (mask & 0x1000) && attrs->selectfile == 0 && attrs->selectdir == 0)
        return 7;

    std::string new_directory = text_of(context, dialog->directory);
    std::string new_name = text_of(context, dialog->file_name);
    if (mask & 0x0040)
        new_directory = directory;
    else if ((mask & 0x0020) && !path.empty())
        new_directory = path.substr(0, file_part_at(path));
    if (mask & 0x0010)
        new_name = name;
    else if ((mask & 0x0020) && !path.empty())
        new_name = path.substr(file_part_at(path));
    std::string new_path = (mask & 0x0020) ? path
                           : new_directory.empty() ? new_name : with_separator(new_directory) + new_name;

    ui_file_dialog copy = *dialog;
    copy.title = copy.message = copy.file_name = copy.directory = copy.path = copy.filetype = copy.creator =
        ui_string{};
    int status = 0;
    auto take = [&](ui_string *slot, const ui_string &old, uint32_t bit, const ui_string *source) {
        if (status != 0)
            return;
        if (mask & bit)
            status = uizutStringImport(context, slot, source);
        else
            status = uizutStringDupInternal(context, slot, &old);
    };
    take(&copy.title, dialog->title, 0x4000, &attrs->title);
    take(&copy.message, dialog->message, 0x0002, &attrs->message);
    take(&copy.filetype, dialog->filetype, 0x0080, &attrs->filetype);
    take(&copy.creator, dialog->creator, 0x0100, &attrs->creator);
    if (status == 0)
        status = gui::replace_string(context, &copy.directory, new_directory);
    if (status == 0)
        status = gui::replace_string(context, &copy.file_name, new_name);
    if (status == 0)
        status = gui::replace_string(context, &copy.path, new_path);
    if (status != 0) {
        free_strings(context, &copy);
        return status;
    }
    free_strings(context, dialog);
    if (mask & 0x0001) copy.type = attrs->type;
    if (mask & 0x0004) {
        copy.filter_data = attrs->filter_data;
        copy.filter = attrs->filter;
    }
    if (mask & 0x0008) {
        copy.dir_data = attrs->dir_data;
        copy.dir_check = attrs->dir_check;
    }
    if (mask & 0x0200) copy.fg_color = attrs->fg_color;
    if (mask & 0x0400) copy.bg_color = attrs->bg_color;
    if (mask & 0x0800) copy.select_file = attrs->selectfile;
    if (mask & 0x1000) copy.select_dir = attrs->selectdir;
    if (mask & 0x2000) copy.stored = attrs->stored;
    *dialog = copy;
    return 0;
}

// The filter list as the system dialog takes it: every occurrence of the list's last
// character becomes a NUL (descriptions and patterns), and one more ends the list.
std::string system_filter(const std::string &list)
{
    if (list.empty())
        return std::string(2, '\0');
    char separator = list.back();
    std::string out = list;
    for (char &c : out)
        if (c == separator)
            c = '\0';
    out += '\0';
    return out;
}

// The pattern of the filter whose description is given, from a system filter list.
std::string pattern_of(const std::string &filter, const std::string &description)
{
    size_t at = 0;
    while (at < filter.size() && filter[at]) {
        std::string item = filter.c_str() + at;
        at += item.size() + 1;
        std::string pattern = at < filter.size() ? filter.c_str() + at : "";
        at += pattern.size() + 1;
        if (item == description)
            return pattern;
    }
    return std::string();
}

// A name ending in "." loses it; a name with a "." elsewhere is left; a name without one
// gets the extension of the selected filter's first pattern, unless that has wildcards.
std::string default_extension(const std::string &name, const std::string &pattern)
{
    if (!name.empty() && name.back() == '.')
        return name.substr(0, name.size() - 1);
    if (name.find('.') != std::string::npos)
        return name;
    size_t dot = pattern.find('.');
    if (dot == std::string::npos)
        return name;
    std::string extension = pattern.substr(dot, pattern.find(';', dot) - dot);
    if (extension.find_first_of("*?") != std::string::npos)
        return name;
    return name + extension;
}

struct run_state {
    ui_file_dialog *dialog;
    std::string filter;
    std::string accepted;     // the accepted file name, its default extension added
    std::string description;  // the selected filter's description when OK was pressed
};

// OK pressed in a save dialog: the replace prompt for an existing file; non-zero keeps the
// dialog open.
int confirm_replace(void *user, const char *path, const char *description)
{
    auto *state = static_cast<run_state *>(user);
    ut_context *context = state->dialog->context;
    std::string full = path;
    size_t cut = file_part_at(full);
    std::string name = default_extension(full.substr(cut), pattern_of(state->filter, description));
    full = full.substr(0, cut) + name;
    if (state->dialog->type == 2) {
        struct stat info {};
        if (::stat(full.c_str(), &info) == 0) {
            ui_application *app = gui::application(context);
            ui_string shown{};
            uifdzDisplayPath(context, &shown, full.c_str());
            std::string question = text_of(context, shown) + "\n" + uizlmgt(app, 35);
            uizutStringFreeInternal(context, &shown);
            std::string title = uizlmgt(app, 25);
            if (win_message_box(nullptr, question.c_str(), title.c_str(), WIN_MB_YESNO | WIN_MB_ICONWARNING) !=
                WIN_IDYES)
                return 1;
        }
    }
    state->accepted = name;
    state->description = description;
    return 0;
}

// OK pressed in directory mode: the caller's directory check may refuse the directory.
int check_directory(void *user, const char *path, const char *)
{
    auto *state = static_cast<run_state *>(user);
    ui_file_dialog *dialog = state->dialog;
    if (!dialog->dir_check)
        return 0;
    std::string chosen = with_separator(path);
    ui_string directory{const_cast<char *>(chosen.c_str()), int32_t(chosen.size() + 1), 0};
    return dialog->dir_check(dialog->dir_data, &directory) ? 0 : 1;
}

void clear_answer(ut_context *context, ui_file_dialog *dialog)
{
    gui::replace_string(context, &dialog->file_name, "");
    gui::replace_string(context, &dialog->directory, "");
    gui::replace_string(context, &dialog->path, "");
}

// Runs the system dialog: 0 with the answer taken (or cleared on Cancel through
// *cancelled), 1 when memory runs out.
int run_dialog(ut_context *context, ui_file_dialog *dialog, int32_t *cancelled)
{
    ui_application *app = gui::application(context);
    run_state state{dialog, {}, {}, {}};
    std::string list = text_of(context, dialog->filetype);
    if (list.empty() && dialog->select_dir == 1)
        list = uizlmgt(app, 26);
    state.filter = system_filter(list);
    std::string directory = text_of(context, dialog->directory);
    if (directory.size() > 1 && is_separator(directory.back()) && directory[directory.size() - 2] != ':')
        directory.pop_back();
    std::string title = text_of(context, dialog->title);
    if (title.empty() && dialog->select_dir == 1)
        title = uizlmgt(app, 24);
    else if (title.empty() && dialog->type == 2 && !text_of(context, dialog->message).empty())
        title = uizlmgt(app, 25);
    std::string answer;
    int chosen;
    if (dialog->select_dir == 1) {
        char path[256] = {};
        chosen = win_browse_folder(title.c_str(), directory.c_str(), path, sizeof path, check_directory, &state);
        answer = with_separator(path);
    } else {
        win_file_request request{};
        request.save = dialog->type != 1;
        request.filter = state.filter.c_str();
        request.filter_index = 1;
        std::string name = text_of(context, dialog->file_name);
        std::strncpy(request.file, name.c_str(), sizeof request.file - 1);
        request.initial_dir = directory.empty() ? nullptr : directory.c_str();
        request.title = title.empty() ? nullptr : title.c_str();
        request.ok_hook = confirm_replace;
        request.user = &state;
        // OK on no name is an answer the caller judges, not a Cancel.
        request.empty_is_ok = 1;
        chosen = win_get_file_name(&request);
        answer = request.file;
    }
    *cancelled = chosen ? 0 : 1;
    if (!chosen) {
        clear_answer(context, dialog);
        return 0;
    }
    if (answer.empty()) {
        // The dialog stays in its folder for the next run; the answer names no file.
        int status = gui::replace_string(context, &dialog->file_name, "");
        if (status == 0)
            status = gui::replace_string(context, &dialog->path, "");
        return status == 0 ? 0 : 1;
    }
    std::string answer_directory = answer.substr(0, file_part_at(answer));
    int status = 0;
    if (dialog->select_dir == 1) {
        status = gui::replace_string(context, &dialog->directory, answer_directory);
        if (status == 0)
            status = gui::replace_string(context, &dialog->path, answer_directory);
        if (status == 0)
            status = gui::replace_string(context, &dialog->file_name, "");
    } else {
        status = gui::replace_string(context, &dialog->directory, answer_directory);
        if (status == 0)
            status = gui::replace_string(context, &dialog->file_name, state.accepted);
        if (status == 0)
            status = gui::replace_string(context, &dialog->path, answer_directory + state.accepted);
    }
    return status == 0 ? 0 : 1;
}

}  // namespace

extern "C" {

ui_file_dialog *uifdc(ut_context *context, const ui_file_dialog_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app)
        return nullptr;
    auto *dialog = static_cast<ui_file_dialog *>(gui::allocate(context, sizeof(ui_file_dialog)));
    if (!dialog)
        return nullptr;
    new (dialog) ui_file_dialog{};
    dialog->context = context;
    dialog->type = 1;
    dialog->select_file = 1;
    int status = gui::replace_string(context, &dialog->filetype, uizlmgt(app, 26));
    for (ui_string *s : {&dialog->title, &dialog->message, &dialog->file_name, &dialog->directory, &dialog->path,
                         &dialog->creator})
        if (status == 0)
            status = gui::replace_string(context, s, "");
    if (status == 0 && attrs)
        status = set_attrs(context, dialog, attrs, true);
    if (status != 0) {
        uifdd(context, dialog);
        return nullptr;
    }
    return dialog;
}

int uifds(ut_context *context, ui_file_dialog *dialog, const ui_file_dialog_attrs *attrs)
{
    if (!dialog || !attrs)
        return 17;
    if (attrs->mask & (0x0800 | 0x1000))
        return 4;
    return set_attrs(context, dialog, attrs, false);
}

int uifdg(ut_context *context, ui_file_dialog *dialog, ui_file_dialog_attrs *attrs)
{
    if (!dialog || !attrs)
        return 17;
    uint32_t mask = attrs->mask;
    struct {
        uint32_t bit;
        ui_string *out;
        const ui_string *stored;
    } strings[] = {{0x4000, &attrs->title, &dialog->title},       {0x0002, &attrs->message, &dialog->message},
                   {0x0010, &attrs->file_name, &dialog->file_name}, {0x0020, &attrs->path, &dialog->path},
                   {0x0040, &attrs->directory, &dialog->directory}, {0x0080, &attrs->filetype, &dialog->filetype},
                   {0x0100, &attrs->creator, &dialog->creator}};
    for (size_t i = 0; i < 7; ++i) {
        if (!(mask & strings[i].bit))
            continue;
        if (int status = uizutStringExport(context, strings[i].out, strings[i].stored); status != 0) {
            for (size_t j = 0; j < i; ++j)
                if (mask & strings[j].bit)
                    uizutStringFreeClient(context, strings[j].out);
            return status;
        }
    }
    if (mask & 0x0001) attrs->type = dialog->type;
    if (mask & 0x0004) {
        attrs->filter_data = dialog->filter_data;
        attrs->filter = dialog->filter;
    }
    if (mask & 0x0008) {
        attrs->dir_data = dialog->dir_data;
        attrs->dir_check = dialog->dir_check;
    }
    if (mask & 0x0200) attrs->fg_color = dialog->fg_color;
    if (mask & 0x0400) attrs->bg_color = dialog->bg_color;
    if (mask & 0x0800) attrs->selectfile = dialog->select_file;
    if (mask & 0x1000) attrs->selectdir = dialog->select_dir;
    if (mask & 0x2000) attrs->stored = dialog->stored;
    return 0;
}

void uifdf(ut_context *context, ui_file_dialog_attrs *attrs)
{
    if (!attrs)
        return;
    struct {
        uint32_t bit;
        ui_string *s;
    } strings[] = {{0x4000, &attrs->title},     {0x0002, &attrs->message},   {0x0010, &attrs->file_name},
                   {0x0020, &attrs->path},      {0x0040, &attrs->directory}, {0x0080, &attrs->filetype},
                   {0x0100, &attrs->creator}};
    for (auto &entry : strings)
        if (attrs->mask & entry.bit)
            uizutStringFreeClient(context, entry.s);
}

void uifdu(ut_context *, ui_file_dialog_attrs *attrs)
{
    if (attrs)
        attrs->mask &= ~uint32_t(0x0700);
}

int uifdru(ut_context *context, ui_file_dialog *dialog, int32_t *cancelled)
{
    ui_application *app = gui::application(context);
    if (!dialog || !app)
        return 1;
    char saved[4096];
    if (!::getcwd(saved, sizeof saved))
        return 1;
    if (!dialog->previous_directory.empty() && ::chdir(dialog->previous_directory.c_str()) != 0)
        dialog->previous_directory.clear();
    uitbzHideTip(context, nullptr);   // no tool tip stays up over a system dialog
    uint32_t before = app->state & gui::AP_UPDATING;
    app->state |= gui::AP_UPDATING;
    int32_t was_cancelled = 1;
    int status = run_dialog(context, dialog, &was_cancelled);
    app->state = (app->state & ~uint32_t(gui::AP_UPDATING)) | before;
    char now[4096];
    if (::getcwd(now, sizeof now))
        dialog->previous_directory = now;
    if (::chdir(saved) != 0)
        status = 1;
    if (status == 0 && cancelled)
        *cancelled = was_cancelled;
    return status;
}

int uifdqc(ut_context *)
{
    return 1;
}

int uifdd(ut_context *context, ui_file_dialog *dialog)
{
    if (!dialog)
        return 0;
    free_strings(context, dialog);
    dialog->~ui_file_dialog();
    gui::release(context, dialog);
    return 0;
}

}  // extern "C"
