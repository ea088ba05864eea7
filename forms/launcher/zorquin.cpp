// zorquin: checks a font-alias file of the toolkit. It starts the toolkit's font-name manager
// with the tracing flags the command line asks for, finds the alias file (the one named, else
// the toolkit's default "uifont" on the file search path), parses it with the toolkit's own
// parser and reports the outcome in the toolkit's numbered messages.
//
// Entry points: main (the program entry: argument vector, toolkit instance, exit code) and
// zorquin_main (the tool itself, whose result is the exit code).
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kolvane.h"
#include "kolvane_drawing.h"
#include "langsupport.h"
#include "ut_context.h"
#include "win.h"

namespace {

// A toolkit text by number, formatted with one text argument.
std::string message_text(ut_context *tk, uint32_t number, const char *argument)
{
    ui_application *app = tk ? static_cast<ui_application *>(tk->slot[UT_SLOT_APPLICATION]) : nullptr;
    const char *format = uizlmgt(app, number);
    std::string text = format ? format : "";
    if (argument) {
        std::vector<char> out(text.size() + std::strlen(argument) + 64);
        std::snprintf(out.data(), out.size(), text.c_str(), argument);
        text = out.data();
    }
    return text;
}

void show_message(ut_context *tk, uint32_t number, const char *argument)
{
    suifnmg_Message(tk, message_text(tk, number, argument).c_str());
}

void show_error(ut_context *tk, uint32_t number, const char *argument)
{
    uifnmze_PrintError(tk, 1, message_text(tk, number, argument).c_str());
}

// Without a display the message boxes are seen by no one: the person at the shell reads them
// on the standard output instead, in the order they were shown.
void echo_boxes()
{
    if (win_on_display()) return;
    for (size_t i = 0; i < win_message_box_count(); ++i) {
        const std::string text = win_message_box_text(i, nullptr);
        std::fputs(text.c_str(), stdout);
        if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
    }
    win_message_box_clear();
    std::fflush(stdout);
}

}  // namespace

int zorquin_main(int argc, char **argv)
{
    ut_context *tk = utcnc();
    if (!tk) return -1;
    int result = 0;
    ls_env *language = static_cast<ls_env *>(std::calloc(1, ls_env_size()));
    char setting[512];
    const ls_handle *handle = nullptr;
    if (language && ls_default_setting(setting, sizeof setting) == 0 && ls_env_init(language, setting) == 0)
        handle = ls_env_default_handle(language);
    ui_application_attrs attrs{};
    bool started = false, manager = false;
    const char *file = nullptr;
    uint32_t flags = 0x30;
    bool usage = false, version = false;
    if (!handle) {
        show_error(tk, 88, nullptr);
        result = -3;
        goto done;
    }
    attrs.mask = 0x2;
    attrs.argc = argc;
    attrs.argv = argv;
    if (const int status = uiapst(tk, &attrs)) {
        show_error(tk, 84, nullptr);
        result = status;
        goto done;
    }
    started = true;
    attrs = ui_application_attrs{};
    attrs.mask = 0x2;
    if (const int status = uiapg(tk, &attrs)) {
        show_error(tk, 85, nullptr);
        result = status;
        goto done;
    }
    for (int i = 1; i < attrs.argc; ++i) {
        const char *a = attrs.argv[i];
        if (a[0] != '-') {
            file = a;
            continue;
        }
        const char *word = a + 1;
        if (!std::strcmp(word, "help") || !std::strcmp(word, "usage")) {
            usage = true;
        } else if (!std::strcmp(word, "version")) {
            version = true;
        } else if (!std::strcmp(word, "time")) {
            flags |= 0x40;
        } else if (!std::strcmp(word, "lex")) {
            flags |= 0x02;
        } else if (!std::strcmp(word, "parse")) {
            flags |= 0x04;
        } else {
            show_error(tk, 86, a);
            usage = true;
        }
    }
    if (version) {
        ui_string name{};
        int16_t v[6] = {};
        if (uiapqn(tk, &name) == 0) {
            uiapqv(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
            char line[512];
            std::snprintf(line, sizeof line, "%.*s %d.%d.%d.%d.%d\n", int(name.length), name.text ? name.text : "",
                          v[0], v[1], v[2], v[3], v[4]);
            suifnmg_Message(tk, line);
            uiapcfr(tk, name.text);
        }
    }
    if (usage) {
        show_message(tk, 87, attrs.argc > 0 ? attrs.argv[0] : "zorquin");
        result = -2;
        goto done;
    }
    if (const int status = uifnmzs_Startup(tk, flags, language, nullptr, nullptr)) {
        result = status;
        goto done;
    }
    manager = true;
    {
        char path[1024];
        if (uifnmyh_GetFilePath(tk, file, path, sizeof path) != 0) {
            show_error(tk, 52, file ? file : "uifont");
            result = 1;
            goto done;
        }
        show_message(tk, 89, path);
        result = uifnmyp_ParseAliasFile(tk, file);
        show_message(tk, result ? 91 : 90, nullptr);
    }
done:
    echo_boxes();
    if (started) uiapf(tk, &attrs);
    if (manager) uifnmzh_Shutdown(tk);
    if (started) uiapsh(tk);
    utcnd(tk);
    if (language) {
        if (handle) ls_env_end(language);
        std::free(language);
    }
    return result;
}

int main(int argc, char **argv)
{
    // The program entry: the argument vector's first element is the program's module file,
    // and the toolkit's instance is started before the tool runs.
    char module[PATH_MAX];
    // The message and resource files of the home beside this program when nothing names one.
    ls_settle_home();
    const ssize_t n = readlink("/proc/self/exe", module, sizeof module - 1);
    std::vector<char *> args(argv, argv + argc);
    if (n > 0) {
        module[n] = 0;
        if (!args.empty()) args[0] = module;
    }
    args.push_back(nullptr);
    if (ssuiapst(0x400000, 0, 1) != 0) {
        win_message_box(nullptr, "The toolkit could not be started", "zorquin", WIN_MB_OK);
        echo_boxes();
        return 0;
    }
    return zorquin_main(argc, args.data());
}
