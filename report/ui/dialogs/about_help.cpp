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
#include "dlg_internal.h"
#include "hasquel.h"
#include "help.h"
#include "mm_image.h"
#include "mm_widgets.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

using namespace dlg;

namespace {

// The open help file of each run (0 before it is opened).
std::mutex help_lock;
std::map<run_context *, intptr_t> &help_files()
{
    static std::map<run_context *, intptr_t> runs;
    return runs;
}

intptr_t help_handle(run_context *rc)
{
    std::lock_guard<std::mutex> hold(help_lock);
    auto found = help_files().find(rc);
    return found == help_files().end() ? 0 : found->second;
}

bool without_help(int32_t number)
{
    return (number >= 20085 && number <= 20090) || (number >= 20100 && number <= 20127) ||
           (number >= 20130 && number <= 20134) || number == 20137;
}

bool show_topic(run_context *rc, const char *topic)
{
    const intptr_t handle = help_handle(rc);
    return handle && hemtopic(handle, 32, topic) == 0 && hemshow(handle) == 0;
}

}  // namespace

void dlg_about_database_text(run_context *rc, char *buffer, size_t size)
{
    buffer[0] = '\0';
    if (rc->database && size > 1)
        upivsn(static_cast<upi_logon_area *>(rc->database), buffer, static_cast<int>(size < 256 ? size : 256));
}

int32_t dlg_about_item_handler(int32_t, dlg_state *, int32_t)
{
    return 0;
}

void dlg_about(run_context *rc)
{
    dlg_state *state = load_dialog(rc, "ymbwas");
    if (!state)
        return;
    state->item_handler = dlg_about_item_handler;
    state->focus_item = 1;
    state->ok_item = 1;
    char *versions = nullptr;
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
    fe_free_string(rc, &versions);
    run_dialog(rc, state, 34, 0);
}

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
    show_topic(rc, topic && *topic ? topic : "_START");
}

void help_contents(run_context *rc)
{
    help_show_topic(rc, "_CONTENTS");
}

void help_on_window(run_context *rc, shell_document_record *document, ui_window *window)
{
    shell_record *shell = rc->ui_shell;
    if (shell && shell->active_window)
        window = shell->active_window;
    if (!window) {
        help_show_topic(rc, "");
        return;
    }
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
    fe_alert(rc, 3, 544, nullptr, 10306, 0, 0, 1, 0, nullptr);
    return 0;
}

void msg_code_prefix(run_context *rc, char *buffer, size_t size)
{
    char format[11];
    std::snprintf(format, sizeof format, "%s", msg_text(rc, K25_REPORT_ERROR));
    char formatted[64];
    const char *percent = std::strstr(format, "%d");
    if (percent)
        std::snprintf(formatted, sizeof formatted, "%.*s0%s", int(percent - format), format, percent + 2);
    else
        std::snprintf(formatted, sizeof formatted, "%s", format);
    if (char *zero = std::strchr(formatted, '0'))
        *zero = '\0';
    std::snprintf(buffer, size, "%s", formatted);
}

int32_t msg_text_has_code(run_context *rc, const char *text)
{
    char prefix[64];
    msg_code_prefix(rc, prefix, sizeof prefix);
    return text && *prefix && std::strstr(text, prefix) ? 1 : 0;
}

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
    hemclose(handle);
}
