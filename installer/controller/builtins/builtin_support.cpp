// The helpers of the system built-ins: argument readers, results anchored in the calling
// namespace, signals from back-end codes, log lines, and the binding of one built-in.
#include "builtin_support.h"

#include <cstdio>
#include <cstring>

namespace vantrel {

std::string Call::text(int32_t index) const
{
    if (!is(index, YVVL_STRING))
        return "";
    const char *made = yvsgrd(context, yvvlgd(context, argument(index)));
    return made ? made : "";
}

uint32_t Call::number(int32_t index) const
{
    if (!is(index, YVVL_NUMBER))
        return 0;
    const uint32_t *read = yvnmrd(context, yvvlgd(context, argument(index)));
    return read ? *read : 0;
}

bool Call::truth(int32_t index) const
{
    return is(index, YVVL_BOOLEAN) && yvblit(context, uintptr_t(yvvlgd(context, argument(index))));
}

bool Call::atom_is(int32_t index, const char *name) const
{
    if (!is(index, YVVL_ATOM) || !record())
        return false;
    return yvameq(context, yvvlgd(context, argument(index)), yvammk(context, record()->atoms, name)) != 0;
}

yvvl Call::fail(int32_t status, uint32_t message, const std::string &argument_text) const
{
    if (!status)
        return nullptr;
    return yvinmi(context, parser, space, stream, line, status, message, argument_text.c_str());
}

yvvl Call::raise(const char *name, uint32_t message) const
{
    return yvinms(context, parser, space, name, stream, line, message);
}

yvvl Call::unbound(const std::string &name) const
{
    void *text = yvsguv(context, stream, line, yvvrmk(context, space, name.c_str()), 1);
    yvvl signal = text && record() ? yvsnmk(context, yvammk(context, record()->atoms, "UNBOUND_ENVIRONMENT_VARIABLE"),
                                            text, yvpsbf(context, stream), line)
                                   : nullptr;
    return signal ? signal : yvvlmf(context);
}

yvvl Call::anchor(yvvl value) const
{
    if (value && space)
        yvnsao(context, space, value);
    return value;
}

yvvl Call::string(const std::string &made) const
{
    void *text = yvsgmk(context, made.c_str());
    return text ? anchor(yvvlms(context, text)) : yvvlmf(context);
}

yvvl Call::number_value(uint32_t value) const
{
    void *made = yvnmmk(context, value);
    return made ? anchor(yvvlmn(context, made)) : yvvlmf(context);
}

yvvl Call::strings(const std::vector<std::string> &texts) const
{
    std::vector<yvvl> values;
    for (const std::string &one : texts) {
        yvvl value = string(one);
        if (yvvltp(value) != YVVL_STRING)
            return value;
        values.push_back(value);
    }
    return list(values);
}

yvvl Call::list(const std::vector<yvvl> &values) const
{
    void *first = yvlsmk(context);
    if (!first)
        return yvvlmf(context);
    yvvl result = anchor(yvvlml(context, first));
    for (yvvl value : values) {
        void *end = yvlsad(context, value, first);
        if (!end)
            return yvvlmf(context);
        anchor(yvvlml(context, end));
    }
    return result;
}

Permissions permissions(const Call &call)
{
    Permissions made;
    yvfaflags(call.context, call.space, &made.no_prompt, &made.ignore, &made.process);
    return made;
}

std::string normalised_path(const Call &call, int32_t index)
{
    if (!call.is(index, YVVL_STRING))
        return "";
    void *string = yvvlgd(call.context, call.argument(index));
    yvsgpt(call.context, string);
    return call.text(index);
}

bool file_lines(const std::string &path, std::vector<std::string> &lines)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char buffer[1025];
    while (std::fgets(buffer, sizeof buffer, file)) {
        size_t length = std::strlen(buffer);
        while (length && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
            buffer[--length] = '\0';
        lines.emplace_back(buffer);
    }
    std::fclose(file);
    return true;
}

void log_line(const Call &call, const std::string &text)
{
    yvinrecord *record = call.record();
    if (!record || !record->log)
        return;
    int32_t digits = int32_t(yvubde(uint32_t(call.line < 0 ? 0 : call.line)) & 0xFFFF);
    yvlgwi(call.context, record, digits + 5);
    yvflpt(record->log, text.c_str());
    yvflpn(record->log);
}

void log_file(const Call &call, const std::string &file, const char *opening, const char *closing, bool blank_after)
{
    if (!call.session() || !call.session()->logging || !call.record() || !call.record()->log)
        return;
    std::string local = file;
    for (char &c : local)
        c = c == '\\' ? '/' : c;
    std::vector<std::string> lines;
    if (!file_lines(local, lines))
        return;
    log_line(call, opening);
    for (const std::string &line : lines) {
        size_t equals = line.find('=');
        bool hidden = equals != std::string::npos && secret_name(line.substr(0, equals));
        size_t value_at = hidden ? line.find_first_not_of(' ', equals + 1) : 0;
        log_line(call, hidden ? line.substr(0, value_at == std::string::npos ? line.size() : value_at) + "..." : line);
    }
    log_line(call, closing);
    if (blank_after)
        log_line(call, "");
}

bool secret_name(const std::string &name)
{
    std::string upper;
    for (char c : name)
        upper += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    for (const char *mark : {"PASSWORD", "PWD", "SECRET", "TOKEN", "KEY"})
        if (upper.find(mark) != std::string::npos)
            return true;
    return false;
}

void add(yvmmctx *context, yvnsspace *table, const char *name, yvfn_entry entry, std::initializer_list<yvvl> types,
         bool secret)
{
    yvfnfunction *function = yvfnmk(context, entry, name);
    if (!function)
        return;
    // The matcher reads the types front first and each is put in front: the last goes in first.
    for (auto type = std::rbegin(types); type != std::rend(types); ++type)
        yvfnaa(context, function, *type);
    if (secret)
        yvfnhd(context, function);
    yvnsbn(context, table, yvvrmk(context, table, name), function);
}

}  // namespace vantrel
