// The main routine of the stand-alone development environment: a session with the stand-alone
// commands, the command files named on the command line, then the line-mode loop reading
// commands from standard input, or nothing more in batch mode.
#include "dei.h"
#include "deo.h"
#include "deud.h"
#include "deue.h"
#include "model_internal.h"

#include "ca_cmdline.h"
#include "rem_ui.h"
#include "ut_context.h"
#include "win.h"
#include "standalone.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    BANNER = 0x19180401u,
    NO_WINDOWS = 0x19180402u,
    FILES_NAME = 0x19182581u,
    MODE_NAME = 0x19182582u,
    MODE_WINDOWS = 0x19182583u,
    MODE_LINE = 0x19182584u,
    MODE_BATCH = 0x19182585u,
    MAIN_TITLE = 0x19192881u,
    END_OF_INPUT = 0x90801001u,
};

constexpr int kLinePiece = 500;
constexpr uint32_t kStandardKind = 45;

// The STANDARD package comes with the session's compiler; its records only name it.
const uint8_t standard_specification[] = "STANDARD specification";
const uint8_t standard_body[] = "STANDARD body";

// Each message is a line of the terminal. A message that starts with a line end ends the line
// before it instead (Quarro's new line after its put), so a line is never followed by an empty
// one the program did not print.
struct terminal {
    bool open_line = false;
    void write(const char *text)
    {
        if (open_line && text[0] != '\n')
            std::fputc('\n', stdout);
        std::fputs(text, stdout);
        const size_t n = std::strlen(text);
        open_line = n > 0 && text[n - 1] != '\n';
        if (n == 0)
            std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    void prompt(const std::string &text)
    {
        if (open_line)
            std::fputc('\n', stdout);
        open_line = false;
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
};

uint32_t print_line(ca_context *, dep_session *, uintptr_t data, const char *text)
{
    reinterpret_cast<terminal *>(data)->write(text);
    return 0;
}

// A question is a line of its own: the message line before it is ended first. A typed answer
// ends the question's line; an answer read from a file or a pipe is not echoed, so the next
// text starts a new line itself.
uint32_t ask_on_its_own_line(ca_context *c, ca_status_record *record, const char *text)
{
    auto *screen = reinterpret_cast<terminal *>(record->client);
    screen->prompt("");
    const uint32_t answer = caxstdconfirm(c, record, text);
    screen->open_line = !isatty(STDIN_FILENO);
    return answer;
}

// A whole line of standard input: pieces of at most 500 bytes put together, so that a long
// line is one command and never two.
uint32_t read_line(ca_context *c, std::string &line)
{
    line.clear();
    char piece[kLinePiece + 1];
    for (;;) {
        const uint32_t status = scabsget(c, c->std_in, piece, sizeof piece);
        if (status)
            return line.empty() ? status : 0;
        line += piece;
        if (!line.empty() && line.back() == '\n')
            return 0;
    }
}

struct program {
    ca_context *c = nullptr;
    ut_context *toolkit = nullptr;
    dep_session *session = nullptr;
    dei_instance *in = nullptr;
    terminal screen;
    ca_status_record *questions = nullptr;
    ca_list *options = nullptr;
    std::vector<ca_option *> records;
    std::vector<char *> texts;

    ~program()
    {
        // A keyword the program does not have gets a descriptor of the parser's own in the
        // list, and the list's owner frees it.
        for (int32_t i = 0, n = options ? calpnitems(c, options) : 0; i < n; ++i) {
            auto *o = reinterpret_cast<ca_option *>(calpitem(c, options, i));
            if (!(o->flags & CACL_ADDED))
                continue;
            if (o->values)
                dep_free_texts(c, o->values);
            c->free(c, o->name);
            c->free(c, o);
        }
        for (ca_option *o : records) {
            if (o->allowed)
                calpdestroy(c, o->allowed);
            if (o->values)
                dep_free_texts(c, o->values);
            dep_free(c, o);
        }
        if (options)
            calpdestroy(c, options);
        for (char *t : texts)
            dep_free(c, t);
        if (session)
            depcxdestroy(session);
        if (toolkit)
            utcnd(toolkit);
        if (questions) {
            ca_io_attributes none{};
            none.mask = 0x1;
            caxioset(c, &none);
            caxstdestroy(c, questions);
        }
        if (c)
            caxdestroy(c);
    }

    char *message(uint32_t code)
    {
        char *text = nullptr;
        uint32_t n = 0;
        if (depstfind(c, session, 0, code, &text, &n))
            return nullptr;
        texts.push_back(text);
        return text;
    }

    ca_option *option(uint32_t name, uint16_t flags)
    {
        auto *o = static_cast<ca_option *>(dep_alloc(c, sizeof(ca_option)));
        if (!o)
            return nullptr;
        records.push_back(o);
        o->name = message(name);
        o->flags = flags;
        o->maximum = (flags & CACL_MANY) ? 1000 : 1;
        if (!o->name || calpinsert(c, options, -2, reinterpret_cast<uintptr_t>(o)))
            return nullptr;
        return o;
    }

    bool start()
    {
        toolkit = utcnc();
        ca_context_attributes a{};
        a.mask = CAX_ATTR_REM_CONTEXT;
        a.rem_context = toolkit;
        if (!toolkit || !(c = caxcreate(&a)))
            return false;
        const depbu_descriptor standard{kStandardKind, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, standard_specification,
                                        0, 1, 0};
        depcx_request r{};
        r.mask0 = 0x4000004u;
        r.builtins = &standard;
        r.builtin_count = 1;
        r.host_lookup = 1;
        if (!(session = depcccreate(c, &r)) || caxernerrors(c) > 0)
            return false;
        depcx_request lines{};
        lines.mask0 = 1u << 25;
        lines.message = print_line;
        lines.message_data = reinterpret_cast<uintptr_t>(&screen);
        if (depcxset(session, &lines))
            return false;
        ca_status_attributes asking{};
        asking.mask = 0x2 | 0x4;
        asking.confirm = ask_on_its_own_line;
        asking.client = reinterpret_cast<uintptr_t>(&screen);
        ca_io_attributes io{};
        io.mask = 0x1;
        if (!(io.status = questions = caxstcreate(c, &asking)) || caxioset(c, &io))
            return false;
        const depbu_descriptor body{kStandardKind, "STANDARD", 0, DEP_KIND_PACKAGE_BODY, standard_body, 0, 1, 0};
        if (depburegister(session, &body))
            return false;
        // The packages the environment carries itself.
        for (int32_t (*reg)(dep_session *) :
             {dedenregistericds, dedteregistericds, dedioregistericds, dedliregistericds, dedtnregistericds,
              deddbregistericds, dedderegistericds, dedstregistericds})
            if (reg(session))
                return false;
        in = static_cast<dei_instance *>(dep_cx(session)->interpreter);
        return in != nullptr;
    }

    // The command files in order; a quit in one of them (result 3) ends the run.
    uint32_t run_files(ca_list *files)
    {
        uint32_t result = 0;
        for (int32_t i = 0; i < dei_count(c, files) && result != 3; ++i)
            result = deiinfinterpret(c, in, reinterpret_cast<const char *>(calpitem(c, files, i)));
        return result;
    }

    void line_mode()
    {
        dev_request v{};
        char banner[128] = {0};
        v.mask = 0x10 | 0x20;
        v.banner = banner;
        v.banner_length = sizeof banner - 1;
        devget(c, &v);
        char runtime[500] = {0};
        depcx_request rt{};
        rt.mask0 = (1u << 8) | (1u << 9);
        rt.version_text = runtime;
        rt.version_length = sizeof runtime - 1;
        depcxget(session, &rt);
        const char *banners[2] = {banner, runtime};
        deiinprintf(c, in, BANNER, banners, 2, nullptr, 0);
    }

    // False when standard input could not be read: its end ends the loop, a failed read is
    // the program's failure, left on the error stack to be reported.
    bool loop()
    {
        std::string command, line;
        uint32_t result = 0;
        while (result != 3) {
            screen.prompt(dei_prompt(in));
            if (const uint32_t status = read_line(c, line))
                return status == END_OF_INPUT;
            command.clear();
            result = 2;
            uint32_t ended = 0;
            while (result == 2) {
                command += line;
                deiinlog(c, in, line.c_str());
                result = deiininterpret(c, in, command.c_str(), 1);
                if (result == 2) {
                    screen.prompt(dei_continuation_prompt(in));
                    if ((ended = read_line(c, line)) != 0)
                        break;
                }
            }
            deperperrors(c, session, 1);
            if (ended)
                return ended == END_OF_INPUT;
        }
        return true;
    }

    // The graphical environment: the toolkit's application and window system on the
    // program's toolkit context, the UI context, and the object navigator as the main window;
    // closing it ends the event loop.
    static int main_window_events(ut_context *t, ui_event *event, void *)
    {
        if (event->word[0] == UIEV_WIN_CLOSED)
            uiwsqu(t);
        return 0;
    }

    // The application's own events: a command of the application-wide menu "deumn" goes to the
    // environment's menu dispatcher (28681 is the toolkit's form of 25631), the toolkit's About
    // item asks for the about box, and the window system's quit request ends the session.
    deu_context *shell = nullptr;
    static int application_events(ut_context *, ui_event *event, void *data)
    {
        auto *self = static_cast<program *>(data);
        if (!self || !self->shell)
            return 0;
        deu_context *ui = self->shell;
        switch (event->word[0]) {
        case 7: {
            auto command = static_cast<uint16_t>(event->word[2]);
            if (command == 28681)
                command = 25631;
            if (deumneventproc(self->c, ui, command, nullptr, static_cast<int32_t>(event->word[3])))
                deucxperrors(ui, 1);
            break;
        }
        case 3: {
            deuab_request none{};
            if (!deuabopen(ui, &none))
                deucxperrors(ui, 1);
            break;
        }
        case 5:
            if (deucxquit(ui))
                deucxperrors(ui, 1);
            break;
        default:
            break;
        }
        return 0;
    }

    uint32_t windows(ca_list *files)
    {
        ssuiapst(0x400000, 0, 1);
        if (uiapst(toolkit, nullptr)) {
            caxer0push(c, NO_WINDOWS);
            return 3;
        }
        // The navigator is a top-level window of its own, as the environment's other windows.
        ui_ws_attrs ws{};
        ws.mask = 0x10;
        ws.single_document = 1;
        // Without a display nobody could see the window or close it.
        if (uiwsst(toolkit, &ws) || !win_on_display()) {
            caxer0push(c, NO_WINDOWS);
            uiwssh(toolkit);
            uiapsh(toolkit);
            return 3;
        }
        // The main title names the environment in every window's title, before the window's own
        // name.
        char *title = message(MAIN_TITLE);
        const std::string main_title = title ? std::string(title).substr(0, 79) : std::string();
        deucx_request r{};
        r.mask = 0x1 | 0x2 | 0x8000;
        r.session = session;
        r.toolkit = toolkit;
        r.product = const_cast<char *>(main_title.c_str());
        r.product_length = static_cast<uint32_t>(main_title.size());
        uint32_t result = 0;
        if (deu_context *ui = deucxcreate(c, &r)) {
            shell = ui;
            if (start_shell(ui)) {
                const uint32_t ran = run_files(files);
                deperperrors(c, session, 1);
                deucxperrors(ui, 1);
                // What the files printed stands above a new prompt, where the console's caret
                // and view go.
                if (ran == 3)
                    result = 0;
                else if (dei_count(c, files) > 0)
                    prompt_in_interpreter(ui);
                if (ran != 3)
                    uiwsru(toolkit);
            } else {
                result = 3;
            }
            deucxperrors(ui, 1);
            shell = nullptr;
            deucxdestroy(ui);
        } else {
            result = 3;
        }
        uiwssh(toolkit);
        uiapsh(toolkit);
        return result;
    }

    void prompt_in_interpreter(deu_context *ui)
    {
        int32_t position = 0;
        ui_window *window = deucxwtraverse(ui, "deuiw", 0, &position);
        deuiw_request r{};
        r.mask = 0x1;
        if (window && deuiwget(toolkit, window, &r) == 0 && r.command_pane)
            deuipemitprompt(toolkit, r.command_pane);
    }

    // The editor's views 7 to 11 stay hidden, the application-wide menu "deumn" is installed with
    // the event routine, then the navigator and the interpreter window open.
    bool start_shell(deu_context *ui)
    {
        for (uint32_t view = 7; view <= 11; ++view)
            if (deusuvwsuppress(ui, DEUPW_MODULE, view))
                return false;
        ui_menu_description menu{};
        if (deucxmload(ui, "deumn", &menu) == 0) {
            ui_ws_attrs events{};
            events.mask = 0x1 | 0x4;
            events.callback = application_events;
            events.user_data = this;
            events.menu = menu;
            const int status = uiwss(toolkit, &events);
            remumfr(toolkit, &menu);
            if (status) {
                deucxepush(c, DEUCX_ERR_TOOLKIT, status);
                return false;
            }
        } else {
            return false;
        }
        // A unit opened from the navigator goes to the program-unit editor.
        deoseteditor(deupwopenunit);
        deuow_request w{};
        w.mask = 0x1;
        w.chained = main_window_events;
        // The interpreter window beside it: its console is where the developer types.
        if (!deuowopen(ui, &w))
            return false;
        deuiwopen(ui, nullptr);
        return true;
    }

    void failed()
    {
        if (session)
            depcxperrors(c, session, 1);
        else if (c)
            caxioperrors(c, 1);
    }
};

} // namespace

// The stand-alone program's main routine: 0 after a normal end, 3 after a failure.
uint32_t demain(int argc, char **argv)
{
    program p;
    if (!p.start()) {
        p.failed();
        return 3;
    }
    if (!(p.options = calpcreate(p.c, 0, nullptr))) {
        p.failed();
        return 3;
    }
    ca_option *files = p.option(FILES_NAME, CACL_MANY | 0x1);
    ca_option *mode = files ? p.option(MODE_NAME, CACL_ALLOWED | CACL_NOCASE) : nullptr;
    if (!mode || !(mode->allowed = calpcreate(p.c, 0, nullptr))) {
        p.failed();
        return 3;
    }
    for (uint32_t value : {MODE_WINDOWS, MODE_LINE, MODE_BATCH}) {
        char *text = p.message(value);
        if (!text || calpinsert(p.c, mode->allowed, -2, reinterpret_cast<uintptr_t>(text))) {
            p.failed();
            return 3;
        }
    }
    mode->default_value = reinterpret_cast<char *>(calpitem(p.c, mode->allowed, 0));
    if (ca_parse_error *e = caclpa(p.c, argc, argv, p.options, 0)) {
        static const struct {
            uint32_t kind, code;
        } kinds[] = {{2, 0x19182581u}, {3, 0x19182582u}, {5, 0x19182584u}, {7, 0x19182586u},
                     {4, 0x19182583u}, {6, 0x19182585u}, {9, 0x19182587u}};
        uint32_t code = 0x19182587u;
        for (const auto &k : kinds)
            if (k.kind == e->code)
                code = k.code;
        caxer1push(p.c, code, e->option && e->option->name ? e->option->name : "");
        cacledestroy(p.c, e);
        p.failed();
        return 3;
    }
    ca_list *chosen = caclgv(p.c, p.options, mode->name);
    const char *value = dei_count(p.c, chosen) ? reinterpret_cast<const char *>(calpitem(p.c, chosen, 0)) : "";
    const int which = strcasecmp(value, reinterpret_cast<const char *>(calpitem(p.c, mode->allowed, 2))) == 0   ? 2
                      : strcasecmp(value, reinterpret_cast<const char *>(calpitem(p.c, mode->allowed, 1))) == 0 ? 1
                                                                                                               : 0;
    ca_list *names = caclgv(p.c, p.options, files->name);
    if (which == 2) {
        deiin_request r{};
        r.mask = 0x41000;
        r.echo = 0;
        r.quiet = 1;
        deiinset(p.c, p.in, &r);
        depsusuppress(p.session, 0, DEPSU_ANY_CODE);
        p.run_files(names);
        p.failed();
        return 0;
    }
    if (which == 1) {
        p.line_mode();
        const uint32_t result = p.run_files(names);
        p.failed();
        if (result != 3 && !p.loop()) {
            p.failed();
            return 3;
        }
        return 0;
    }
    const uint32_t result = p.windows(names);
    p.failed();
    return result;
}
