// The runner's own parser over a command line the control made: every keyword with its
// values, as the runner would see them.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ca_cmdline.h"
#include "runctl.h"

inline const char *const kRunnerKeywords[] = {
    "report", "userid", "paramform", "cmdfile", "term", "arraysize", "destype", "desname", "desformat",
    "copies", "currency", "thousands", "decimal", "readonly", "logfile", "buffers", "language", "batch",
    "pagesize", "profile", "rundebug", "onsuccess", "onfailure", "keyin", "keyout", "errfile", "longchunk",
    "orientation", "background", "mode", "printjob", "hfkname", "tracefile", "tracemode", "traceopts",
    "autocommit", "nonblocksql", "server", "jobname", "schedule", "tolerance", "roles", "module"};

// Keyword (lower case) -> its values; false when the parser refuses the line, with the
// parser's error code in `refusal` when one is asked for (0 when the line is taken).
inline bool runner_split(const std::string &line, std::map<std::string, std::vector<std::string>> *out,
                         uint32_t *refusal = nullptr)
{
    static ca_context *ca = caxcreate(nullptr);
    ca_list *list = calpcreate(ca, 0, nullptr);
    std::vector<ca_option *> options;
    for (const char *name : kRunnerKeywords) {
        auto *o = static_cast<ca_option *>(ca->allocate(ca, sizeof(ca_option)));
        std::memset(o, 0, sizeof *o);
        o->name = static_cast<char *>(ca->allocate(ca, std::strlen(name) + 1));
        std::strcpy(o->name, name);
        o->flags = CACL_NOCASE | (std::strcmp(name, "cmdfile") == 0 ? CACL_COMMAND_FILE : 0) |
                   (std::strcmp(name, "traceopts") == 0 ? CACL_MANY : 0);
        o->maximum = std::strcmp(name, "traceopts") == 0 ? 16 : 0;
        calpinsert(ca, list, -2, reinterpret_cast<uintptr_t>(o));
        options.push_back(o);
    }
    ca_parse_error *error = caclps(ca, line.c_str(), list, 0);
    bool ok = error == nullptr;
    if (refusal)
        *refusal = error ? error->code : 0;
    if (error)
        cacledestroy(ca, error);
    out->clear();
    for (ca_option *o : options) {
        if (o->values) {
            for (int32_t i = 0; ok && i < calpnitems(ca, o->values); ++i)
                (*out)[o->name].push_back(reinterpret_cast<const char *>(calpitem(ca, o->values, i)));
            for (int32_t i = 0; i < calpnitems(ca, o->values); ++i)
                ca->free(ca, reinterpret_cast<void *>(calpitem(ca, o->values, i)));
            calpdestroy(ca, o->values);
        }
        ca->free(ca, o->name);
        ca->free(ca, o);
    }
    calpdestroy(ca, list);
    caxerclear(ca);
    return ok;
}
