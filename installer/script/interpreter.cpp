// The interpreter record: the state that the scripts of one installation session share (atoms,
// built-ins, the tree of namespaces with the predefined variables, homes, the trace stream),
// made once per session and reached from every evaluation through the session.
#include "pendrax_internal.h"

#include <cstdlib>
#include <new>
#include <vector>

using namespace pendrax;

namespace {

void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
void destroy_value(yvmmctx *context, void *value) { yvvlds(context, value); }

void purge(yvmmctx *context, yvnsspace *&space)
{
    yvnsds(context, space, destroy_name, destroy_value);
    space = nullptr;
}

// Binds a value the namespace then owns, freeing the one bound there before.
void rebind(yvmmctx *context, yvnsspace *space, const char *name, yvvl value)
{
    void *variable = yvvrmk(context, space, name);
    if (!variable || !value) {
        yvvlds(context, value);
        return;
    }
    bool bound = false;
    yvvl old = own_binding(context, space, variable, bound);
    if (bound && old != value && disown(context, space, old))
        yvvlds(context, old);
    yvnsbn(context, space, variable, value);
}

yvvl string_value(yvmmctx *context, const char *text)
{
    void *string = yvsgmk(context, text);
    return string ? yvvlms(context, string) : nullptr;
}

}  // namespace

extern "C" {

int32_t yvininit(yvinsession *session, yvin_builder builder)
{
    yvmmctx *context = session ? session->context : nullptr;
    if (!usable(context))
        return 29;
    auto *record = static_cast<yvinrecord *>(std::calloc(1, sizeof(yvinrecord)));
    if (!record)
        return 29;
    record->session = session;
    record->atoms = yvstmk(context, 251);
    record->functions = builder ? builder(context) : nullptr;
    record->directory = yvnsmk(context, nullptr, 251);
    record->unused = yvnsmk(context, nullptr, 349);
    record->global = yvnsmk(context, nullptr, 683);
    record->product = record->global ? yvnsmk(context, record->global, 683) : nullptr;
    record->session_space = yvnsmk(context, nullptr, 683);
    record->indentation = -2;
    const char *os = yvsdgos();
    record->current_directory = yvsgmk(context, ".");
    record->home = yvsgmk(context, session->home);
    record->shared_home = yvsgmk(context, session->shared_home);
    record->session_directory = yvsgmk(context, session->session_directory);
    record->installer_name = yvsgmk(context, "zqninst");
    record->script_os = yvsgmk(context, "win32");
    record->os_name = os ? yvsgmk(context, os) : nullptr;
    if (!record->atoms || !record->directory || !record->unused || !record->global || !record->product ||
        !record->session_space || !record->current_directory || !record->home || !record->shared_home ||
        !record->session_directory || !record->installer_name || !record->script_os || (os && !record->os_name)) {
        yvinds(context, record);
        return 29;
    }
    yvnsspace *global = record->global;
    rebind(context, global, "installer_version", string_value(context, "3.2.2.0.0"));
    rebind(context, global, "operating_system", string_value(context, os ? os : ""));
    rebind(context, global, "script_os", string_value(context, "win32"));
    rebind(context, global, "product_prefix", string_value(context, "w32"));
    bool win95 = os && yvtxsm(os, "win95", 65535);
    rebind(context, global, "platform_prefix", string_value(context, win95 ? "w95" : "nt"));
    char startup[1024] = "Startup";
    yvsdsg(startup);
    rebind(context, global, "startup_group", string_value(context, startup));
    rebind(context, global, "nls_abbreviation", string_value(context, session->language));
    rebind(context, global, "maximum_string_length", yvvlmn(context, yvnmmk(context, 2048)));
    rebind(context, global, "maximum_number", yvvlmn(context, yvnmmk(context, 4294967295u)));
    rebind(context, global, "quotation_mark", string_value(context, "\""));
    rebind(context, global, "tab_character", string_value(context, "\t"));
    rebind(context, global, "carriage_return", string_value(context, "\n"));
    session->record = record;
    return 0;
}

void yvinds(yvmmctx *context, yvinrecord *record)
{
    if (!usable(context) || !record)
        return;
    if (record->log)
        yvflcl(record->log);
    yvsgds(context, record->log_name);
    for (void *string : {record->os_name, record->script_os, record->installer_name, record->current_directory,
                         record->home, record->session_directory})
        yvsgds(context, string);
    yvvlds(context, record->mode);
    for (void *string : {record->shared_home, record->installer_home, record->product_home,
                         record->alternate_product_home})
        yvsgds(context, string);
    purge(context, record->local_mode);
    purge(context, record->configuration_mode);
    purge(context, record->shared_mode);
    purge(context, record->product);
    purge(context, record->global);
    purge(context, record->unused);
    purge(context, record->session_space);
    yvpsrs(context, record);
    yvnsds(context, record->directory, destroy_name, nullptr);
    yvfntd(context, record->functions);
    yvamds(context, record->atoms);
    trace_forget(record);
    if (record->session && record->session->record == record)
        record->session->record = nullptr;
    std::free(record);
}

int32_t yvinpsh(yvinsession *session)
{
    if (!session || !usable(session->context) || !session->record)
        return 0;
    yvinrecord *record = session->record;
    purge(session->context, record->session_space);
    record->session_space = yvnsmk(session->context, nullptr, 683);
    return 0;
}

void yvinrp(yvmmctx *context, yvinrecord *record)
{
    if (!usable(context) || !record)
        return;
    purge(context, record->product);
    record->product = yvnsmk(context, record->global, 683);
}

void yvpsrs(yvmmctx *context, yvinrecord *record)
{
    if (!usable(context) || !record || !record->directory)
        return;
    // The directory binds names to namespaces, which are not installer values: they are found
    // through its own walk and purged here; the standard namespaces are the record's to keep.
    std::vector<std::pair<void *, yvnsspace *>> found;
    for_each_binding(context, record->directory, [&](void *name, void *value) {
        found.emplace_back(name, static_cast<yvnsspace *>(value));
    });
    for (auto &[name, space] : found) {
        if (space == record->global || space == record->product || space == record->local_mode ||
            space == record->configuration_mode || space == record->shared_mode)
            continue;
        yvnspg(context, space, destroy_name, destroy_value);
        std::free(space);
        yvnsub(context, record->directory, name);
    }
}

yvsytable *yvinga(yvmmctx *, yvinrecord *record) { return record->atoms; }
yvnsspace *yvingf(yvmmctx *, yvinrecord *record) { return record->functions; }
yvnsspace *yvingn(yvmmctx *, yvinrecord *record) { return record->directory; }
yvnsspace *yvingg(yvmmctx *, yvinrecord *record) { return record->global; }
yvnsspace *yvingp(yvmmctx *, yvinrecord *record) { return record->product; }
yvnsspace *yvingr(yvmmctx *, yvinrecord *record) { return record->local_mode; }
yvnsspace *yvingsn(yvmmctx *, yvinrecord *record) { return record->session_space; }
yvvl yvingj(yvmmctx *, yvinrecord *record) { return record->mode; }
void *yvingd(yvmmctx *, yvinrecord *record) { return record->product_home; }
void *yvingl(yvmmctx *, yvinrecord *record) { return record->alternate_product_home; }
void *yvings(yvmmctx *, yvinrecord *record) { return record->installer_home; }
void *yvingx(yvmmctx *, yvinrecord *record) { return record->current_directory; }
void *yvingz(yvmmctx *, yvinrecord *record) { return record->home; }
void *yvingk(yvmmctx *, yvinrecord *record) { return record->shared_home; }
void *yvingo(yvmmctx *, yvinrecord *record) { return record->session_directory; }
void *yvingq(yvmmctx *, yvinrecord *record) { return record->installer_name; }
void *yvinge(yvmmctx *, yvinrecord *record) { return record->script_os; }
void *yvingop(yvmmctx *, yvinrecord *record) { return record->os_name; }
uint32_t yvingc(yvmmctx *, yvinrecord *record) { return record->free_space; }
int32_t yvingm(yvmmctx *, yvinrecord *record) { return record->mark_depth; }

void yvinsm(yvmmctx *context, yvinrecord *record, int32_t depth)
{
    if (usable(context) && record)
        record->mark_depth = depth;
}

void yvinsbv(yvmmctx *context, yvinrecord *, yvnsspace *space, const char *name, int32_t flag)
{
    if (usable(context))
        rebind(context, space, name, yvvlmb(context, uint32_t(flag != 0)));
}

void yvinsav(yvmmctx *context, yvinrecord *record, yvnsspace *space, const char *name, const char *atom)
{
    if (usable(context) && record)
        rebind(context, space, name, yvvlma(context, yvammk(context, record->atoms, atom)));
}

void yvinssv(yvmmctx *context, yvinrecord *, yvnsspace *space, const char *name, const char *text)
{
    if (usable(context))
        rebind(context, space, name, string_value(context, text));
}

yvvl yvinpp(yvmmctx *context, yvnsspace *space, const char *text)
{
    if (!usable(context) || !text)
        return nullptr;
    uint16_t count = 0;
    char **pieces = nullptr;
    // The back end's flag leaves empty pieces out; the pieces keep their blanks.
    if (yvtxsa(text, ',', &count, &pieces, 1) != 1)
        return nullptr;
    void *list = yvifsals(context, space, pieces, count);
    yvtxfsa(pieces, count);
    return list ? yvvlml(context, list) : nullptr;
}

void yvinsc(yvmmctx *context, yvinrecord *record, void *path)
{
    if (!usable(context) || !record || !path)
        return;
    const char *text = yvsgrd(context, path);
    if (!text || !*text)
        return;
    char root[4] = {text[0], ':', '\\', '\0'};
    uint32_t bytes = 0;
    if (yvsdfs(root, &bytes) == 0)
        record->free_space = bytes;
}

}  // extern "C"
