// Program units of a report: the header and tail generated around the body a user wrote
// for a formula, filter or trigger, the names of generated units, the default source of a
// new unit, the check that a unit suits the object it serves, and compiling a module's units.
//
// Unit kinds: 0, 1, 3 and 6 are complete units; 4 a formula column (a function of the
// column's type); 13 an action (a procedure in its default source); the others functions
// returning boolean. A body that declares its own PROCEDURE or FUNCTION gets no wrapper.
#include "bridge.h"

#include "ca_sqltok.h"
#include "definition.h"
#include "kept_texts.h"
#include "zelbrod.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// What a unit's text says of itself (whether it declares its own unit, its header's
// signature) is read from its tokens, and they depend on nothing but the text and the
// character set it is read in. A server reads the same units for each of its jobs, so the
// readings of the texts read last are kept for the process, at most 256 of each kind, the
// oldest going first, and no more than 4 MB of their texts together. A text the tokenizer
// cannot read is not kept: its next reader meets the failure as the first did.
template <class Reading>
struct KeptReadings {
    KeptTexts<Reading> texts{256, size_t{4} << 20};

    // The kept reading of `text` in the context's character set, else `read_now()`'s, kept
    // when it has one; an empty reading when it has none.
    template <class Read>
    Reading read(ca_context *ca, const std::string &text, Read &&read_now)
    {
        KeptTextKey key = kept_text_key(ca, text, 0);
        Reading kept;
        if (texts.find(key, [&](const Reading &found) { kept = found; }))
            return kept;
        std::optional<Reading> made = read_now();
        if (!made)
            return Reading{};
        texts.keep(std::move(key), *made);
        return *made;
    }
};

constexpr uint32_t kFunctionCode = 219, kProcedureCode = 290, kSemicolonCode = 386, kColonCode = 391;

bool function_kind(int32_t kind) { return kind == 2 || kind == 4 || kind == 5 || (kind >= 7 && kind <= 12); }

struct BodyTokens {
    bool declares_unit = false;
    bool has_semicolon = false;
    bool names_bind_variable = false;  // a colon right before a name
};

BodyTokens scan_body(ca_context *ca, const char *body)
{
    static auto *kept = new KeptReadings<BodyTokens>;
    return kept->read(ca, body, [&]() -> std::optional<BodyTokens> {
        ca_token_stream *stream = cakpcreate(ca, body, 0, 0, ymosk2nocomm, 0, 0);
        if (!stream)
            return std::nullopt;
        BodyTokens found;
        const int32_t count = cakosgnumtokens(ca, stream);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t type = cakongtype(ca, stream, i);
            found.declares_unit |= type == kFunctionCode || type == kProcedureCode;
            found.has_semicolon |= type == kSemicolonCode;
            found.names_bind_variable |= type == kColonCode && i + 1 < count &&
                                         cakongtype(ca, stream, i + 1) == CAKA_IDENTIFIER &&
                                         cakongoffset(ca, stream, i + 1) == cakongoffset(ca, stream, i) + 1;
        }
        cakpdestroy(ca, stream);
        return found;
    });
}

// The unit name of a kind for its owner, made unique in the current namespace (a name that
// `self` holds is its own).
std::string unit_name(run_context *rc, int32_t kind, const char *owner, dep_progunit *self = nullptr)
{
    char suffix[64];
    msg_get_text(rc, 10364 + kind, suffix, sizeof suffix);
    std::string name = kind >= 7 && kind <= 11 ? std::string(suffix) : std::string(owner ? owner : "") + suffix;
    if (name.size() > 30)
        name.resize(30);
    qro_bridge *b = rc->bridge;
    dep_namespace *ns = b ? (b->current_namespace ? b->current_namespace : b->default_namespace) : nullptr;
    for (int tries = 0; ns && tries < 1000; ++tries) {
        dep_progunit *holder = depns05pufind(b->session, ns, name.c_str(), 512);
        if (!holder || holder == self)
            break;
        char buffer[40];
        name = qrounit_make_unit_name(rc, buffer, name.c_str());
    }
    return name;
}

// Stored code decoded into the current module's namespace: current code compiled as it was
// saved, code to rebuild with its texts and flags only.
dep_progunit *decode(run_context *rc, const uint8_t *code, size_t length, bool rebuild)
{
    qro_bridge *b = rc->bridge;
    dep_namespace *ns = b->current_namespace ? b->current_namespace : b->default_namespace;
    return depepn00decode(rc->ca, b->session, ns, code, length, rebuild ? 0x80001501u : 0xF0000000u, 0x400, nullptr);
}

} // namespace

char *qrounit_make_unit_name(run_context *rc, char *buffer, const char *prefix)
{
    std::string name = prefix ? prefix : "PU_";
    if (name.size() > 26)
        name.resize(26);
    qro_bridge *b = rc->bridge;
    if (rc->current_module && b && b->session) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(depcxidgen(b->session)));
        name += digits;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return buffer;
}

bool qrounit_takes_wrapper(int32_t kind) { return !(kind == 0 || kind == 1 || kind == 3 || kind == 6); }

uint32_t qrounit_build_wrapper(run_context *rc, int32_t kind, const char *owner, const char *type_name,
                               const char *body, qrounit_wrapper *out, dep_progunit *self)
{
    out->header.clear();
    out->tail.clear();
    if (!qrounit_takes_wrapper(kind))
        return 0;
    const BodyTokens tokens = scan_body(rc->ca, body ? body : "");
    if (tokens.declares_unit)
        return 0;
    const std::string name = unit_name(rc, kind, owner, self);
    if (kind == 4) {
        out->header = "function " + name + " return " + (type_name ? type_name : "") + " is\nbegin\n\n";
        if (!body || !*body) {
            out->header += " return (null);";
            out->tail = "\nend;";
        } else if (!tokens.has_semicolon) {
            out->header += " return (";
            out->tail = ");\nend;";
        } else {
            out->tail = "\nend;";
        }
        return 0;
    }
    out->header = "function " + name + " return boolean is\nbegin\n\n";
    out->tail = "  return (TRUE);\nend;";
    return 0;
}

dep_progunit *qrounit_compile_trigger(run_context *rc, int32_t kind, const char *owner, const std::string &body,
                                      qro_binding *binding, const char *type_name)
{
    qro_bridge *b = rc->bridge;
    qrounit_wrapper w;
    int32_t previous = QRO_MODE_DESIGN, ignored = 0;
    if (!b || !b->session || qrounit_build_wrapper(rc, kind, owner, type_name, body.c_str(), &w) != 0 ||
        (binding && qroenv_bind_module(rc, b->session, nullptr, binding, nullptr) != 0) ||
        qroenv_switch_callbacks(rc, b->session, QRO_MODE_DESIGN, &previous) != 0)
        return nullptr;
    std::string source = w.header + body + w.tail;
    deppu_request r{};
    r.mask1 = 0x1;
    r.main_text = source.data();
    r.main_length = static_cast<uint32_t>(source.size());
    dep_progunit *unit = deppucreate(rc->ca, b->session, &r);
    if (unit && deppucompile(rc->ca, unit) != 0) {
        deppudestroy(rc->ca, unit);
        unit = nullptr;
    }
    qroenv_switch_callbacks(rc, b->session, previous, &ignored);
    return unit;
}

int32_t qrounit_make_default_source(run_context *rc, std::string *text, int32_t kind, const char *owner,
                                    const char *type_name)
{
    text->clear();
    if (!function_kind(kind) && kind != 13)
        return 0;
    const std::string name = unit_name(rc, kind, owner);
    std::string tail;
    if (kind == 13) {
        *text = "procedure " + name + " is\nbegin\n  ";
        tail = "\nend;";
    } else if (kind == 4) {
        *text = "function " + name + " return " + (type_name ? type_name : "") + " is\nbegin\n  ";
        tail = "\nend;";
    } else {
        *text = "function " + name + " return boolean is\nbegin\n  ";
        tail = "\n  return (TRUE);\nend;";
    }
    const int32_t caret = static_cast<int32_t>(text->size());
    *text += tail;
    return caret;
}

namespace {

constexpr uint32_t kReturnCode = 302, kOpenParenCode = 376;

// What the unit's own header declares: function or procedure, parameters, return type. The
// environment gives no specification reader yet, so the header is read from the unit's text.
struct Signature {
    bool readable = false, function = false, parameters = false;
    std::string return_type;
};

Signature read_signature(ca_context *ca, dep_progunit *unit)
{
    Signature sig;
    deppu_request r{};
    r.mask1 = 0x1 | 0x100 | 0x400;
    if (deppuget(ca, unit, &r) != 0)
        return sig;
    std::string text;
    for (auto [part, length] : {std::pair{r.head_text, r.head_length}, {r.main_text, r.main_length},
                                {r.tail_text, r.tail_length}}) {
        if (part)
            text.append(part, length);
        depcxtfree(ca, 0, part);
    }
    static auto *kept = new KeptReadings<Signature>;
    return kept->read(ca, text, [&]() -> std::optional<Signature> {
        ca_token_stream *stream = cakpcreate(ca, text.c_str(), 0, 0, ymosk2nocomm, 0, 0);
        if (!stream)
            return std::nullopt;
        Signature read;
        const int32_t count = cakosgnumtokens(ca, stream);
        if (count >= 2) {
            const uint32_t first = cakongtype(ca, stream, 0);
            if (first == kFunctionCode || first == kProcedureCode) {
                read.readable = true;
                read.function = first == kFunctionCode;
                read.parameters = count > 2 && cakongtype(ca, stream, 2) == kOpenParenCode;
                for (int32_t i = 2; read.function && i + 1 < count; ++i)
                    if (cakongtype(ca, stream, i) == kReturnCode) {
                        read.return_type.assign(text, cakongoffset(ca, stream, i + 1),
                                                cakonglength(ca, stream, i + 1));
                        break;
                    }
            }
        }
        cakpdestroy(ca, stream);
        return read;
    });
}

bool same_type(run_context *rc, const std::string &declared, const char *expected)
{
    char text[64];
    auto is = [&](const std::string &name, int32_t number) {
        return strcasecmp(name.c_str(), msg_get_text(rc, number, text, sizeof text)) == 0;
    };
    // Any of the character types answers for "char".
    if (is(expected, 10450))
        return is(declared, 10450) || is(declared, 10460) || is(declared, 10458) || is(declared, 10459);
    return strcasecmp(declared.c_str(), expected) == 0;
}

int32_t refuse(run_context *rc, int32_t number, const char *argument, std::string *message, int quiet)
{
    char text[512];
    int32_t size = sizeof text;
    if (argument)
        err_set_message_arg(rc, 0, argument, 1);
    err_format_message(rc, number, nullptr, 1, text, &size);
    *message = text;
    if (!quiet) {
        if (argument)
            err_set_message_arg(rc, 0, argument, 1);
        err_report_message(rc, number, nullptr);
    }
    return 0;
}

} // namespace

int32_t qrounit_check_signature(run_context *rc, dep_progunit *unit, int check_spec, const char *expected,
                                std::string *message, int quiet)
{
    message->clear();
    Signature sig;
    if (check_spec || expected) {
        sig = read_signature(rc->ca, unit);
        if (!sig.readable)
            return refuse(rc, 738, nullptr, message, quiet);
    }
    if (check_spec && sig.parameters)
        return refuse(rc, 734, nullptr, message, quiet);
    if (expected && (!sig.function || !same_type(rc, sig.return_type, expected)))
        return refuse(rc, 737, expected, message, quiet);
    deppu_request r{};
    r.mask1 = 0x10;
    if (deppuget(rc->ca, unit, &r) == 0 && r.compiled)
        return 1;
    return refuse(rc, 733, nullptr, message, quiet);
}

int32_t qrounit_retype_header(run_context *rc, std::string *text, const char *type_name)
{
    ca_context *ca = rc->ca;
    ca_token_stream *stream = cakpcreate(ca, text->c_str(), 0, 0, ymosk2nocomm, 0, 0);
    if (!stream)
        return 0;
    const int32_t count = cakosgnumtokens(ca, stream);
    size_t type_at = std::string::npos, type_length = 0, insert_at = std::string::npos;
    if (count >= 2 && cakongtype(ca, stream, 0) == kFunctionCode) {
        // Past the name and its parameter list, when it has one.
        int32_t i = 2;
        if (i < count && cakongtype(ca, stream, i) == kOpenParenCode) {
            for (int32_t depth = 0; i < count; ++i) {
                const char c = (*text)[static_cast<size_t>(cakongoffset(ca, stream, i))];
                depth += c == '(' ? 1 : c == ')' ? -1 : 0;
                if (depth == 0) {
                    ++i;
                    break;
                }
            }
        }
        if (i + 1 < count && cakongtype(ca, stream, i) == kReturnCode) {
            type_at = static_cast<size_t>(cakongoffset(ca, stream, i + 1));
            type_length = static_cast<size_t>(cakonglength(ca, stream, i + 1));
        } else {
            insert_at = static_cast<size_t>(cakongoffset(ca, stream, i - 1) + cakonglength(ca, stream, i - 1));
        }
    }
    cakpdestroy(ca, stream);
    if (type_at != std::string::npos) {
        if (strcasecmp(text->substr(type_at, type_length).c_str(), type_name) != 0)
            text->replace(type_at, type_length, type_name);
        return 1;
    }
    if (insert_at == std::string::npos)
        return 0;
    text->insert(insert_at, std::string(" return ") + type_name);
    return 1;
}

int32_t qrounit_signature_suits_object(run_context *rc, dep_progunit *unit, int32_t kind, const char *column_type,
                                       std::string *message, int quiet)
{
    if (kind == 0 || kind == 13)
        return 1;
    return qrounit_check_signature(rc, unit, 1, kind == 4 ? column_type : "boolean", message, quiet);
}

uint32_t qrounit_compile_all(run_context *rc, int force, std::vector<dep_progunit *> *failed)
{
    failed->clear();
    qro_bridge *b = rc->bridge;
    dep_namespace *ns = b ? (b->current_namespace ? b->current_namespace : b->default_namespace) : nullptr;
    if (!ns)
        return 0;
    depns_request q{};
    q.mask = 0x20;
    if (depnsget(rc->ca, ns, &q) != 0)
        return caxercode(rc->ca);
    // A copy: compiling may reorder the namespace's own list.
    std::vector<dep_progunit *> units;
    for (int32_t i = 0; q.units && i < calpnitems(rc->ca, q.units); ++i)
        units.push_back(reinterpret_cast<dep_progunit *>(calpitem(rc->ca, q.units, i)));
    // Specifications first, so that the bodies and the units using them compile against them.
    for (const bool specifications : {true, false}) {
        for (dep_progunit *unit : units) {
            deppu_request r{};
            r.mask1 = 0x80000000u | 0x1 | 0x10 | 0x10000;
            r.mask2 = 0x200;
            if (deppuget(rc->ca, unit, &r) != 0)
                return caxercode(rc->ca);
            // A unit never compiled has the kind its text declares.
            const uint32_t kind = r.kind == DEP_KIND_UNKNOWN && r.main_text ? depsptype(rc->ca, r.main_text) : r.kind;
            depcxtfree(rc->ca, 0, r.main_text);
            // The built-in packages of the root namespace are no unit of the module's.
            if (r.builtin || ((kind & DEP_KIND_ANY_SPEC) != 0) != specifications || (r.compiled && !force))
                continue;
            const uint32_t outcome = deppucompile(rc->ca, unit);
            if (outcome == 2)
                return caxercode(rc->ca);
            if (outcome != 0)
                failed->push_back(unit);
        }
    }
    return 0;
}

uint32_t qrounit_compile_report(run_context *rc, std::vector<dep_progunit *> *failed)
{
    // A module whose compiled units may be out of date (an old version, a newer library)
    // compiles every unit again.
    int force = 0;
    if (auto *m = rc->current_module ? static_cast<defobj_module *>(defmem_lock(rc, rc->current_module)) : nullptr) {
        force = (m->stale_state & 0x3) != 0;
        defmem_unlock(rc, rc->current_module);
    }
    // The units compile as the designer compiles them: the design set finds their bind
    // variables among the module's columns by the numbers the columns keep.
    qro_bridge *b = rc->bridge;
    if (!b || !b->session)
        return 0;
    int32_t previous = QRO_MODE_DESIGN, ignored = 0;
    uint32_t e = qroenv_switch_callbacks(rc, b->session, QRO_MODE_DESIGN, &previous);
    qro_host_record *host = qroenv_host_record(b->session);
    defhandle *bound = host ? host->module : nullptr;
    std::vector<dep_progunit *> own;
    if (!e) {
        qroenv_bind_module(rc, b->session, nullptr, nullptr, rc->current_module);
        e = qrounit_compile_all(rc, force, failed ? failed : &own);
        qroenv_bind_module(rc, b->session, nullptr, nullptr, bound);
        qroenv_switch_callbacks(rc, b->session, previous, &ignored);
    }
    if (e && !(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, ERR_KIND_COMMON, e);
    return e;
}

bool qrounit_version_is_old(uint32_t version_word)
{
    // The older releases' rule reads their own version words; a word of major version 3 or
    // more is this system's, whose minor and release numbers start again from 0.
    return (version_word >> 24) < 3 && (version_word & 0xF00000) == 0 && ((version_word >> 12) & 0xFF) <= 3;
}

bool qrounit_code_needs_rebuild(uint32_t code_version, uint32_t version_word, uint32_t definition_version)
{
    return code_version != DEPEP_CODE_VERSION || qrounit_version_is_old(version_word) || definition_version <= 6;
}

uint32_t qrounit_encode_unit(run_context *rc, dep_progunit *unit, int32_t module_type, std::vector<uint8_t> *code)
{
    code->clear();
    deppu_request r{};
    r.mask1 = 0x10000;
    if (deppuget(rc->ca, unit, &r) != 0)
        return caxercode(rc->ca);
    const uint32_t options = r.kind == DEP_KIND_PACKAGE_BODY ? 0xE0000000u : 0xF0000000u;
    const uint32_t options2 = module_type == 5 ? 0x20400u : 0x400u;
    uint32_t size = 0;
    uint8_t *bytes = depepencode(rc->ca, unit, nullptr, &size, options, options2);
    if (!bytes)
        return caxercode(rc->ca);
    code->assign(bytes, bytes + size);
    depcxtfree(rc->ca, 0, bytes);
    return 0;
}

uint32_t qrounit_unit_from_code(run_context *rc, const uint8_t *code, size_t length, const qrounit_code_origin &origin,
                                dep_progunit **out, bool *rebuilt)
{
    *out = nullptr;
    *rebuilt = false;
    qro_bridge *b = rc->bridge;
    if (!b || !b->session)
        return 1;
    depep_header header{};
    header.mask = 0x1;
    if (!code || depepnget(rc->ca, code, length, &header) != 0) {
        caxerclear(rc->ca);
        return 0;
    }
    *rebuilt = qrounit_code_needs_rebuild(header.code_version, origin.version_word, origin.definition_version);
    if (*rebuilt && origin.module_type == 5) {
        err_set_pending(rc, ERR_KIND_REPORT, 1439);
        return 1439;
    }
    *out = decode(rc, code, length, *rebuilt);
    return *out ? 0 : caxercode(rc->ca);
}

uint32_t qrounit_unit_for_session(run_context *rc, const uint8_t *code, size_t length,
                                  const qrounit_code_origin &origin, dep_progunit **out, bool *rebuilt)
{
    if (uint32_t e = qrounit_unit_from_code(rc, code, length, origin, out, rebuilt))
        return e;
    // Compiled code names the report's objects by the bind numbers of the session that
    // compiled it (stored code keeps no bind references): their reference ids when the
    // designer's compile made it. Unless this session numbers them the same way, code whose
    // text names a bind variable is compiled again.
    deppu_request r{};
    r.mask1 = 0x1;
    bool binds = false;
    if (*out && !*rebuilt && !rc->bridge->bind_numbers_as_stored && deppuget(rc->ca, *out, &r) == 0) {
        binds = scan_body(rc->ca, std::string(r.main_text ? r.main_text : "", r.main_length).c_str()).names_bind_variable;
        depcxtfree(rc->ca, 0, r.main_text);
    }
    if (binds) {
        deppudestroy(rc->ca, *out);
        *rebuilt = true;
        if (!(*out = decode(rc, code, length, true)))
            return caxercode(rc->ca);
    }
    return 0;
}
