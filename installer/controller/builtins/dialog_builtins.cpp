// The dialog built-ins that ask through the dialog bridge: notices, yes/no questions, texts,
// passwords and files shown, with answers replayed from the response file and recorded in record
// mode, and the progress dialog's three labels. A password is never recorded: record mode writes
// a marker in its place, which a silent run refuses, so the administrator supplies it each time.
// Entries: information_dialog, yesno_dialog, text_dialog, password_dialog, display_file_dialog,
// single_selection_dialog, multiple_selection_dialog, multiple_text_dialog, choose_directory_dialog,
// custom_dialog, ui_graphics, ui_phase, ui_product, ui_action, get_UI_value.
#include "builtin_support.h"

#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

using vantrel::Call;

// The value written for a password in record mode: an atom, which no password replay accepts.
constexpr const char *kPasswordMarker = "'PASSWORD_NOT_RECORDED";

struct Prompt {
    int32_t count = 0;      // the arguments left once the flag is taken off
    bool no_cancel = false;
    std::string prompt, caption, help;
    void *caption_string = nullptr;  // the response key
    bool has_help = false;
};

// The trailing NOCANCEL flag, looked for from two arguments on.
Prompt prompt_of(const Call &call)
{
    Prompt made;
    made.count = call.count;
    if (call.count >= 2 && (call.atom_is(call.count - 1, "NOCANCEL") || call.atom_is(call.count - 1, "NO_CANCEL"))) {
        made.no_cancel = true;
        --made.count;
    }
    made.prompt = call.text(0);
    return made;
}

// Caption and help from the argument at `at` on; NOHELP in the help position means none.
void caption_and_help(const Call &call, Prompt &p, int32_t at)
{
    if (at < p.count && call.is(at, YVVL_STRING)) {
        p.caption = call.text(at);
        p.caption_string = yvvlgd(call.context, call.argument(at));
    }
    if (at + 1 < p.count && call.is(at + 1, YVVL_STRING)) {
        p.help = call.text(at + 1);
        p.has_help = true;
    }
}

// In silent mode a replay status the run cannot do without ends the call with the bridge's signal.
yvvl replay_refused(const Call &call, int32_t status)
{
    if (!status || !yvsmism(call.session()))
        return nullptr;
    return yvsmhrc(call.context, call.parser, call.space, call.stream, call.line, status);
}

// Step 6 of every asking dialog: the answer recorded when recording is on.
yvvl recorded(const Call &call, const Prompt &p, yvvl answer, bool secret = false)
{
    yvinsession *session = call.session();
    if (!session || !session->recording || yvvltp(answer) == YVVL_SIGNAL || yvvltp(answer) == YVVL_FAILURE)
        return answer;
    if (!session->response_destination[0])
        return call.raise("FILE_NOT_FOUND", 1640);
    if (int32_t status = record_answer(call, p.caption, p.prompt, p.has_help ? &p.help : nullptr, answer, secret))
        return yvrfhrde(call.context, call.parser, call.space, status, call.stream, call.line, p.caption.c_str());
    return answer;
}

const char *or_none(const std::string &text, bool given) { return given ? text.c_str() : nullptr; }

VANTREL_ENTRY(information_dialog)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    Prompt p = prompt_of(call);
    caption_and_help(call, p, 1);
    return yvumin(call.session(), parser, stream, line, p.prompt.c_str(), p.caption.c_str(),
                  or_none(p.help, p.has_help), p.no_cancel);
}

VANTREL_ENTRY(yesno_dialog)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    bool has_default = call.is(1, YVVL_BOOLEAN);
    if (count > (has_default ? 5 : 4))
        return call.raise("ARGUMENT_MISMATCH", 1601);
    Prompt p = prompt_of(call);
    int32_t answer = has_default ? call.truth(1) : 1;
    caption_and_help(call, p, has_default ? 2 : 1);
    if (yvvl refused = replay_refused(call, yvrfmrbl(context, parser, space, p.caption_string, &answer)))
        return refused;
    yvvl result = yvumyn(call.session(), parser, stream, line, p.prompt.c_str(), p.caption.c_str(),
                         or_none(p.help, p.has_help), answer, p.no_cancel);
    return recorded(call, p, result);
}

VANTREL_ENTRY(text_dialog)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count > 5)
        return call.raise("ARGUMENT_MISMATCH", 1610);
    Prompt p = prompt_of(call);
    caption_and_help(call, p, 2);
    std::string default_text = call.text(1);
    char *replayed = nullptr;
    int32_t status = yvrfmrsg(context, parser, space, p.caption_string, &replayed);
    if (replayed) {
        default_text = replayed;
        yvsdfm(replayed);
    }
    if (yvvl refused = replay_refused(call, status))
        return refused;
    yvvl result = yvumtd(call.session(), parser, space, stream, line, p.prompt.c_str(), p.caption.c_str(),
                         or_none(p.help, p.has_help), nullptr, default_text.c_str(), p.no_cancel);
    return recorded(call, p, result);
}

VANTREL_ENTRY(password_dialog)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count > 4)
        return call.raise("ARGUMENT_MISMATCH", 1630);
    Prompt p = prompt_of(call);
    caption_and_help(call, p, 1);
    // A recorded answer is read, so that a silent run meets the marker and stops, but never used.
    char *replayed = nullptr;
    int32_t status = yvrfmrsg(context, parser, space, p.caption_string, &replayed);
    yvsdfm(replayed);
    if (yvvl refused = replay_refused(call, status))
        return refused;
    yvvl result = yvumpg(call.session(), parser, space, stream, line, p.prompt.c_str(), p.caption.c_str(),
                         or_none(p.help, p.has_help), nullptr, nullptr, p.no_cancel);
    return recorded(call, p, result, true);
}

VANTREL_ENTRY(display_file_dialog)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    Prompt p = prompt_of(call);
    return yvumdf(call.session(), parser, space, stream, line, arguments[0], p.no_cancel);
}

// The STRING elements of a LIST argument, in list order.
std::vector<yvvl> string_elements(const Call &call, int32_t index)
{
    std::vector<yvvl> elements;
    for (void *list = call.is(index, YVVL_LIST) ? yvvlgd(call.context, call.argument(index)) : nullptr;
         list && !yvlsmt(call.context, list); list = yvlscd(call.context, list)) {
        yvvl element = yvlsca(call.context, list);
        if (yvvltp(element) == YVVL_STRING)
            elements.push_back(element);
    }
    return elements;
}

// The flags at the end of a selection: the list-or-buttons atom first, then no-cancel before it.
int32_t selection_flags(const Call &call, Prompt &p, const char *list_atom, int32_t *force_list)
{
    p.count = call.count;
    *force_list = 0;
    if (call.count >= 3 && call.atom_is(p.count - 1, list_atom)) {
        *force_list = 1;
        --p.count;
    }
    if (call.count >= 3 && (call.atom_is(p.count - 1, "NOCANCEL") || call.atom_is(p.count - 1, "NO_CANCEL"))) {
        p.no_cancel = true;
        --p.count;
    }
    p.prompt = call.text(0);
    return p.count;
}

// Whether the optional STRING at `at` is a default rather than the caption: it is when a flag
// atom other than NOHELP follows it, or a STRING and then a STRING or NOHELP.
bool optional_is_default(const Call &call, int32_t at, int32_t end, bool last_is_default)
{
    if (!call.is(at, YVVL_STRING))
        return false;
    if (at + 1 >= end)
        return last_is_default || (at + 1 < call.count && call.is(at + 1, YVVL_ATOM) && !call.atom_is(at + 1, "NOHELP"));
    if (call.is(at + 1, YVVL_ATOM))
        return !call.atom_is(at + 1, "NOHELP");
    return call.is(at + 1, YVVL_STRING) && at + 2 < end && (call.is(at + 2, YVVL_STRING) || call.atom_is(at + 2, "NOHELP"));
}

VANTREL_ENTRY(single_selection_dialog)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    Prompt p;
    int32_t force_list = 0;
    selection_flags(call, p, "NORADIO", &force_list);
    if (count > 7)
        return call.raise("ARGUMENT_MISMATCH", 1620);
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 1623);
    if (!call.is(1, YVVL_LIST))
        return call.raise("TYPE_MISMATCH", 1624);
    std::vector<yvvl> choices = string_elements(call, 1);
    if (choices.empty())
        return call.raise("EMPTY_LIST", 1621);
    bool has_default = optional_is_default(call, 2, p.count, false);
    std::string default_text = has_default ? call.text(2) : "";
    caption_and_help(call, p, has_default ? 3 : 2);
    char *replayed = nullptr;
    int32_t status = yvrfmrsg(context, parser, space, p.caption_string, &replayed);
    if (replayed) {
        default_text = replayed;
        has_default = true;
        yvsdfm(replayed);
    }
    if (yvvl refused = replay_refused(call, status))
        return refused;
    std::vector<std::string> texts;
    std::vector<const char *> pointers;
    int32_t position = 0;
    bool found = false;
    for (size_t i = 0; i < choices.size(); ++i) {
        const char *text = yvsgrd(context, choices[i]);
        if (!text)
            return yvvlmf(context);
        texts.push_back(text);
        if (has_default && default_text == text) {
            position = int32_t(i);
            found = true;
        }
    }
    for (const std::string &text : texts)
        pointers.push_back(text.c_str());
    if (has_default && !found && yvsmism(call.session()))
        return yvsmsmnp(context, parser, space, stream, line, 4010);
    // the bridge answers the element at the chosen place of a list of the STRING choices
    void *list = yvlsmk(context);
    if (!list)
        return yvvlmf(context);
    yvnsao(context, space, yvvlml(context, list));
    for (yvvl element : choices)
        if (void *end = yvlsad(context, element, list))
            yvnsao(context, space, yvvlml(context, end));
    yvvl result = yvum1d(call.session(), parser, stream, line, p.prompt.c_str(), p.caption.c_str(),
                         or_none(p.help, p.has_help), pointers.data(), yvvlml(context, list), int32_t(pointers.size()),
                         position, 0, p.no_cancel, force_list);
    return recorded(call, p, result);
}

VANTREL_ENTRY(multiple_selection_dialog)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    Prompt p;
    int32_t force_list = 0;
    selection_flags(call, p, "nocheckbox", &force_list);
    bool has_defaults = call.is(2, YVVL_LIST);
    if (count > (has_defaults ? 7 : 6))
        return call.raise("ARGUMENT_MISMATCH", 1630);
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 1632);
    if (!call.is(1, YVVL_LIST))
        return call.raise("TYPE_MISMATCH", 1633);
    if (string_elements(call, 1).empty())
        return call.raise("EMPTY_LIST", 1631);
    caption_and_help(call, p, has_defaults ? 3 : 2);
    yvvl defaults = has_defaults ? call.argument(2) : nullptr;
    yvvl replayed = defaults;
    int32_t status = yvrfmrls(context, parser, space, p.caption_string, &replayed);
    if (yvvl refused = replay_refused(call, status))
        return refused;
    if (replayed)
        defaults = replayed;
    yvvl result = yvumnd(call.session(), parser, space, stream, line, p.prompt.c_str(), p.caption.c_str(),
                         or_none(p.help, p.has_help), call.argument(1), 0, defaults, p.no_cancel, force_list);
    return recorded(call, p, result);
}

VANTREL_ENTRY(multiple_text_dialog)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count > 5)
        return call.raise("ARGUMENT_MISMATCH", 1615);
    Prompt p = prompt_of(call);
    void *entries = call.is(1, YVVL_LIST) ? yvvlgd(context, arguments[1]) : nullptr;
    if (!entries || yvlsmt(context, entries))
        return call.raise("EMPTY_LIST", 1616);
    caption_and_help(call, p, 2);
    yvvl defaults = nullptr;
    int32_t status = yvrfmrls(context, parser, space, p.caption_string, &defaults);
    if (yvvl refused = replay_refused(call, status))
        return refused;
    yvvl result = yvummt(call.session(), parser, space, stream, line, p.prompt.c_str(), p.caption.c_str(),
                         or_none(p.help, p.has_help), arguments[1], defaults, p.no_cancel);
    return recorded(call, p, result);
}

VANTREL_ENTRY(choose_directory_dialog)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count > 5)
        return call.raise("ARGUMENT_MISMATCH", 1607);
    Prompt p = prompt_of(call);
    bool has_default = optional_is_default(call, 1, p.count, true);
    std::string default_text;
    if (has_default) {
        default_text = call.text(1);
    } else {
        char here[261] = {};
        if (getcwd(here, sizeof here - 1))
            default_text = here;
    }
    caption_and_help(call, p, has_default ? 2 : 1);
    char *replayed = nullptr;
    int32_t status = yvrfmrsg(context, parser, space, p.caption_string, &replayed);
    if (replayed) {
        default_text = replayed;
        yvsdfm(replayed);
    }
    if (yvvl refused = replay_refused(call, status))
        return refused;
    yvvl result = yvumci(call.session(), parser, space, stream, line, p.prompt.c_str(), p.caption.c_str(),
                         or_none(p.help, p.has_help), default_text.c_str(), p.no_cancel);
    return recorded(call, p, result);
}

VANTREL_ENTRY(custom_dialog)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count < 2)
        return call.raise("ARGUMENT_MISMATCH", 1651);
    Prompt p;
    p.count = count;
    if (count >= 3 && (call.atom_is(p.count - 1, "NOCANCEL") || call.atom_is(p.count - 1, "NO_CANCEL"))) {
        p.no_cancel = true;
        --p.count;
    }
    bool no_icon = false;
    if (count >= 3 && call.atom_is(p.count - 1, "NOICON")) {
        no_icon = true;
        --p.count;
    }
    // A description that is not a list describes nothing, as an empty one does.
    yvvl controls = call.is(0, YVVL_LIST) ? arguments[0] : call.list({});
    yvvl rules = call.is(1, YVVL_LIST) ? arguments[1] : call.list({});
    bool has_defaults = p.count > 2 && call.is(2, YVVL_LIST);
    caption_and_help(call, p, has_defaults ? 3 : 2);
    yvvl defaults = has_defaults ? arguments[2] : call.list({});
    yvvl replayed = defaults;
    int32_t status = yvrfmrls(context, parser, space, p.caption_string, &replayed);
    if (yvvl refused = replay_refused(call, status))
        return refused;
    if (replayed)
        defaults = replayed;
    for (yvvl made : {controls, rules, defaults})
        if (yvvltp(made) == YVVL_FAILURE)
            return made;
    yvvl result = yvumcd(call.session(), parser, space, stream, line, controls, rules, defaults, p.caption.c_str(),
                         or_none(p.help, p.has_help), p.no_cancel, no_icon);
    return recorded(call, p, result);
}

VANTREL_ENTRY(ui_graphics)
{
    VANTREL_CALL;
    if (count == 0) {
        call.stopped();
        yvumgr(call.session(), nullptr);
        return nullptr;
    }
    if (yvvl stop = call.stopped())
        return stop;
    void *path = yvvlgd(context, call.argument(0));
    const char *text = yvsgrd(context, path);
    if (!text)
        return yvvlmf(context);
    vantrel::Permissions permitted = vantrel::permissions(call);
    int32_t there = 0;
    if (int32_t status = yvsiex(context, call.session(), path, &there, permitted.no_prompt, permitted.ignore,
                                permitted.process))
        return call.fail(status, 1603, text);
    if (!there)
        return call.fail(22, 1603, text);
    yvumgr(call.session(), text);
    return nullptr;
}

yvvl label(const Call &call, int32_t (*show)(yvinsession *, const char *))
{
    if (yvvl stop = call.stopped())
        return stop;
    const char *text = yvsgrd(call.context, yvvlgd(call.context, call.argument(0)));
    if (!text)
        return yvvlmf(call.context);
    show(call.session(), text);
    return nullptr;
}

VANTREL_ENTRY(ui_phase)
{
    VANTREL_CALL;
    return label(call, yvumsph);
}

VANTREL_ENTRY(ui_product)
{
    VANTREL_CALL;
    return label(call, yvumpd);
}

VANTREL_ENTRY(ui_action)
{
    VANTREL_CALL;
    return label(call, yvumac);
}

VANTREL_ENTRY(get_UI_value)
{
    VANTREL_CALL;
    call.stopped();
    if (count != 3)
        return call.raise("ARGUMENT_MISMATCH", 1656);
    if (!call.is(0, YVVL_LIST))
        return call.raise("ARGUMENT_MISMATCH", 1657);
    if (!call.is(1, YVVL_NUMBER))
        return call.raise("ARGUMENT_MISMATCH", 1658);
    if (!call.is(2, YVVL_ATOM))
        return call.raise("ARGUMENT_MISMATCH", 1659);
    return yvcugv(context, parser, space, line, 0, yvvlgd(context, arguments[0]), call.number(1),
                  yvvlgd(context, arguments[2]));
}

}  // namespace

namespace vantrel {

void add_dialog_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "information_dialog", information_dialog, {t.string, t.optional, t.any});
    add(context, table, "yesno_dialog", yesno_dialog, {t.string, t.optional, t.any});
    add(context, table, "text_dialog", text_dialog, {t.string, t.string, t.optional, t.any});
    add(context, table, "password_dialog", password_dialog, {t.string, t.optional, t.any}, true);
    add(context, table, "display_file_dialog", display_file_dialog, {t.string, t.optional, t.atom});
    add(context, table, "single_selection_dialog", single_selection_dialog, {t.string, t.list, t.optional, t.any});
    add(context, table, "multiple_selection_dialog", multiple_selection_dialog, {t.string, t.list, t.optional, t.any});
    add(context, table, "multiple_text_dialog", multiple_text_dialog, {t.string, t.list, t.optional, t.any});
    add(context, table, "choose_directory_dialog", choose_directory_dialog, {t.string, t.optional, t.any});
    add(context, table, "custom_dialog", custom_dialog, {t.list, t.optional, t.any});
    add(context, table, "ui_graphics", ui_graphics, {t.optional, t.string});
    add(context, table, "ui_phase", ui_phase, {t.string});
    add(context, table, "ui_product", ui_product, {t.string});
    add(context, table, "ui_action", ui_action, {t.string});
    add(context, table, "get_UI_value", get_UI_value, {t.list, t.number, t.atom});
}

}  // namespace vantrel

namespace vantrel {

// The record-answer routine: the prompt and help lines, then the answer under the caption's key.
int32_t record_answer(const Call &call, const std::string &caption, const std::string &prompt, const std::string *help,
                      yvvl answer, bool secret)
{
    if (caption.empty())
        return 0;
    char path[260] = {};
    if (!yvrfgpr(call.context, call.parser, path) || !path[0])
        return 111;
    // An answer of a kind no entry holds is refused before the prompt and help lines are
    // written, so no half-written entry stays in the response file.
    uint32_t kind = yvvltp(answer);
    if (!secret && kind != YVVL_BOOLEAN && kind != YVVL_STRING && kind != YVVL_LIST)
        return 113;
    char *made = nullptr;
    std::string file_name;
    {
        char copy[260], drive[260], directory[260], name[260], extension[260];
        yvtxcp(copy, path, sizeof copy - 1);
        yvsdpt(copy);
        yvsdup(copy, drive, directory, name, extension);
        file_name = name;
    }
    if (!yvrfcmk(file_name.c_str(), caption.c_str(), &made) || !made)
        return 5;
    std::string key = made;
    yvsdfm(made);
    const char *destination = call.session()->response_destination;
    for (const std::string &cleared : {key, "#Prompt_for_" + key, "#Help_for_" + key})
        yvsdmy(cleared.c_str(), "", destination, " =", 0);
    auto one_line = [](std::string text) {
        for (char &c : text)
            c = (c == '\n' || c == '\r') ? ' ' : c;
        return text;
    };
    std::string shown_help = help ? *help : "Not Available";
    if (int32_t status = yvrfretx_RecordTEXT(call.context, call.parser, destination, ("#Prompt_for_" + key).c_str(),
                                             one_line(prompt).c_str(), " ="))
        return status;
    if (int32_t status = yvrfretx_RecordTEXT(call.context, call.parser, destination, ("#Help_for_" + key).c_str(),
                                             one_line(shown_help).c_str(), " ="))
        return status;
    if (secret)
        return yvsdmy(key.c_str(), kPasswordMarker, destination, " =", 0);
    switch (yvvltp(answer)) {
    case YVVL_BOOLEAN:
        return yvrfrebl_RecordBoolean(call.context, call.parser, destination, key.c_str(),
                                      yvblit(call.context, uintptr_t(yvvlgd(call.context, answer))), " =");
    case YVVL_STRING:
        return yvrfresg_RecordYVSG(call.context, call.parser, destination, key.c_str(),
                                   yvvlgd(call.context, answer), " =");
    case YVVL_LIST: return yvrfrels_RecordYVLS(call.context, call.parser, destination, key.c_str(), answer, " =");
    default: return 113;
    }
}

}  // namespace vantrel
