// Configuration variables read and written (environment, the maker's key, initialization
// files), the customer and administrator names, the default language, programs started and the
// password file. A configuration file may hold passwords, so `modify` logs the key it changed,
// never the file's text or the new value.
// Entries: translate, v6_translate, v7_translate, modify, customer_name, save_customer_name,
// administrator_username, save_administrator_username, default_language,
// set_default_language, spawn, create_password_file.
#include "builtin_support.h"

#include <cstring>

namespace {

using vantrel::Call;

// A text of decimal digits only is a NUMBER, any other a STRING.
yvvl number_or_string(const Call &call, const char *text)
{
    bool digits = *text != '\0';
    for (const char *c = text; *c; ++c)
        digits = digits && *c >= '0' && *c <= '9';
    if (digits)
        if (void *number = yvnmps(call.context, text))
            return call.anchor(yvvlmn(call.context, number));
    return call.string(text);
}

void *string_argument(const Call &call, int32_t index)
{
    return call.is(index, YVVL_STRING) ? yvvlgd(call.context, call.argument(index)) : nullptr;
}

VANTREL_ENTRY(translate)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count > 1 && !call.is(1, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2120);
    if (count > 2 && !call.is(2, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2121);
    bool subkey = call.atom_is(3, "SUBKEY");
    int32_t long_at = subkey ? 4 : 3;
    if (count > long_at && !call.is(long_at, YVVL_BOOLEAN))
        return call.raise("TYPE_MISMATCH", 2122);
    std::string name = call.text(0), file = call.text(1);
    vantrel::Permissions allowed = vantrel::permissions(call);
    std::vector<char> buffer(call.truth(long_at) ? 32767 : 1024);
    int32_t status = yvsitr(context, call.session(), string_argument(call, 0), string_argument(call, 1),
                            string_argument(call, 2), buffer.data(), uint16_t(buffer.size()), allowed.no_prompt,
                            allowed.ignore, allowed.process, subkey ? 1 : 0);
    if (status == 6)
        return call.unbound(name);
    if (status)
        return call.fail(status, 2210, name + " from " + file);
    return number_or_string(call, buffer.data());
}

yvvl looked_up(const Call &call, const std::string &name, int32_t status, const char *text)
{
    if (status == 6)
        return call.unbound(name);
    if (status)
        return call.fail(status, 2210, name);
    return number_or_string(call, text);
}

VANTREL_ENTRY(v6_translate)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string text = call.text(0);
    char output[1025] = {};
    yvnsspace *no_scope = nullptr;
    int32_t status = yvistt(context, &no_scope, text.c_str(), output, 1024, 0, yvsdtr6, "M", "K");
    return looked_up(call, text, status, output);
}

yvvl direct_lookup(const Call &call, const std::string &name)
{
    if (yvvl stop = call.stopped())
        return stop;
    char output[1024] = {};
    return looked_up(call, name, yvsdtr7(name.c_str(), output, sizeof output), output);
}

VANTREL_ENTRY(v7_translate)
{
    VANTREL_CALL;
    return direct_lookup(call, call.text(0));
}

VANTREL_ENTRY(default_language)
{
    VANTREL_CALL;
    return direct_lookup(call, "NLS_LANG");
}

VANTREL_ENTRY(set_default_language)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string text = call.text(0);
    yvinsession *session = call.session();
    // The session keeps the language in a fixed field: a longer text is refused, not cut.
    if (text.empty() || !session || text.size() >= sizeof session->language)
        return yvvlmf(context);
    std::memcpy(session->language, text.c_str(), text.size() + 1);
    return nullptr;
}

VANTREL_ENTRY(modify)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count > 2 && call.is(2, YVVL_STRING))
        vantrel::normalised_path(call, 2);
    bool subkey = false;
    if (count > 4) {
        if (!call.atom_is(4, "SUBKEY"))
            return call.raise("ARGUMENT_MISMATCH", 2160);
        subkey = true;
    }
    std::string name = call.text(0), file = call.text(2);
    vantrel::Permissions allowed = vantrel::permissions(call);
    int32_t status = yvsimy(context, call.session(), string_argument(call, 0), string_argument(call, 1),
                            string_argument(call, 2), string_argument(call, 3), allowed.no_prompt, allowed.ignore,
                            allowed.process, subkey ? 1 : 0);
    if (status)
        return call.fail(status, 2211, name + " in " + file);
    yvinrecord *record = call.record();
    if (call.session() && call.session()->logging && record && record->log) {
        yvflpt(record->log, "$<<d");
        vantrel::log_line(call, "-- modified " + name + (file.empty() ? std::string() : " in " + file) + " --");
        yvflpt(record->log, ">>$");
        yvflpn(record->log);
    }
    return nullptr;
}

yvvl read_name(const Call &call, int32_t (*reader)(char **), uint32_t message)
{
    if (yvvl stop = call.stopped())
        return stop;
    char *text = nullptr;
    if (reader(&text) || !text) {
        yvsdfm(text);
        return call.raise("unknown_customer", message);
    }
    yvvl result = call.string(text);
    yvsdfm(text);
    return result;
}

yvvl save_name(const Call &call, int32_t (*writer)(const char *), uint32_t message)
{
    if (yvvl stop = call.stopped())
        return stop;
    return writer(call.text(0).c_str()) ? call.raise("WRITE_ERROR", message) : nullptr;
}

VANTREL_ENTRY(customer_name)
{
    VANTREL_CALL;
    return read_name(call, yvsalc, 2125);
}

VANTREL_ENTRY(administrator_username)
{
    VANTREL_CALL;
    return read_name(call, yvsalu, 2126);
}

VANTREL_ENTRY(save_customer_name)
{
    VANTREL_CALL;
    return save_name(call, yvsasc, 2212);
}

VANTREL_ENTRY(save_administrator_username)
{
    VANTREL_CALL;
    return save_name(call, yvsasu, 2214);
}

VANTREL_ENTRY(spawn)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count > 1 && !call.is(1, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2131);
    if (count > 2 && !call.is(2, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2132);
    for (int32_t index : {1, 2})
        vantrel::normalised_path(call, index);
    std::string command = call.text(0);
    vantrel::Permissions allowed = vantrel::permissions(call);
    int32_t exit_code = 0;
    int32_t status = yvsisp(context, call.session(), string_argument(call, 0), string_argument(call, 1),
                            string_argument(call, 2), &exit_code, allowed.no_prompt, allowed.ignore, allowed.process);
    if (status)
        return call.fail(status, 2217, command);
    // Scripts get 0 whatever the program answered; the log keeps its code for whoever reads it.
    yvinrecord *record = call.record();
    if (call.session() && call.session()->logging && record && record->log)
        vantrel::log_line(call, "-- program ended with code " + std::to_string(exit_code) + " --");
    return call.number_value(0);
}

VANTREL_ENTRY(create_password_file)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.fail(yvsdtp(call.text(0).c_str(), call.text(1).c_str(), int32_t(call.number(2))), 2218);
}

}  // namespace

namespace vantrel {

void add_process_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "translate", translate, {t.string, t.optional, t.any});
    add(context, table, "v6_translate", v6_translate, {t.string});
    add(context, table, "v7_translate", v7_translate, {t.string});
    add(context, table, "modify", modify, {t.string, t.string, t.optional, t.any});
    add(context, table, "customer_name", customer_name, {});
    add(context, table, "save_customer_name", save_customer_name, {t.string, t.optional, t.string});
    add(context, table, "administrator_username", administrator_username, {});
    add(context, table, "save_administrator_username", save_administrator_username, {t.string, t.optional, t.string});
    add(context, table, "default_language", default_language, {});
    add(context, table, "set_default_language", set_default_language, {t.string});
    add(context, table, "spawn", spawn, {t.string, t.optional, t.any});
    add(context, table, "create_password_file", create_password_file, {t.string, t.string, t.number}, true);
}

}  // namespace vantrel
