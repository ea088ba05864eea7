// The string, path and time built-ins: measuring, searching, rewriting, splitting and joining
// strings, numbers to text and back, paths normalised and split, the date and time of day.
#include "controller_builtins.h"

#include "sequencer_internal.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace vantrel {

namespace {

constexpr size_t kLongest = 2048;

std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Occurrences of part in text, case ignored, left to right without overlap.
std::vector<size_t> occurrences(const std::string &text, const std::string &part)
{
    std::vector<size_t> found;
    if (part.empty())
        return found;
    std::string t = lower(text), p = lower(part);
    for (size_t at = t.find(p); at != std::string::npos; at = t.find(p, at + p.size()))
        found.push_back(at);
    return found;
}

bool readable(const Call &call, int32_t index)
{
    return call.is(index, YVVL_STRING) && yvsgrd(call.context, yvvlgd(call.context, call.argument(index)));
}

std::string expanded(const Call &call, const std::string &text, int32_t &status)
{
    char out[kLongest + 1] = "";
    yvnsspace *space = call.space;
    status = yvistt(call.context, &space, text.c_str(), out, kLongest, 0, nullptr, nullptr, nullptr);
    return out;
}

VANTREL_ENTRY(nls)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!readable(call, 0) || !readable(call, 1))
        return yvvlmf(context);
    if (call.text(0).empty())
        return call.argument(1);
    std::string key = call.text(0);
    char found[kLongest + 1] = "";
    std::string text = call.text(1);
    if (yvrcnlu(call.parser, key.c_str(), found, sizeof found) == 0) {
        int32_t status = 0;
        text = expanded(call, found, status);
        if (status != 0)
            return call.raise("LEXICAL_ERROR", 2110);
    }
    // The key stays with the text as its source, whichever text was taken.
    void *made = yvsgmy(context, text.c_str(), key.c_str());
    return made ? call.anchor(yvvlms(context, made)) : yvvlmf(context);
}

VANTREL_ENTRY(length)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (call.is(0, YVVL_STRING))
        return call.number_value(uint32_t(call.text(0).size()));
    if (call.is(0, YVVL_LIST))
        return call.number_value(yvlsln(context, yvvlgd(context, call.argument(0))));
    return call.raise("TYPE_MISMATCH", 2111);
}

VANTREL_ENTRY(contains)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (call.argument(0) == call.argument(1) || call.text(1).empty())
        return call.boolean(true);
    return call.boolean(lower(call.text(0)).find(lower(call.text(1))) != std::string::npos);
}

VANTREL_ENTRY(count_builtin)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.number_value(uint32_t(occurrences(call.text(0), call.text(1)).size()));
}

VANTREL_ENTRY(replace)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string text = call.text(0), old = call.text(1), made = call.text(2);
    std::vector<size_t> found = occurrences(text, old);
    if (found.empty())
        return call.string(text);
    size_t length = text.size() + found.size() * made.size() - found.size() * old.size();
    if (length > kLongest)
        return call.fail(4, 2203, text);
    std::string result;
    size_t from = 0;
    for (size_t at : found) {
        result += text.substr(from, at - from) + made;
        from = at + old.size();
    }
    return call.string(result + text.substr(from));
}

VANTREL_ENTRY(instantiate)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!readable(call, 0))
        return yvvlmf(context);
    int32_t status = 0;
    std::string made = expanded(call, call.text(0), status);
    if (status != 0)
        return call.raise("LEXICAL_ERROR", 2112);
    void *source = yvvlgd(context, call.argument(0));
    void *result = yvsgmy(context, made.c_str(), yvsgdy(context, source));
    return result ? call.anchor(yvvlms(context, result)) : yvvlmf(context);
}

VANTREL_ENTRY(implode)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string result, separator = count > 1 ? call.text(1) : "";
    for (void *cell = yvvlgd(context, call.argument(0)); cell && !yvlsmt(context, cell);) {
        yvvl element = yvlsca(context, cell);
        char buffer[64];
        switch (yvvltp(element)) {
        case YVVL_STRING: result += yvsgrd(context, yvvlgd(context, element)) ? yvsgrd(context, yvvlgd(context, element)) : ""; break;
        case YVVL_NUMBER:
        case YVVL_VOLUMEMAP: {
            uint32_t number = 0;
            std::memcpy(&number, yvvlgd(context, element), sizeof number);
            std::snprintf(buffer, sizeof buffer, "%u", number);
            result += buffer;
            break;
        }
        default: return call.raise("TYPE_MISMATCH", 2113);
        }
        if (result.size() > kLongest)
            return call.fail(4, 2204);
        cell = yvlscd(context, cell);
        if (count > 1 && cell && !yvlsmt(context, cell))
            result += separator;
    }
    if (result.size() > kLongest)
        return call.fail(4, 2204);
    return call.string(result);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

VANTREL_ENTRY(explode)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!readable(call, 0))
        return yvvlmf(context);
    int32_t delimiters = -1, keep = -1, mode = -1;
    if (count >= 4) {
        if (!call.is(1, YVVL_STRING))
            return call.raise("TYPE_MISMATCH", 2115);
        if (!call.is(2, YVVL_BOOLEAN))
            return call.raise("TYPE_MISMATCH", 2116);
        if (!call.is(3, YVVL_ATOM))
            return call.raise("TYPE_MISMATCH", 2117);
        delimiters = 1, keep = 2, mode = 3;
    } else if (count == 3) {
        if (call.is(1, YVVL_STRING)) {
            delimiters = 1;
            if (call.is(2, YVVL_BOOLEAN))
                keep = 2;
            else if (call.is(2, YVVL_ATOM))
                mode = 2;
            else
                return call.raise("TYPE_MISMATCH", 2116);
        } else if (call.is(1, YVVL_BOOLEAN)) {
            keep = 1;
            if (!call.is(2, YVVL_ATOM))
                return call.raise("TYPE_MISMATCH", 2116);
            mode = 2;
        } else {
            return call.raise("TYPE_MISMATCH", 2115);
        }
    } else if (count == 2) {
        if (call.is(1, YVVL_STRING))
            delimiters = 1;
        else if (call.is(1, YVVL_BOOLEAN))
            keep = 1;
        else if (call.is(1, YVVL_ATOM))
            mode = 1;
        else
            return call.raise("TYPE_MISMATCH", 2115);
    }
    std::string set = " \t\n\r";
    if (delimiters >= 0) {
        std::string given = call.text(delimiters), kept;
        for (char c : given)
            if (!blank(c))
                kept += c;
        set = kept;
        if (kept.size() != given.size()) {
            set += " \t\n\r";
        }
        if (set.size() > kLongest - 1)
            return call.fail(4, 2118);
    }
    bool keeping = keep >= 0 && call.truth(keep);
    bool strings_only = mode >= 0 && call.atom_is(mode, "stringsonly");
    std::string lowered_set = lower(set);
    auto member = [&](char c) { return lowered_set.find(char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) != std::string::npos; };
    std::vector<yvvl> values;
    auto token = [&](const std::string &t) {
        if (t.empty())
            return;
        bool digits = !strings_only && t.find_first_not_of("0123456789") == std::string::npos;
        void *number = digits ? yvnmps(context, t.c_str()) : nullptr;
        values.push_back(number ? call.anchor(yvvlmn(context, number)) : call.string(t));
    };
    std::string text = call.text(0), current;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!member(c)) {
            current += c;
            continue;
        }
        token(current);
        current.clear();
        if (keeping)
            values.push_back(call.string(blank(c) ? " " : std::string(1, c)));
        if (blank(c))
            while (i + 1 < text.size() && blank(text[i + 1]))
                ++i;
    }
    token(current);
    return call.list(values);
}

VANTREL_ENTRY(pathify)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvsgpt(context, yvvlgd(context, call.argument(0)));
    return nullptr;
}

VANTREL_ENTRY(directorify)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvsgdr(context, yvvlgd(context, call.argument(0)));
    return nullptr;
}

VANTREL_ENTRY(numerify)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!readable(call, 0))
        return yvvlmf(context);
    void *number = yvnmps(context, call.text(0).c_str());
    if (!number)
        return call.fail(3, 2205, call.text(0));
    return call.anchor(yvvlmn(context, number));
}

VANTREL_ENTRY(stringify)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    uint32_t value = call.number(0);
    yvsqrecord *sequencer = vantrel_sequencer_of(call.session());
    const char *kilo = sequencer ? sequencer->kilobyte_letter : "K";
    const char *mega = sequencer ? sequencer->megabyte_letter : "M";
    std::string made;
    if (call.truth(1) && value > 16777216u)
        made = std::to_string(value / 1048576u) + mega;
    else if (call.truth(1) && value > 16384u)
        made = std::to_string(value / 1024u) + kilo;
    else
        made = std::to_string(value);
    return call.string(made);
}

// Splits a normalised path: 0 and the four parts, or the split's code.
int32_t split_path(const Call &call, void *path, char *drive, char *directory, char *name, char *extension)
{
    return yvsiup(call.context, call.space, path, "", "", drive, directory, name, extension, nullptr);
}

VANTREL_ENTRY(directory_name)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *copy = yvsgcp(context, yvvlgd(context, call.argument(0)));
    if (!copy)
        return yvvlmf(context);
    yvsgpt(context, copy);
    yvsgdr(context, copy);
    char drive[1100] = "", directory[1100] = "", name[1100] = "", extension[1100] = "";
    int32_t status = split_path(call, copy, drive, directory, name, extension);
    std::string normal = yvsgrd(context, copy) ? yvsgrd(context, copy) : "";
    yvsgds(context, copy);
    if (status != 0)
        return call.fail(status, 2206, normal);
    if (drive[0])
        return call.string(std::string(drive) + directory);
    return call.string(directory[0] ? directory : ".");
}

VANTREL_ENTRY(file_name)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *path = yvvlgd(context, call.argument(0));
    yvsgpt(context, path);
    yvsgdr(context, path);
    char drive[1100] = "", directory[1100] = "", name[1100] = "", extension[1100] = "";
    int32_t status = split_path(call, path, drive, directory, name, extension);
    if (status != 0)
        return call.fail(status, 2207, call.text(0));
    char made[2300];
    yvsdcm(made, "", "", name, extension);
    return call.string(made);
}

// The fields of the local time's sortable form "%Y.%m.%d.%H.%M.%S".
yvvl clock_part(const Call &call, bool date, uint32_t message)
{
    void *now = yvdamk(call.context);
    char sortable[1024] = "";
    if (!now)
        return call.fail(5, message);
    yvdaup(call.context, now, sortable, 1);
    yvdads(call.context, now);
    if (!sortable[0])
        return call.fail(29, message);
    std::vector<std::string> fields;
    std::string field;
    for (const char *c = sortable; *c; ++c) {
        if (*c == '.') {
            fields.push_back(field);
            field.clear();
        } else {
            field += *c;
        }
    }
    fields.push_back(field);
    if (fields.size() < 6)
        return call.fail(29, message);
    if (date)
        return call.string(fields[0] + "/" + fields[1] + "/" + fields[2]);
    return call.string(fields[3] + ":" + fields[4] + ":" + fields[5]);
}

VANTREL_ENTRY(system_date)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return clock_part(call, true, 2208);
}

VANTREL_ENTRY(system_time)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return clock_part(call, false, 2209);
}

}  // namespace

void string_entries(Entries &entries)
{
    entries["nls"] = nls;
    entries["length"] = length;
    entries["contains"] = contains;
    entries["replace"] = replace;
    entries["count"] = count_builtin;
    entries["instantiate"] = instantiate;
    entries["implode"] = implode;
    entries["explode"] = explode;
    entries["pathify"] = pathify;
    entries["directorify"] = directorify;
    entries["numerify"] = numerify;
    entries["stringify"] = stringify;
    entries["directory_name"] = directory_name;
    entries["file_name"] = file_name;
    entries["system_date"] = system_date;
    entries["system_time"] = system_time;
}

}  // namespace vantrel
