// The interpreter's console: a multi-line text edit showing the interpreter's output and its
// prompt, in which the user types after the prompt. When the text typed since the last prompt
// ends in a line feed, that text (without the pane's own continuation prompts) goes to the
// session's interpreter; its answer brings a continuation prompt, a new prompt, the end of the
// session or the removal of the window. The pane keeps at most its line limit of lines.
//
// Entry points: deuipcreate, deuipinit, deuipsyscontext, deuipset, deuipget, deuipdestroy,
// deuipread, deuipwrite, deuipmessage, deuipprocess, deuipclear, deuipemitprompt, deuipnewprompt.
#include <cstring>
#include <string>

#include "ui_internal.h"
#include "dei.h"
#include "kolvane_controls.h"
#include "model_internal.h"

namespace {

enum : uint32_t { DEUIP_ERR_NOMEM = 0x19288781u };
// BUSY is set only while deuipprocess has the interpreter running. REMOVE_AFTER stays until
// deuipset changes it and makes a finished command remove the window instead of bringing a new
// prompt.
enum : uint16_t { BUSY = 0x1, REMOVE_AFTER = 0x2 };
constexpr uint32_t kInitialCapacity = 1024;
constexpr const char *kDefaultPrompt = "Quarro> ";

// One per view, allocated in deuipinit and handed to the view as its callback's user data. It owns
// the command buffer, and deuipeventproc frees both when the view goes.
struct pane {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    // The last input read, NUL-terminated and without continuation prompts. It stays after a run
    // and is emptied only once a new prompt has been shown.
    char *command;
    uint32_t length;
    uint32_t capacity;
    deuip_prompt_fn prompt_callback;
    uint32_t line_limit;
    // Holds at most 60 characters, as deuipemitprompt puts a NUL at index 60. It is empty until
    // the first prompt is emitted, and until then the whole text counts as input.
    char prompt[62];
    uint16_t flags;
    ui_popup *popup;  // the last pop-up menu made
};

// Finds the pane and the context behind a view. The cast takes the view's descriptor for the pane
// itself, so it holds only for views set up by deuipinit.
uint32_t extract(ut_context *t, ui_view *view, pane **p, ca_context **c)
{
    deuvw_descriptor *d = nullptr;
    if (uint32_t status = deuvwextract(t, &view, &d, c))
        return status;
    *p = reinterpret_cast<pane *>(d);
    return 0;
}

// The whole text of the view; false with the toolkit's failure pushed.
bool text_of(ca_context *c, ut_context *t, ui_view *view, std::string *out)
{
    ui_tedit_attrs a{};
    a.mask = 0x20;
    if (int status = uiteg(t, view, &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return false;
    }
    // The text is copied before the attributes go to uitef, and a null text becomes an empty
    // string.
    out->assign(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
    uitef(t, &a);
    return true;
}

// Replaces the characters from start up to end. Equal offsets insert, as deuipwrite does at the
// end of the text, and an empty text deletes. A toolkit failure is pushed and gives false.
bool replace(ca_context *c, ut_context *t, ui_view *view, size_t start, size_t end, const char *text)
{
    ui_string s{const_cast<char *>(text), int32_t(std::strlen(text)), 0};
    if (int status = uitere(t, view, int32_t(start), int32_t(end), &s)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return false;
    }
    return true;
}

dei_instance *interpreter_of(deu_context *ui)
{
    // The request starts zeroed and the status of depcxget is not looked at, so callers test the
    // result for null before they use it.
    depcx_request r{};
    r.mask0 = 1u << 12;
    depcxget(ui->session, &r);
    return static_cast<dei_instance *>(r.interpreter);
}

// Where the input after the last prompt begins: behind the last occurrence of the prompt.
size_t deuipinputstart(const pane *p, const std::string &text)
{
    const size_t n = std::strlen(p->prompt);
    // An empty prompt would be found at every position without moving the search on, so the loop
    // below would never end.
    if (n == 0)
        return 0;
    size_t start = 0;
    // With the prompt "Quarro> " and the text "Quarro> a\nQuarro> b\n", the matches at 0 and 10
    // set start to 8 and then 18, which leaves "b\n" as the input. Without a match the input
    // begins at 0.
    for (size_t at = text.find(p->prompt); at != std::string::npos; at = text.find(p->prompt, at + n))
        start = at + n;
    return start;
}

// Blanks as wide as the prompt, with "+>" in its third- and second-last columns.
std::string deuipcontprompt(const pane *p)
{
    // The width must follow the prompt on the screen, because deuipread builds the same string
    // again to find the marks it takes out. The default prompt of 8 characters gives five blanks,
    // "+>" and one blank; a prompt of one or two characters gives blanks only.
    size_t width = std::strlen(p->prompt);
    if (width > 60)
        width = 60;
    std::string out(width, ' ');
    if (width > 2) {
        out[width - 3] = '+';
        out[width - 2] = '>';
    }
    return out;
}

// A line feed at the very end does not open another line: "a\nb\n" counts as 2, as does "a\nb",
// and an empty text as 0.
size_t deuipcountlines(const std::string &text)
{
    size_t lines = text.empty() ? 0 : 1;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\n')
            ++lines;
    return lines;
}

// The last line of a command for the log: behind the next-to-last line feed up to and
// including the final one.
std::string deuiplastline(const std::string &command)
{
    if (command == "\n")
        return {};
    // The search starts before the final character, so the closing line feed is not the one found.
    // For "select 1\nfrom t;\n" the result is "from t;\n"; a command of one line comes back whole.
    const size_t end = command.size() >= 1 ? command.size() - 1 : 0;
    const size_t before = end ? command.rfind('\n', end - 1) : std::string::npos;
    return before == std::string::npos ? command : command.substr(before + 1);
}

// Declared ahead because deuipinit installs it, while its body stands at the end of the file.
int deuipeventproc(ut_context *t, ui_event *event, void *data);

// A line submitted through set bit 0x4 replaces what was typed after the prompt and runs as if
// typed.
uint32_t deuipsubmit(ut_context *t, ui_view *view, pane *p, ca_context *c, const char *line)
{
    // What was typed is cut from the end of the prompt onwards before the line is written, so the
    // two cannot run together as one command.
    std::string text;
    if (!text_of(c, t, view, &text) || !replace(c, t, view, deuipinputstart(p, text), text.size(), ""))
        return caxercode(c);
    int32_t complete = 0;
    if (deuipwrite(t, view, line) != 0 || deuipread(t, view, &complete) != 0)
        return caxercode(c);
    // A line without a closing line feed leaves complete at 0: it stays after the prompt as if
    // half typed, and nothing runs. The pane is not touched after deuipprocess, which may have
    // removed it.
    if (complete && deuipprocess(t, view) != 0)
        return caxercode(c);
    return 0;
}

}  // namespace

ui_view *deuipcreate(deu_context *ui, ui_view *parent, const ui_view_attrs *view_attrs,
                     const ui_tedit_attrs *attrs, deuip_request *request)
{
    return deu::pane_view(ui, uitec(ui->toolkit, parent, view_attrs, attrs), deuipinit, request);
}

// Turns an existing text edit into a console. It builds the pane, hooks the view's callback and
// then applies the request through deuipset, so a line submitted in the request runs here already.
// It emits no prompt of its own.
uint32_t deuipinit(deu_context *ui, ui_view *view, deuip_request *request)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    auto *p = static_cast<pane *>(deu::alloc(c, sizeof(pane)));
    char *command = p ? static_cast<char *>(deu::alloc(c, kInitialCapacity)) : nullptr;
    if (!command) {
        deu::release(c, p);
        caxerpush(c, DEUIP_ERR_NOMEM, 0, nullptr);
        return DEUIP_ERR_NOMEM;
    }
    std::memset(p, 0, sizeof *p);
    p->ui = ui;
    p->command = command;
    p->command[0] = '\0';
    p->capacity = kInitialCapacity;
    p->line_limit = 100;
    // Every failure after the allocations ends here, with the error already pushed, since the code
    // returned is the context's current one.
    auto fail = [&] {
        deu::release(c, p->command);
        deu::release(c, p);
        return caxercode(c);
    };
    deuip_request none{};
    deuip_request &r = request ? *request : none;
    // The default is written into the caller's own request when there is one, so its mask and line
    // limit are changed on return.
    if (!(r.mask & 0x20)) {
        r.mask |= 0x20;
        r.line_limit = 100;
    }
    // Without a callback given in the request, the one the view has now is kept for chaining. It
    // must be read before deuipeventproc is installed, or the pane would chain to itself.
    if (!(r.mask & 0x40)) {
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        if (int status = uivwg(t, view, &a)) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, status);
            return fail();
        }
        p->chained = a.callback;
        p->chained_data = reinterpret_cast<uintptr_t>(a.user_data);
    }
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    handler.callback = deuipeventproc;
    // This is the link from the view to its pane, so it must be in place before deuipset looks the
    // pane up through the view.
    handler.user_data = p;
    if (int status = uivws(t, view, &handler)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return fail();
    }
    if (deuvwmonofont(c, t, view) != 0 || deuipset(t, view, &r) != 0) {
        // The chained callback goes back on the view before the pane is freed; otherwise the next
        // event would reach deuipeventproc with a dangling pointer.
        ui_view_attrs back{};
        back.mask = UIVA_CALLBACK;
        back.callback = p->chained;
        back.user_data = reinterpret_cast<void *>(p->chained_data);
        uivws(t, view, &back);
        return fail();
    }
    return 0;
}

ca_context *deuipsyscontext(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    return extract(t, view, &p, &c) == 0 ? c : nullptr;
}

// Only the fields whose mask bits are set are applied; the others keep their values.
uint32_t deuipset(ut_context *t, ui_view *view, const deuip_request *r)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (r->mask & 0x10)
        p->prompt_callback = r->prompt_callback;
    if (r->mask & 0x20)
        p->line_limit = r->line_limit;
    if (r->mask & 0x40) {
        p->chained = r->chained;
        p->chained_data = r->chained_data;
    }
    if (r->mask & 0x80)
        p->client = r->client;
    if (r->mask & 0x800) {
        if (r->flag)
            p->flags |= REMOVE_AFTER;
        else
            p->flags &= static_cast<uint16_t>(~REMOVE_AFTER);
    }
    // The submitted line goes last: its command may remove the window, and the pane with it.
    if (r->mask & 0x4)
        return deuipsubmit(t, view, p, c, r->command ? r->command : "");
    return 0;
}

// Fills only what the mask asks for. The length bits 0x2 and 0x8 also work alone, giving the
// length without the text.
uint32_t deuipget(ut_context *t, ui_view *view, deuip_request *r)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    if (r->mask & 0x1) {
        if (cau_ntget(c, &r->prompt, &r->prompt_length, (r->mask & 0x2) ? 1 : 0, p->prompt))
            return caxercode(c);
    } else if (r->mask & 0x2) {
        r->prompt_length = static_cast<uint32_t>(std::strlen(p->prompt));
    }
    if (r->mask & 0x4) {
        if (cau_ntget(c, &r->command, &r->command_length, (r->mask & 0x8) ? 1 : 0, p->command))
            return caxercode(c);
    } else if (r->mask & 0x8) {
        r->command_length = p->length;
    }
    if (r->mask & 0x10)
        r->prompt_callback = p->prompt_callback;
    if (r->mask & 0x20)
        r->line_limit = p->line_limit;
    if (r->mask & 0x40) {
        r->chained = p->chained;
        r->chained_data = p->chained_data;
    }
    if (r->mask & 0x80)
        r->client = p->client;
    if (r->mask & 0x100)
        r->session = p->ui->session;
    if (r->mask & 0x200)
        r->ui = p->ui;
    if (r->mask & 0x800)
        r->flag = (p->flags & REMOVE_AFTER) ? 1 : 0;
    // Shares the flag field with 0x800 and is written later, so a request with both bits gets the
    // busy state.
    if (r->mask & 0x400)
        r->flag = (p->flags & BUSY) ? 1 : 0;
    return 0;
}

// The pane's memory is not freed here but in deuipeventproc, when the view's final event arrives.
uint32_t deuipdestroy(ut_context *t, ui_view *view)
{
    ca_context *c = deuipsyscontext(t, view);
    if (!c)
        return DEUCX_ERR_NO_SESSION;
    return deuvwdestroy(c, t, view);
}

// Copies the input after the last prompt into the pane's command and sets complete to 1, but only
// if the text ends in a line feed. Otherwise complete stays 0 and the earlier command is left as
// it was.
uint32_t deuipread(ut_context *t, ui_view *view, int32_t *complete)
{
    *complete = 0;
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    std::string text;
    if (!text_of(c, t, view, &text))
        return caxercode(c);
    const size_t start = deuipinputstart(p, text);
    if (start >= text.size() || text.back() != '\n')
        return 0;
    const std::string input = text.substr(start);
    // Taking marks out can only shorten the input, so its size bounds the command and the closing
    // NUL. An input of 1022 characters still fits the first buffer of 1024; one of 1023 makes it
    // grow to 1025.
    if (input.size() + 2 > p->capacity) {
        auto *grown = static_cast<char *>(c->reallocate(c, p->command, input.size() + 2));
        if (!grown)
            return caxercode(c);
        p->command = grown;
        p->capacity = static_cast<uint32_t>(input.size() + 2);
    }
    // Only the pane's own continuation prompts go: those that open a line of the input. The
    // same characters elsewhere (inside a string literal) are the user's text.
    const std::string mark = deuipcontprompt(p);
    std::string command;
    for (size_t i = 0; i < input.size();) {
        // The first line is left out, as it follows the prompt and not a mark.
        const bool line_start = i > 0 && input[i - 1] == '\n';
        // An empty mark would match everywhere and move i by nothing, hence the test. With the
        // default prompt, "select 1\n     +> from t;\n" becomes "select 1\nfrom t;\n".
        if (line_start && !mark.empty() && input.compare(i, mark.size(), mark) == 0) {
            i += mark.size();
            continue;
        }
        command += input[i++];
    }
    std::memcpy(p->command, command.data(), command.size());
    p->command[command.size()] = '\0';
    p->length = static_cast<uint32_t>(command.size());
    *complete = 1;
    return 0;
}

// Appends at the end of the text wherever the caret is, drops the oldest lines above the limit and
// puts the caret at the end.
uint32_t deuipwrite(ut_context *t, ui_view *view, const char *text)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    std::string now;
    // The text is read again after the insertion, so that the line count and the offsets below go
    // by what the edit now holds.
    if (!text_of(c, t, view, &now) || !replace(c, t, view, now.size(), now.size(), text) || !text_of(c, t, view, &now))
        return caxercode(c);
    size_t end = now.size();
    const size_t lines = deuipcountlines(now);
    if (lines > p->line_limit) {
        // With 103 lines and a limit of 100, drop is 3 and cut lands just behind the third line
        // feed, so whole lines go from the top.
        size_t drop = lines - p->line_limit, cut = 0;
        for (size_t i = 0; i < now.size() && drop; ++i)
            if (now[i] == '\n' && --drop == 0)
                cut = i + 1;
        if (!replace(c, t, view, 0, cut, ""))
            return caxercode(c);
        // The caret offset must shrink by what was cut, or it would point beyond the end of the
        // text.
        end -= cut;
    }
    ui_tedit_attrs caret{};
    caret.mask = 0x4;
    caret.cursorpos = static_cast<int32_t>(end);
    if (int status = uites(t, view, &caret))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

// An empty message adds no line feed. The extra line feed goes through deuipwrite too, so the line
// limit holds after each step.
uint32_t deuipmessage(ut_context *t, ui_view *view, const char *text)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    // The interpreter's messages are lines: one that does not open with a line feed of its own
    // starts on a fresh line, while a prompt after output or input lands where the text ends.
    std::string now;
    if (!text_of(c, t, view, &now))
        return caxercode(c);
    if (text[0] && text[0] != '\n' && !now.empty() && now.back() != '\n' && deuipwrite(t, view, "\n") != 0)
        return caxercode(c);
    return deuipwrite(t, view, text);
}

// Runs the command that deuipread stored and acts on the interpreter's answer. Without an
// interpreter it does nothing and returns 0.
uint32_t deuipprocess(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    dei_instance *in = interpreter_of(p->ui);
    if (!p->command || !in)
        return 0;
    deiin_request logging{};
    logging.mask = 0x100000 | 0x80000;
    deiinget(c, in, &logging);
    if (logging.logging && logging.log) {
        // An unfinished command is sent again from its start with each new line, so only its
        // newest line is logged; the earlier ones were logged on the passes before.
        const std::string line = deuiplastline(std::string(p->command, p->length));
        if (deiinlog(c, in, line.c_str()) != 0)
            return caxercode(c);
    }
    // Lets deuipget report the pane as busy through bit 0x400 while the interpreter works.
    p->flags |= BUSY;
    const uint32_t result = deiininterpret(c, in, p->command, 1);
    p->flags &= static_cast<uint16_t>(~BUSY);
    // The command needs more lines. No new prompt is emitted, so the next read starts at the same
    // place and returns the earlier lines together with the new one. This case comes before
    // REMOVE_AFTER, so an unfinished command does not remove the window.
    if (result == 2) {
        deiinmessage(c, in, deuipcontprompt(p).c_str());
    } else if (result == 3) {
        // The window and its pane may be gone after this call, so nothing below reads the pane
        // again.
        if (deucxwdestroy(p->ui) == 0)
            if (int status = uiwsqu(t))
                deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    } else if (p->flags & REMOVE_AFTER) {
        deucxwremove(p->ui, uivwgw(t, view));
    } else {
        // Errors come before the prompt: text written to the console behind it would be read as
        // the user's input.
        deucxperrors(p->ui, 1);
        deuipemitprompt(t, view);
    }
    return caxercode(c);
}

uint32_t deuipclear(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    // The prompt goes with the rest of the text, so a new one has to be emitted for typing to go
    // on.
    ui_tedit_attrs empty{};
    empty.mask = 0x20;
    empty.value = ui_string{const_cast<char *>(""), 0, 0};
    if (int status = uites(t, view, &empty))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return deuipemitprompt(t, view);
}

// Asks the callback for the prompt, shows it through the interpreter and only then empties the
// stored command. If the prompt can't be shown, the command stays as it was.
uint32_t deuipemitprompt(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    // The callback writes straight into the pane's buffer. A missing callback or a nonzero answer
    // gives the default prompt, whatever was written before.
    if (!p->prompt_callback || p->prompt_callback(c, p->ui, view, p->prompt) != 0)
        std::strcpy(p->prompt, kDefaultPrompt);
    p->prompt[60] = '\0';
    dei_instance *in = interpreter_of(p->ui);
    if (!in || deiinmessage(c, in, p->prompt) != 0)
        return caxercode(c);
    p->command[0] = '\0';
    p->length = 0;
    return 0;
}

// Abandons the line being typed: its text stays on the screen, but input is counted from the last
// prompt, so it is no part of the next command.
uint32_t deuipnewprompt(ut_context *t, ui_view *view)
{
    pane *p = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, view, &p, &c))
        return status;
    dei_instance *in = interpreter_of(p->ui);
    if (!in || deiinmessage(c, in, "\n") != 0)
        return caxercode(c);
    return deuipemitprompt(t, view);
}

namespace {

int deuipeventproc(ut_context *t, ui_event *event, void *data)
{
    auto *p = static_cast<pane *>(data);
    // The earlier callback sees each event first, also the final one, while the pane still exists.
    if (p->chained)
        p->chained(t, event, reinterpret_cast<void *>(p->chained_data));
    // Kept in a local because the pane may be freed before the last use below.
    deu_context *ui = p->ui;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case 4202: {
        int32_t complete = 0;
        // An input without its closing line feed ends here, so nothing runs until the line is
        // complete.
        if (deuipread(t, view, &complete) == 0 && complete && p->command && p->command[0]) {
            // While the line runs, its errors print into the console, not into alerts.
            deucx_request on{};
            on.mask = 0x4000;
            on.errors_to_interpreter = 1;
            deucxset(ui, &on);
            deuipprocess(t, view);
            on.errors_to_interpreter = 0;
            deucxset(ui, &on);
        }
        break;
    }
    case UIEV_CONTEXT_CLICK:
        // The menu made is remembered in the pane, so that the final event can destroy it.
        deu::popup_menu(t, ui, view, "deuip", nullptr, event, &p->popup);
        break;
    case 4137:
        if (event->word[2] == 24663)
            deuipnewprompt(t, view);
        else if (event->word[2] == 24664)
            deuipclear(t, view);
        break;
    case 4098:
    case DEU_EV_FINAL: {
        // The pop-up is reached through the pane, so it goes before the pane does. This case
        // returns by itself and uses only the local ui once the memory is released.
        ca_context *c = ui->context;
        if (p->popup)
            uipud(t, p->popup);
        deu::release(c, p->command);
        deu::release(c, p);
        deucxperrors(ui, 1);
        return 0;
    }
    default:
        break;
    }
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace
