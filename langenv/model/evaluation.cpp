// Evaluating Quarro text as the command interpreter types it or loads it from a file: a unit
// definition is compiled into the session's current namespace (an existing unit of its name
// and kind is replaced through an open copy, after asking), an anonymous block is run in an
// execution context that ends with it.
// Entry points: depspeval, depspfload.
#include "model_internal.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kNamedKinds = DEP_KIND_ANY_SPEC | (DEP_KIND_ANY_BODY & ~DEP_KIND_BLOCK);

// The compiler's messages of the unit, through the session.
void print_messages(ca_context *c, dep_progunit *u)
{
    ca_list *messages = deppumessages(u);
    for (int32_t i = 0; messages && i < calpnitems(c, messages); ++i)
        depcxmessage(c, u->session,
                     dep_message_line(c, reinterpret_cast<dep_message *>(calpitem(c, messages, i))).c_str());
}

// The anonymous unit goes with the context that ran it.
uint32_t unit_goes_with_context(ca_context *c, uintptr_t key, uint32_t, uintptr_t, uintptr_t)
{
    return deppudestroy(c, reinterpret_cast<dep_progunit *>(key));
}

// Runs an anonymous block: 0 ended, 2 failed; a suspended run keeps the unit with its context.
uint32_t run_block(ca_context *c, dep_session *session, dep_progunit *u, dep_progunit **unit, int32_t *suspended)
{
    depxc_request r{};
    r.mask = 0x400;
    r.destroy_when_done = 1;
    dep_execution *e = depxccreate(c, session, &r);
    if (!e)
        return 2;
    depxc_request got{};
    got.mask = 0x800;
    depxcget(c, e, &got);
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    watch.event_mask = DEPXC_EVENT_DESTROYED;
    watch.callback = unit_goes_with_context;
    watch.key = reinterpret_cast<uintptr_t>(u);
    if (caobappend(c, got.observers, &watch) || depxcinit(c, e, u)) {
        caobremove(c, got.observers, reinterpret_cast<uintptr_t>(u));
        depxcdestroy(c, e);
        return 2;
    }
    // The context takes the unit with it when it ends (it destroys itself when done).
    const uint32_t ran = depxcrun(c, e);
    if (ran == 1) {
        *unit = u;
        *suspended = 1;
        return 0;
    }
    return ran == 0 ? 0 : 2;
}

// Whether an anonymous text is a statement alone (null; commit; an assignment) rather than
// a block: its first word, after blanks and comments, is neither BEGIN nor DECLARE and no
// label stands before it.
bool bare_statement(const char *text)
{
    const char *p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f')
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char *end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            break;
        }
    }
    if (!*p || (p[0] == '<' && p[1] == '<'))
        return false;
    std::string word;
    while (std::isalpha(static_cast<unsigned char>(*p)) || *p == '_')
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
    return word != "BEGIN" && word != "DECLARE";
}

} // namespace

uint32_t depspeval(ca_context *c, dep_session *session, const char *text, dep_progunit **unit, int32_t *suspended)
{
    *unit = nullptr;
    *suspended = 0;
    if (!text) {
        caxer0push(c, DEPSP_ERR_NO_TEXT);
        return 2;
    }
    const uint32_t kind = depsptype(c, text);
    std::string name;
    if (kind & kNamedKinds) {
        char buffer[31];
        uint32_t capacity = 30;
        const int32_t before = caxernerrors(c);
        if (depspname(c, text, buffer, &capacity)) {
            name.assign(buffer, capacity);
        } else if (caxercode(c) == DEPSP_ERR_CAPACITY) {
            return 2;
        } else {
            // A text without a name is run as a block.
            while (caxernerrors(c) > before)
                caxerpop(c);
        }
    }

    dep_progunit *target = nullptr;
    dep_progunit *copy = nullptr;
    if (!name.empty()) {
        if (dep_progunit *existing = deppufind(session, name.c_str(), kind)) {
            const char *arguments[2] = {depputname(c, session, kind), name.c_str()};
            int32_t yes = 0;
            if (depcxconfirm(c, session, DEPSP_ASK_REPLACE, 2, arguments, &yes))
                return 2;
            if (!yes)
                return 3;
            dep_progunit *last = existing;
            while (last->copy)
                last = last->copy;
            if (!(copy = deppuopen(c, last)))
                return 2;
            deppu_request s{};
            s.mask1 = 0x1;
            s.main_text = const_cast<char *>(text);
            if (const uint32_t status = deppuset(c, copy, &s)) {
                deppucancel(c, copy);
                return status;
            }
            target = copy;
        }
    }
    if (!target) {
        const int32_t before = caxernerrors(c);
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(text);
        r.main_length = static_cast<uint32_t>(std::strlen(text));
        // A statement typed alone runs as the block it would be between BEGIN and END; the
        // unit's own text stays what was typed.
        if (name.empty() && bare_statement(text)) {
            r.mask1 |= 0x100 | 0x200 | 0x400 | 0x800;
            r.head_text = const_cast<char *>("BEGIN ");
            r.head_length = 6;
            r.tail_text = const_cast<char *>("\nEND;\n");
            r.tail_length = 6;
        }
        // A unit typed in the session says so by its location.
        r.mask1 |= 0x80000000u;
        r.mask2 = 0x8;
        if (!(r.location = dep_session_location(c)))
            return 2;
        target = deppucreate(c, session, &r);
        caeldestroy(c, r.location);
        if (!target)
            return caxernerrors(c) > before ? 2 : 3;
    }

    const uint32_t compiled = deppucompile(c, target);
    if (compiled != 0) {
        if (compiled == 1)
            print_messages(c, target);
        if (copy)
            deppucancel(c, copy);
        else
            deppudestroy(c, target);
        return compiled;
    }
    if (copy) {
        dep_progunit *original = copy->original;
        const uint32_t result = deppuaccept(c, copy);
        if (result == 0)
            *unit = dep_base(original);
        else
            deppucancel(c, copy);
        return result;
    }
    if (!name.empty()) {
        *unit = target;
        return 0;
    }
    return run_block(c, session, target, unit, suspended);
}

uint32_t depspfload(ca_context *c, dep_session *session, const char *file_name, dep_progunit **unit,
                    int32_t *suspended)
{
    *unit = nullptr;
    *suspended = 0;
    ca_list *extensions = calpcreate(c, 0, nullptr);
    if (!extensions)
        return caxercode(c);
    for (const char *e : {"qro", ""})
        calpinsert(c, extensions, -2, reinterpret_cast<uintptr_t>(e));
    char path[256];
    const uint32_t found = deppanresolve(c, session, file_name, path, 255, extensions);
    calpdestroy(c, extensions);
    FILE *file = found ? nullptr : std::fopen(path, "r");
    if (!file) {
        caxer1push(c, DEPSP_ERR_FILE, file_name);
        return DEPSP_ERR_FILE;
    }
    std::string text;
    char line[2000];
    while (std::fgets(line, sizeof line, file))
        text.append(line);
    std::fclose(file);
    return depspeval(c, session, text.c_str(), unit, suspended);
}
