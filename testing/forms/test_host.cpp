// The forms runtime's test host: if4man in-process with standard error caught in a file.
#include "test_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "ickds.h"
#include "ifzmac.h"
#include "kolvane.h"
#include "ut_context.h"
#include "win.h"

// Runs the forms runtime inside the test process and supplies the contexts, scratch folder and
// headless view that tests of its parts need. forms_run puts a temporary file in the place of
// descriptor 2 around the call, so the runtime's error output comes back as a string beside its
// status. The fixtures acquire in their constructors and release in their destructors.
// forms_toolkit borrows an engine context and writes to that engine's common context, so it needs
// a forms_contexts that is ready.
forms_run_result forms_run(const std::vector<std::string> &args, bool ui_first)
{
    std::vector<std::string> words{"ambervik"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    // The closing null is not in the count passed below, as with main's argv. The pointers reach
    // into words, which must not change from here on.
    argv.push_back(nullptr);
    char name[] = "/tmp/forms-host.XXXXXX";
    const int capture = ::mkstemp(name);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(capture, 2);
    const int32_t status = ui_first ? if4man(nullptr, nullptr, 0, int32_t(words.size()), argv.data())
                                    : if4cal(nullptr, nullptr, 0, int32_t(words.size()), argv.data());
    // Flushed while descriptor 2 is still the file, so that late text lands in the capture.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(capture);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(name);
    return {status, text.str()};
}

forms_contexts::forms_contexts()
{
    if (icgc_create(nullptr, &common, 1) != IC_OK) return;
    if (ifgc_create(&engine, common) != 0 || ifz_open_message_file(engine) != 0) {
        // With engine null, ready() answers false and the destructor skips the engine but still
        // destroys common.
        ifgc_destroy(engine);
        engine = nullptr;
        return;
    }
    // The engine points into this object, which must therefore stay in place while the engine
    // runs.
    engine->current_run = &run;
}

forms_contexts::~forms_contexts()
{
    if (engine) {
        ifz_close_message_file(engine);
        ifgc_destroy(engine);
    }
    icgc_destroy(common);
}

forms_scratch::forms_scratch()
{
    char name[] = "/tmp/forms-test.XXXXXX";
    folder = ::mkdtemp(name) ? name : "/tmp";
}

forms_scratch::~forms_scratch()
{
    // With an error code passed in, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

forms_toolkit::forms_toolkit(pifgc c)
{
    win_use_manual_clock();
    context = utcnc();
    // A start-up step that fails returns early and leaves view null, which tells the test that
    // there is no toolkit.
    if (ssuiapst(0x400000, 0, 1) != 0) return;
    ui_application_attrs app{};
    if (uiapst(context, &app) != 0) return;
    ui_ws_attrs ws{};
    ws.mask = 0x1;
    ws.callback = ifrg_view_event_callback;
    ws.user_data = c;
    if (uiwsst(context, &ws) != 0) return;
    ui_window *root = nullptr;
    uiwsgr(context, &root);
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x10 | 0x80000000u;
    attrs.callback = ifrg_view_event_callback;
    attrs.user_data = c;
    attrs.width = 200;
    attrs.height = 100;
    attrs.mask2 = 0x1;
    attrs.mapped = 1;
    view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    uifsr(context, root);
    c->common->application = context;
}

forms_toolkit::~forms_toolkit()
{
    uiwssh(context);
    uiapsh(context);
    utcnd(context);
}

void forms_toolkit::key(uint32_t virtual_key)
{
    win_key_input(WIN_KEYDOWN, virtual_key, 0);
    win_key_input(WIN_KEYUP, virtual_key, 0);
}

std::string forms_shell(const std::string &command)
{
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "<no pipe>";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string forms_global(pifgc c, const char *name)
{
    const char *value = nullptr;
    return ifz_global_value(c, name, std::strlen(name), &value) == 0 ? value : "<none>";
}
