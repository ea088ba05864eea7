// The dialog bridge: the script's prompts, the progress window, the error box, the retry prompt
// and the screen queries over the dialog library, and silent mode, in which no dialog is shown.
// Entry points: yvsmism, yvsmck, yvsmhrc, yvsmsmnp, yvumin, yvumyn, yvumtd, yvumpg, yvumdf, yvum1d,
// yvumnd, yvumci, yvummt, yvumfs, yvumgr,
// yvumer, yvumpr, yvumprf, yvumprr, yvumpl, yvumpa, yvumsph, yvumpd, yvumac, yvumwwd, yvumwht,
// yvumwnc, yvumrt. The texts of the retry prompt are composed in file_actions.cpp.
#include "pendrax_internal.h"

#include "bexolm.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

using namespace pendrax;

namespace {

yvmmctx *context_of(yvinsession *session) { return session ? session->context : nullptr; }

// A copy in a back-end block, as the session's texts are kept.
char *block_copy(const char *text)
{
    size_t length = std::strlen(text ? text : "");
    char *copy = static_cast<char *>(yvsdgm(uint32_t(length + 1)));
    if (copy)
        std::memcpy(copy, text ? text : "", length + 1);
    return copy;
}

int32_t back_allowed(yvinsession *session)
{
    return session->record && yvingm(session->context, session->record) > 1;
}

yvvl cancel_signal(yvinsession *session, yvpsparser *parser, yvflstream *stream, int32_t line)
{
    yvmmctx *context = session->context;
    char *text = nullptr;
    if (!session->messages || yvnlgst(static_cast<yvnlhandle *>(session->messages), 5001, &text) != 0 || !text) {
        yvsdfm(text);
        return yvvlmf(context);
    }
    void *value = yvsgmk(context, text);
    yvsdfm(text);
    void *file = yvpsbf(context, stream);
    void *signal = yvsnmk(context, yvammk(context, yvinga(context, yvpsgi(context, parser)), "cancel"), value, file,
                          line);
    if (!signal) {
        yvsgds(context, value);
        yvsgds(context, file);
        return yvvlmf(context);
    }
    return signal;
}

yvvl back_signal(yvinsession *session, yvpsparser *parser, yvflstream *stream, int32_t line)
{
    yvmmctx *context = session->context;
    void *file = yvpsbf(context, stream);
    void *signal = yvsnmk(context, yvamm2(context, yvinga(context, yvpsgi(context, parser))), yvvlms(context, nullptr),
                          file, line);
    if (!signal) {
        yvsgds(context, file);
        return yvvlmf(context);
    }
    return signal;
}

// The answer mapping every prompt shares: the answer itself on 0, the cancel and go-back
// signals, and `other` for a dialog that failed.
yvvl mapped(yvinsession *session, yvpsparser *parser, yvflstream *stream, int32_t line, int32_t code, yvvl answer,
            yvvl other)
{
    switch (code) {
    case 0:
        return answer;
    case 1:
        return cancel_signal(session, parser, stream, line);
    case 2:
        return back_signal(session, parser, stream, line);
    default:
        return other;
    }
}

yvvl registered(yvmmctx *context, yvnsspace *space, yvvl value)
{
    if (space && value)
        yvnsao(context, space, value);
    return value;
}

// A text the dialog library returned, as a STRING of the calling scope.
yvvl string_answer(yvmmctx *context, yvnsspace *space, char *text)
{
    void *string = yvsgmk(context, text ? text : "");
    yvdlgfm(text);
    return registered(context, space, string);
}

}  // namespace

extern "C" {

int32_t yvsmism(yvinsession *session)
{
    yvmmctx *context = context_of(session);
    if (!usable(context) || !session->record)
        return 0;
    yvnsspace *global = yvingg(context, session->record);
    void *variable = find_variable(context, global, names::silent_mode);
    yvvl value = variable ? yvnslu(context, global, variable) : nullptr;
    return yvvltp(value) == YVVL_BOOLEAN && yvvlgd(context, value) != nullptr;
}

int32_t yvsmck(yvinsession *session)
{
    if (!yvsmism(session))
        return 0;
    if (session->silent_interrupted) {
        session->silent_interrupted = 0;
        return 0;
    }
    return 1;
}

yvvl yvsmsmnp(yvmmctx *context, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
              uint32_t message)
{
    if (yvvl check = yvinie(context, parser))
        return check;
    if (yvinsession *session = yvpsgi(context, parser)->session) {
        session->silent_interrupted = 1;
        session->exit_status = -3;
    }
    return yvinms(context, parser, space, "SILENT_MODE_NOT_POSSIBLE", stream, line, message);
}

yvvl yvsmhrc(yvmmctx *context, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
             int32_t status)
{
    uint32_t message = status == 91 ? 4001 : status == 94 ? 4002 : status == 92 ? 4003 : 0;
    if (!message || yvinie(context, parser))
        return nullptr;
    yvinsession *session = yvpsgi(context, parser)->session;
    if (session && session->attended) {
        session->silent_interrupted = 1;
        return nullptr;
    }
    return yvsmsmnp(context, parser, space, stream, line, message);
}

yvvl yvumin(yvinsession *session, yvpsparser *parser, yvflstream *stream, int32_t line, const char *text,
            const char *title, const char *help, int32_t no_cancel)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return nullptr;
    if (yvsmck(session))
        return nullptr;
    int32_t code = yvdlgin(session->dialogs, text, title, help, no_cancel, back_allowed(session));
    return mapped(session, parser, stream, line, code, nullptr, yvvlmf(context));
}

yvvl yvumyn(yvinsession *session, yvpsparser *parser, yvflstream *stream, int32_t line, const char *text,
            const char *title, const char *help, int32_t default_answer, int32_t no_cancel)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return nullptr;
    if (yvsmck(session))
        return yvvlmb(context, uint32_t(default_answer != 0));
    int32_t answer = 0;
    int32_t code = yvdlgyn(session->dialogs, text, title, help, default_answer, no_cancel, back_allowed(session),
                           &answer);
    return mapped(session, parser, stream, line, code, code == 0 ? yvvlmb(context, uint32_t(answer != 0)) : nullptr,
                  yvvlmf(context));
}

yvvl yvumtd(yvinsession *session, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
            const char *text, const char *title, const char *help, const char *, const char *default_text,
            int32_t no_cancel)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return nullptr;
    if (yvsmck(session))
        return registered(context, space, yvsgmk(context, default_text ? default_text : ""));
    char *entered = nullptr;
    int32_t code = yvdlgtx(session->dialogs, text, title, help, default_text, no_cancel, back_allowed(session),
                           &entered);
    if (code != 0) {
        yvdlgfm(entered);
        return mapped(session, parser, stream, line, code, nullptr, nullptr);
    }
    return string_answer(context, space, entered);
}

yvvl yvumpg(yvinsession *session, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
            const char *text, const char *title, const char *help, const char *, const char *, int32_t no_cancel)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return nullptr;
    if (yvsmck(session))
        return registered(context, space, yvsgmk(context, ""));
    char *entered = nullptr;
    int32_t code = yvdlgpw(session->dialogs, text, title, help, no_cancel, back_allowed(session), &entered);
    if (code != 0) {
        yvdlgfm(entered);
        return mapped(session, parser, stream, line, code, nullptr, nullptr);
    }
    return string_answer(context, space, entered);
}

yvvl yvumdf(yvinsession *session, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
            yvvl file_name, int32_t no_cancel)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return nullptr;
    const char *path = yvvltp(file_name) == YVVL_STRING ? yvsgrd(context, file_name) : nullptr;
    if (!path || !*path)
        return yvvlmf(context);
    uint32_t size = 0;
    if (int32_t status = yvsdfz(path, &size))
        return yvinmi(context, parser, space, stream, line, status, 1604, path);
    if (size >= 32768)
        return yvinmi(context, parser, space, stream, line, 20, 1604, path);
    if (!yvdlgdz(int32_t(size)))
        return yvinmi(context, parser, space, stream, line, 20, 1604, path);
    int32_t code = yvdlgdf(session->dialogs, path, no_cancel, back_allowed(session));
    // a display that could not be made is answered as shown: the script goes on
    return mapped(session, parser, stream, line, code, nullptr, nullptr);
}

yvvl yvum1d(yvinsession *session, yvpsparser *parser, yvflstream *stream, int32_t line, const char *text,
            const char *title, const char *help, const char *const *choice_texts, yvvl choices, int32_t count,
            int32_t default_index, int32_t, int32_t no_cancel, int32_t option)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return nullptr;
    int16_t chosen = int16_t(default_index);
    if (!yvsmck(session)) {
        int32_t code = yvdlgss(session->dialogs, text, title, help, choice_texts, int32_t(int16_t(count)),
                               int32_t(int16_t(default_index)), no_cancel, option, back_allowed(session), &chosen);
        if (code != 0)
            return mapped(session, parser, stream, line, code, nullptr, nullptr);
    }
    if (chosen < 0 || yvvltp(choices) != YVVL_LIST)
        return nullptr;
    void *list = yvvlgd(context, choices);
    for (int16_t i = 0; list && !yvlsmt(context, list); ++i, list = yvlscd(context, list))
        if (i == chosen)
            return yvlsca(context, list);
    return nullptr;
}

yvvl yvumnd(yvinsession *session, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
            const char *text, const char *title, const char *help, yvvl choices, int32_t, yvvl preselected,
            int32_t no_cancel, int32_t option)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return nullptr;
    std::vector<yvvl> elements;
    std::vector<std::string> texts;
    for (void *list = yvvltp(choices) == YVVL_LIST ? yvvlgd(context, choices) : nullptr;
         list && !yvlsmt(context, list); list = yvlscd(context, list)) {
        yvvl element = yvlsca(context, list);
        if (yvvltp(element) != YVVL_STRING)
            continue;
        const char *choice = yvsgrd(context, element);
        if (!choice)
            return yvvlmf(context);
        elements.push_back(element);
        texts.push_back(choice);
    }
    std::vector<yvdlts> table(elements.size());
    for (size_t i = 0; i < table.size(); ++i) {
        table[i].text = texts[i].c_str();
        for (void *list = yvvltp(preselected) == YVVL_LIST ? yvvlgd(context, preselected) : nullptr;
             list && !yvlsmt(context, list); list = yvlscd(context, list)) {
            yvvl element = yvlsca(context, list);
            const char *other = yvvltp(element) == YVVL_STRING ? yvsgrd(context, element) : nullptr;
            if (other && strcasecmp(other, table[i].text) == 0)
                table[i].selected = 1;
        }
        table[i].chosen = table[i].selected;
    }
    if (!yvsmck(session)) {
        int32_t code = yvdlgms(session->dialogs, text, title, help, table.data(), int32_t(table.size()), no_cancel,
                               option, back_allowed(session));
        if (code != 0)
            return mapped(session, parser, stream, line, code, nullptr, choices);
    }
    void *answer = yvlsmk(context);
    if (!answer)
        return yvvlmf(context);
    registered(context, space, yvvlml(context, answer));
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i].chosen)
            continue;
        void *head = yvlscs(context, elements[i], answer);
        if (!head)
            break;
        answer = head;
        registered(context, space, yvvlml(context, answer));
    }
    return yvvlml(context, answer);
}

yvvl yvumcd(yvinsession *session, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
            yvvl descriptions, yvvl rules, yvvl updates, const char *title, const char *help, int32_t no_cancel,
            int32_t no_icon)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return nullptr;
    int32_t code = 0;
    yvvl value = yvcumd(session, parser, space, line, 0, descriptions, rules, updates, title, help,
                        back_allowed(session), no_cancel, no_icon, &code);
    if (yvvltp(value) == YVVL_SIGNAL)
        return value;
    return mapped(session, parser, stream, line, code, value, nullptr);
}

yvvl yvumci(yvinsession *session, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
            const char *text, const char *title, const char *help, const char *default_directory, int32_t no_cancel)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return nullptr;
    if (yvsmck(session))
        return registered(context, space, yvsgmk(context, default_directory ? default_directory : ""));
    char *chosen = nullptr;
    int32_t code = yvdlgcd(session->dialogs, text, title, help, default_directory, no_cancel, back_allowed(session),
                           &chosen);
    if (code != 0) {
        yvdlgfm(chosen);
        return mapped(session, parser, stream, line, code, nullptr, nullptr);
    }
    return string_answer(context, space, chosen);
}

yvvl yvummt(yvinsession *session, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
            const char *text, const char *title, const char *help, yvvl fields, yvvl defaults, int32_t no_cancel)
{
    yvmmctx *context = context_of(session);
    if (!usable(context) || !session->record)
        return nullptr;
    yvsytable *atoms = session->record->atoms;
    auto is = [&](void *atom, const char *name) { return yvameq(context, atom, yvammk(context, atoms, name)) != 0; };
    struct Field {
        std::string label, prompt, preset, browse_text;
        bool has_label = false, has_prompt = false, has_default = false, secure = false, browse = false;
        std::vector<std::string> choices;
        std::string variable;
    };
    std::vector<Field> table;
    for (void *list = yvvltp(fields) == YVVL_LIST ? yvvlgd(context, fields) : nullptr;
         list && !yvlsmt(context, list) && table.size() < 200; list = yvlscd(context, list)) {
        yvvl entry = yvlsca(context, list);
        if (yvvltp(entry) != YVVL_LIST)
            return yvinms(context, parser, space, "TYPE_MISMATCH", stream, line, 1617);
        Field field;
        for (void *item = yvvlgd(context, entry); item && !yvlsmt(context, item); item = yvlscd(context, item)) {
            yvvl word = yvlsca(context, item);
            if (yvvltp(word) != YVVL_ATOM)
                continue;
            void *atom = yvvlgd(context, word);
            void *rest = yvlscd(context, item);
            yvvl next = rest && !yvlsmt(context, rest) ? yvlsca(context, rest) : nullptr;
            auto take_string = [&](std::string &into, bool &given) {
                if (yvvltp(next) == YVVL_STRING) {
                    const char *t = yvsgrd(context, next);
                    into = t ? t : "";
                    given = true;
                    item = rest;
                }
            };
            if (is(atom, "secure")) {
                field.secure = true;
            } else if (is(atom, "label")) {
                take_string(field.label, field.has_label);
            } else if (is(atom, "default")) {
                take_string(field.preset, field.has_default);
            } else if (is(atom, "prompt")) {
                take_string(field.prompt, field.has_prompt);
            } else if (is(atom, "popdown")) {
                if (yvvltp(next) == YVVL_LIST) {
                    for (void *c = yvvlgd(context, next); c && !yvlsmt(context, c); c = yvlscd(context, c)) {
                        yvvl choice = yvlsca(context, c);
                        const char *t = yvvltp(choice) == YVVL_STRING ? yvsgrd(context, choice) : nullptr;
                        field.choices.push_back(t ? t : "");
                    }
                    item = rest;
                }
            } else if (is(atom, "browse")) {
                field.browse = true;
                bool ignored = false;
                take_string(field.browse_text, ignored);
            } else {
                const char *name = yvsgrd(context, atom);
                field.variable = name ? name : "";
            }
        }
        table.push_back(std::move(field));
    }
    // a default-values list replaces the fields' defaults in order
    size_t index = 0;
    for (void *list = yvvltp(defaults) == YVVL_LIST ? yvvlgd(context, defaults) : nullptr;
         list && !yvlsmt(context, list) && index < table.size(); list = yvlscd(context, list), ++index) {
        yvvl value = yvlsca(context, list);
        const char *t = yvvltp(value) == YVVL_STRING ? yvsgrd(context, value) : nullptr;
        table[index].preset = t ? t : "";
        table[index].has_default = true;
    }
    std::vector<std::vector<const char *>> choice_pointers(table.size());
    std::vector<yvdlmt> rows(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        Field &f = table[i];
        for (const std::string &c : f.choices)
            choice_pointers[i].push_back(c.c_str());
        rows[i] = yvdlmt{f.has_label ? f.label.c_str() : nullptr, f.has_prompt ? f.prompt.c_str() : nullptr,
                         f.has_default ? f.preset.c_str() : nullptr, f.secure ? 1 : 0,
                         f.browse_text.empty() ? nullptr : f.browse_text.c_str(), f.browse && !f.secure ? 1 : 0,
                         choice_pointers[i].empty() ? nullptr : choice_pointers[i].data(),
                         uint16_t(choice_pointers[i].size())};
    }
    std::vector<std::string> answers;
    std::vector<bool> answered(table.size(), false);
    if (yvsmck(session)) {
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].has_default) {
                answers.push_back(table[i].preset);
                answered[i] = true;
            } else {
                answers.emplace_back();
            }
    } else {
        char **texts = nullptr;
        int32_t code = yvdlgmt(session->dialogs, text, title, help, rows.data(), uint32_t(rows.size()), no_cancel,
                               back_allowed(session), &texts);
        for (size_t i = 0; texts && i < rows.size(); ++i) {
            answers.push_back(texts[i] ? texts[i] : "");
            answered[i] = texts[i] != nullptr;
            yvdlgfm(texts[i]);
        }
        yvdlgfm(texts);
        if (code != 0)
            return mapped(session, parser, stream, line, code, nullptr, nullptr);
    }
    void *result = yvlsmk(context);
    if (!result)
        return yvvlmf(context);
    registered(context, space, yvvlml(context, result));
    for (size_t i = 0; i < table.size() && i < answers.size(); ++i) {
        if (!answered[i])
            continue;
        yvvl answer = registered(context, space, yvsgmk(context, answers[i].c_str()));
        if (!answer)
            continue;
        if (void *end = yvlsad(context, answer, result))
            registered(context, space, yvvlml(context, end));
        if (!table[i].variable.empty() && space) {
            yvvl bound = registered(context, space, yvsgmk(context, answers[i].c_str()));
            yvnsbn(context, space, yvvrmk(context, space, table[i].variable.c_str()), bound);
        }
    }
    return yvvlml(context, result);
}

int32_t yvumfs(yvinsession *session, const char *text, int32_t *proceed)
{
    if (proceed)
        *proceed = 1;
    if (!session || yvsmck(session))
        return 0;
    uint16_t count = 0;
    char **lines = nullptr;
    if (yvtxsa(text ? text : "", '\n', &count, &lines, 0) != 1)
        return 8;
    int32_t code = yvdlgfs(session->dialogs, lines, count, proceed);
    yvtxfsa(lines, count);
    return code;
}

int32_t yvumgr(yvinsession *session, const char *file)
{
    return session ? yvdlggr(session->dialogs, file) : 8;
}

int32_t yvumer(yvinsession *session, const char *text)
{
    if (!session)
        return 0;
    yvsdfm(session->last_error);
    session->last_error = block_copy(text);
    if (session->silent && !session->attended) {
        session->exit_status = session->silent_interrupted ? -3 : -2;
        session->silent_interrupted = 0;
        return 1;
    }
    yvdlger(session->dialogs, text);
    return 0;
}

namespace {

void progress_cancelled(void *argument)
{
    static_cast<yvinsession *>(argument)->progress_cancel = 1;
}

const char *line_text(yvmmctx *context, yvvl string)
{
    const char *text = yvvltp(string) == YVVL_STRING ? yvsgrd(context, string) : nullptr;
    return text ? text : "";
}

}  // namespace

int32_t yvumpr(yvinsession *session, int32_t option, yvvl first_line, yvvl second_line)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return 8;
    int32_t code = yvdlgps(session->dialogs, "", "", progress_cancelled, session, option);
    yvdlgprf(session->dialogs, 1, line_text(context, first_line));
    yvdlgprf(session->dialogs, 0, line_text(context, second_line));
    return code;
}

void yvumprf(yvinsession *session)
{
    if (session)
        yvdlgpsf(session->dialogs);
}

int32_t yvumprr(yvinsession *session) { return session ? yvdlgpse(session->dialogs) : 8; }

int32_t yvumpl(yvinsession *session, int32_t line, const char *drive, const char *directory, const char *name,
               const char *extension)
{
    if (!session)
        return 8;
    char path[1100];
    yvsdcm(path, drive, directory, name, extension);
    yvsddr(path);
    yvsdpt(path);
    return yvdlgprf(session->dialogs, line, path);
}

int32_t yvumpa(yvinsession *session, int32_t amount)
{
    if (!session)
        return 8;
    session->progress_done = int32_t(uint32_t(session->progress_done) + uint32_t(amount));
    return yvdlgpss(session->dialogs,
                    progress_percent(session->progress_done, session->progress_total, session->progress_exact != 0));
}

int32_t yvumsph(yvinsession *session, const char *text) { return session ? yvdlgph(session->dialogs, text) : 8; }
int32_t yvumpd(yvinsession *session, const char *text) { return session ? yvdlgpd(session->dialogs, text) : 8; }
int32_t yvumac(yvinsession *session, const char *text) { return session ? yvdlgac(session->dialogs, text) : 8; }

uint16_t yvumwwd(yvinsession *session)
{
    int16_t width = 0;
    return session && yvdlgwwd(session->dialogs, &width) == 0 ? uint16_t(width) : 0;
}

uint16_t yvumwht(yvinsession *session)
{
    int16_t height = 0;
    return session && yvdlgwht(session->dialogs, &height) == 0 ? uint16_t(height) : 0;
}

int32_t yvumwnc(yvinsession *session)
{
    int32_t colours = 0;
    if (!session || yvdlgwnc(session->dialogs, &colours) != 0)
        return 0;
    return colours ? colours : 256;
}

int32_t yvumrt(yvinsession *session, uint32_t action, uint32_t direction, void *source, void *destination,
               int32_t error, int32_t first, int32_t ignore_allowed, int32_t process_allowed)
{
    yvmmctx *context = context_of(session);
    if (!usable(context))
        return 8;
    yvfaaction asked{action, direction, source ? yvsgrd(context, source) : "",
                     destination ? yvsgrd(context, destination) : nullptr, nullptr, 0};
    return retry_prompt(session, &asked, error, first, ignore_allowed, process_allowed);
}

}  // extern "C"
