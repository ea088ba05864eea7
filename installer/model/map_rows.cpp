// The map-file readers: one component row (yvpscm, its program item part yvpsscr) and a whole map file of groups (yvpsgp),
// read with the script language's tokens. Each group read is bound under its name in the
// lexer's namespace, which then owns it; the list handed out only refers to the groups.
#include "model_internal.h"

#include <cstring>

using namespace pendrax_model;

namespace {

struct ComponentRow {
    yvmmctx *context;
    yvlxlexer *lexer;
    void *strings[6] = {};  // subgroup, source, destination, group, item, command
    void *numbers[4] = {};  // size, start disk, total disks, icon
    ~ComponentRow()
    {
        for (void *string : strings)
            yvsgds(context, string);
        for (void *number : numbers)
            yvnmds(context, number);
    }
    void *next() { return yvlxgt(context, lexer); }
    bool string(int slot)
    {
        void *token = next();
        return yvtisg(context, token) && (strings[slot] = yvsgcp(context, yvtkgd(context, token))) != nullptr;
    }
    bool number(int slot)
    {
        void *token = next();
        return yvtkkd(token) == YVTK_NUMBER && (numbers[slot] = yvnmcp(context, yvtkgd(context, token))) != nullptr;
    }
    // 1 or 0 for a flag, 2 for the name `never` where it may stand, -1 for anything else.
    int flag(void *never)
    {
        void *token = next();
        if (yvtkkd(token) == YVTK_BOOLEAN)
            return yvtkgd(context, token) == yvvlmb(context, 1) ? 1 : 0;
        if (never && yvtkkd(token) == YVTK_VARIABLE && yvtkgd(context, token) == never)
            return 2;
        return -1;
    }
};

uint32_t platform_code()
{
    const char *system = yvsdgos();
    if (!system)
        return 6;
    if (!std::strcmp(system, "nt"))
        return 912;
    if (!std::strcmp(system, "win95"))
        return 615;
    return !std::strcmp(system, "windows") ? 176 : 6;
}

}  // namespace

extern "C" {

void *yvpsscr(yvmmctx *context, yvlxlexer *lexer, void *)
{
    if (!usable(context) || !lexer)
        return nullptr;
    ComponentRow row{context, lexer};
    if (!row.number(1) || !row.number(2) || !row.number(3) || !row.string(3) || !row.string(4) || !row.string(5))
        return nullptr;
    void *system = yvscmk(context, row.numbers[1], row.numbers[2], row.numbers[3], row.strings[3], row.strings[4],
                          row.strings[5]);
    if (!system)
        return nullptr;
    row.numbers[1] = row.numbers[2] = row.numbers[3] = nullptr;
    row.strings[3] = row.strings[4] = row.strings[5] = nullptr;
    return system;
}

void *yvpscm(yvmmctx *context, yvlxlexer *lexer, int32_t *error, uint32_t)
{
    *error = 0;
    if (!usable(context) || !lexer)
        return nullptr;
    void *never = yvvrmk(context, yvlxgs(context, lexer), "never");
    void *first = yvlxgt(context, lexer);
    if (!yvtisg(context, first)) {
        // Not a component: the group has ended where the next one (or the file) begins.
        yvlxut(context, lexer);
        return nullptr;
    }
    ComponentRow row{context, lexer};
    *error = 1;
    row.strings[0] = yvsgcp(context, yvtkgd(context, first));
    if (!row.strings[0] || !row.string(1) || !row.string(2) || !row.number(0))
        return nullptr;
    int instantiate = row.flag(nullptr), append = instantiate < 0 ? -1 : row.flag(nullptr);
    int compress = append < 0 ? -1 : row.flag(never);
    if (compress < 0)
        return nullptr;
    void *system = yvpsscr(context, lexer, nullptr);
    if (!system)
        return nullptr;
    void *component = yvcmmk(context, row.strings[0], row.strings[1], row.strings[2], row.numbers[0],
                             uint32_t(instantiate), uint32_t(append), compress == 1 ? 1 : 0, compress == 2 ? 1 : 0,
                             system);
    if (!component) {
        yvscds(context, system);
        return nullptr;
    }
    row.strings[0] = row.strings[1] = row.strings[2] = nullptr;
    row.numbers[0] = nullptr;
    *error = 0;
    return component;
}

int32_t yvpsgp(yvmmctx *context, yvlxlexer *lexer, void *first_base, void *second_base, void *product, void **groups,
               uint32_t platform)
{
    if (groups)
        *groups = nullptr;
    if (!usable(context) || !lexer)
        return 0;
    if (platform == 0)
        platform = platform_code();
    yvnsspace *space = yvlxgs(context, lexer);
    void *list = yvbimk(context, nullptr);
    if (!list)
        return 0;
    for (;;) {
        void *token = yvlxgt(context, lexer);
        if (yvtkkd(token) == YVTK_NONE || yvtieo(context, token))
            break;
        void *name = yvtkkd(token) == YVTK_VARIABLE ? yvtkgd(context, token) : nullptr;
        void *group = name ? yvgpmk(context, name, yvsgcp(context, first_base), yvsgcp(context, second_base), product)
                           : nullptr;
        int32_t error = !group;
        while (group) {
            void *component = yvpscm(context, lexer, &error, platform);
            if (!component)
                break;
            yvgpac(context, space, group, component);
        }
        if (error) {
            // The groups bound so far belong to the namespace; only this one is the reader's.
            yvgpds(context, group);
            yvbids(context, list, nullptr);
            return 0;
        }
        yvnsbn(context, space, name, yvvlmg(context, group));
        yvbiar(context, list, group);
    }
    if (groups)
        *groups = list;
    else
        yvbids(context, list, nullptr);
    return 1;
}

}  // extern "C"
