// Components: one file of a file group (where it comes from, where it goes, its size, how it is
// copied and how it shows in the program manager) with its copy, equality and its thirteen
// cells of a map-file row.
//
// Entry points: yvcmmd, yvcmmk (full constructor), yvcmcp, yvcmds, the yvcmg* getters, the
// yvcms* setters, yvcmas, yvcmvi, yvcmvs, yvcmsm, yvcmwl, yvcmwr, yvcmcl, yvcmcw.
#include "model_internal.h"

#include <cstring>

using namespace pendrax_model;

namespace {

struct Component {
    void *subgroup;
    void *source;
    void *destination;
    void *size;
    void *second_size;
    uint32_t instantiate;
    uint32_t append;
    uint32_t compress;
    void *numbers;
    void *system;
    uint32_t never;
    uint32_t visited;
};

const char *const kTitles[7] = {"Subgroup", "Source", "Destination", "Size", "Instantiate?", "Append?", "Compress?"};

Component *record(yvmmctx *context, void *component)
{
    return usable(context) && !none(component) ? static_cast<Component *>(held(component)) : nullptr;
}

void tidy(yvmmctx *context, void *path)
{
    if (!none(path))
        yvsgpt(context, path);
}

void destroy_number(yvmmctx *context, void *number)
{
    yvnmds(context, number);
}

void *copy_number(yvmmctx *context, void *number)
{
    return yvnmcp(context, number);
}

const char *flag_text(uint32_t flag)
{
    return flag ? "true" : "false";
}

}  // namespace

extern "C" {

void *yvcmmk(yvmmctx *context, void *subgroup, void *source, void *destination, void *size, uint32_t instantiate,
             uint32_t append, uint32_t compress, uint32_t never, void *system)
{
    if (!usable(context))
        return nullptr;
    auto *fields = static_cast<Component *>(yvsdgm(sizeof(Component)));
    if (!fields)
        return nullptr;
    tidy(context, source);
    tidy(context, destination);
    *fields = Component{subgroup, source, destination, size, nullptr, instantiate != 0, append != 0, compress != 0,
                        yvbimk(context, nullptr), system, never != 0, 0};
    return hold(context, fields, "component");
}

void *yvcmmd(yvmmctx *context, void *subgroup, void *source, void *destination, void *size)
{
    return yvcmmk(context, subgroup, source, destination, size, 0, 0, 0, 0, yvscmz(context));
}

void *yvcmcp(yvmmctx *context, void *component)
{
    Component *c = record(context, component);
    if (!c)
        return nullptr;
    void *copy = yvcmmk(context, yvsgcp(context, c->subgroup), yvsgcp(context, c->source),
                        yvsgcp(context, c->destination), yvnmcp(context, c->size), c->instantiate, c->append,
                        c->compress, 0, yvsccp(context, c->system));
    if (Component *made = record(context, copy)) {
        yvbids(context, made->numbers, nullptr);
        made->numbers = yvbicp(context, c->numbers, copy_number);
    }
    return copy;
}

void yvcmds(yvmmctx *context, void *component)
{
    Component *c = record(context, component);
    if (!c)
        return;
    yvsgds(context, c->subgroup);
    yvsgds(context, c->source);
    yvsgds(context, c->destination);
    yvnmds(context, c->size);
    yvnmds(context, c->second_size);
    yvscds(context, c->system);
    yvbids(context, c->numbers, destroy_number);
    yvsdfm(c);
    yvmhfr(context, component);
}

void *yvcmgg(yvmmctx *context, void *component) { Component *c = record(context, component); return c ? c->subgroup : nullptr; }
void *yvcmgs(yvmmctx *context, void *component) { Component *c = record(context, component); return c ? c->source : nullptr; }
void *yvcmgd(yvmmctx *context, void *component) { Component *c = record(context, component); return c ? c->destination : nullptr; }
void *yvcmgz(yvmmctx *context, void *component, int32_t which)
{
    Component *c = record(context, component);
    return c ? (which == 0 ? c->size : c->second_size) : nullptr;
}
uint32_t yvcmgi(yvmmctx *context, void *component) { Component *c = record(context, component); return c ? c->instantiate : 0; }
uint32_t yvcmga(yvmmctx *context, void *component) { Component *c = record(context, component); return c ? c->append : 0; }
uint32_t yvcmgp(yvmmctx *context, void *component) { Component *c = record(context, component); return c ? c->compress : 0; }
uint32_t yvcmgv(yvmmctx *context, void *component) { Component *c = record(context, component); return c ? c->never : 0; }
void *yvcmgc(yvmmctx *context, void *component) { Component *c = record(context, component); return c ? c->system : nullptr; }
void *yvcmgl(yvmmctx *context, void *component) { Component *c = record(context, component); return c ? c->numbers : nullptr; }

void yvcmss(yvmmctx *context, void *component, void *source)
{
    if (Component *c = record(context, component)) {
        yvsgds(context, c->source);
        c->source = source;
    }
}

void yvcmsd(yvmmctx *context, void *component, void *destination)
{
    if (Component *c = record(context, component)) {
        yvsgds(context, c->destination);
        c->destination = destination;
    }
}

void yvcmsz(yvmmctx *context, void *component, void *size, int32_t which)
{
    if (Component *c = record(context, component)) {
        void *&field = which == 0 ? c->size : c->second_size;
        yvnmds(context, field);
        field = size;
    }
}

void yvcmsi(yvmmctx *context, void *component, uint32_t flag) { if (Component *c = record(context, component)) c->instantiate = flag != 0; }
void yvcmsa(yvmmctx *context, void *component, uint32_t flag) { if (Component *c = record(context, component)) c->append = flag != 0; }
void yvcmsp(yvmmctx *context, void *component, uint32_t flag)
{
    // A compression set from outside is a flag again, no longer the map's "never".
    if (Component *c = record(context, component)) {
        c->compress = flag != 0;
        c->never = 0;
    }
}
void yvcmas(yvmmctx *context, void *component, void *number) { if (Component *c = record(context, component)) yvbiar(context, c->numbers, number); }
void yvcmvi(yvmmctx *context, void *component) { if (Component *c = record(context, component)) c->visited = 1; }
uint32_t yvcmvs(yvmmctx *context, void *component) { Component *c = record(context, component); return c ? c->visited : 0; }

int32_t yvcmsm(yvmmctx *context, void *first, void *second)
{
    if (first == second && !none(first))
        return 1;
    Component *a = record(context, first), *b = record(context, second);
    if (!a || !b)
        return 0;
    return yvsgsm(context, a->subgroup, b->subgroup) && yvsgsm(context, a->source, b->source) &&
           yvsgsm(context, a->destination, b->destination) && yvnmeq(context, a->size, b->size) &&
           a->instantiate == b->instantiate && a->append == b->append && a->compress == b->compress &&
           yvscsm(context, a->system, b->system);
}

void yvcmwl(yvmmctx *context, void *component, uint16_t *widths, uint32_t flags)
{
    std::memset(widths, 0, YVCM_COLUMNS * sizeof *widths);
    Component *c = record(context, component);
    if (!c)
        return;
    uint32_t quotes = (flags & 1) ? 2 : 0;
    widths[0] = uint16_t(none(c->subgroup) ? quotes : yvsgwd(context, c->subgroup, flags));
    widths[1] = uint16_t(none(c->source) ? quotes : yvsgwd(context, c->source, flags));
    widths[2] = uint16_t(none(c->destination) ? quotes : yvsgwd(context, c->destination, flags));
    widths[3] = uint16_t(yvnmwd(context, c->size, flags));
    widths[4] = uint16_t(std::strlen(flag_text(c->instantiate)));
    widths[5] = uint16_t(std::strlen(flag_text(c->append)));
    widths[6] = uint16_t(c->never ? 5 : std::strlen(flag_text(c->compress)));
    yvscwl(context, c->system, widths + 7, flags);
}

int32_t yvcmwr(yvmmctx *context, yvflstream *stream, void *component, const uint16_t *widths, uint32_t flags)
{
    if (!usable(context))
        return 5;
    Component *c = record(context, component);
    if (!c)
        return 0;
    for (int column = 0; column < 7; ++column) {
        int32_t status = 0;
        void *texts[] = {c->subgroup, c->source, c->destination};
        if (column < 3)
            status = none(texts[column]) ? yvflwt(stream, (flags & 1) ? "\"\"" : "", widths[column])
                                         : yvsgwr(context, stream, texts[column], widths[column], flags);
        else if (column == 3)
            status = yvnmwr(context, stream, c->size, widths[3], flags);
        else if (column == 4)
            status = yvflwt(stream, flag_text(c->instantiate), widths[4]);
        else if (column == 5)
            status = yvflwt(stream, flag_text(c->append), widths[5]);
        else  // a row read with "never" keeps it, so a save does not turn it into false
            status = yvflwt(stream, c->never ? "never" : flag_text(c->compress), widths[6]);
        if (!status)
            status = yvflpw(stream);
        if (status)
            return status;
    }
    return yvscwr(context, stream, c->system, widths + 7, flags);
}

void yvcmcl(yvmmctx *context, uint16_t *widths)
{
    for (int i = 0; i < 7; ++i)
        widths[i] = uint16_t(std::strlen(kTitles[i]));
    yvschl(context, widths + 7);
}

int32_t yvcmcw(yvmmctx *context, yvflstream *stream, const uint16_t *widths)
{
    if (!usable(context))
        return 5;
    for (int i = 0; i < 7; ++i) {
        int32_t status = yvflwt(stream, kTitles[i], widths[i]);
        if (!status)
            status = yvflpw(stream);
        if (status)
            return status;
    }
    return yvschw(context, stream, widths + 7);
}

}  // extern "C"
