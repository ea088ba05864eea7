// The registration record: one installed product as the registration file keeps it, with its
// accessors, sameness, label order and its row in the registration file.
//
// Entry points: yvrdmk, yvrdcp, yvrdds, the yvrdg* getters, yvrdsm, yvrdle, yvrdgr, yvrdwl,
// yvrdwr. The row's twelve width slots: number, name, parent, file name, version, interface
// label, size, date, references, comment, visible flag, open flag.
#include "model_internal.h"

#include <cstring>

using namespace pendrax_model;

namespace {

Registration *record(yvmmctx *context, void *registration)
{
    return usable(context) && !none(registration) ? static_cast<Registration *>(held(registration)) : nullptr;
}

// 0 and 1 install in the home itself, 2 for a client, 4 on the client manager host.
void *installation_mode(yvmmctx *context, void *mode_number)
{
    if (none(mode_number))
        return nullptr;
    switch (number_of(context, mode_number)) {
    case 0:
    case 1: return yvnmmk(context, 0);
    case 2: return yvnmmk(context, 2);
    case 4: return yvnmmk(context, 1);
    default: return nullptr;
    }
}

// A reference is a REGISTRY value once linked, its name variable while the file is read.
void *reference_name(yvmmctx *context, yvvl element)
{
    if (yvvlir(context, element)) {
        Registration *r = record(context, yvvlgd(context, element));
        return r ? r->name : nullptr;
    }
    return element;
}

void reference_width(yvmmctx *context, yvvl element, uint16_t *slots, uint32_t)
{
    slots[0] = uint16_t(yvvrwl(context, reference_name(context, element)));
}

int32_t reference_writer(yvmmctx *context, yvflstream *stream, yvvl element, uint16_t *slots, uint32_t)
{
    return yvvrwr(context, stream, reference_name(context, element), slots[0], 0);
}

// Labels sort character by character with ASCII case ignored; a missing label sorts nowhere.
bool label_after(yvmmctx *context, Registration *a, Registration *b)
{
    return !none(a->interface_label) && !none(b->interface_label) &&
           yvsggr(context, a->interface_label, b->interface_label);
}

void *copy_date(yvmmctx *context, void *date)
{
    if (none(date))
        return nullptr;
    void *copy = yvmhml(context, 4, "date");
    if (copy)
        std::memcpy(copy, date, 4);
    return copy;
}

}  // namespace

namespace pendrax_model {

void *date_from_text(yvmmctx *context, const char *text)
{
    int32_t seconds = 0;
    // The parser answers the time itself, -1 for a text that is not a date.
    if (!usable(context) || !text || yvsddp(&seconds, text) == -1)
        return nullptr;
    void *date = yvmhml(context, 4, "date");
    if (date)
        std::memcpy(date, &seconds, 4);
    return date;
}

}  // namespace pendrax_model

extern "C" {

void *yvrdmk(yvmmctx *context, void *name, void *number, void *parent, void *file_name, void *version,
             void *interface_label, void *size, void *date, void *references, yvvl visible, yvvl open,
             void *comment, uint32_t extra, void *mode_number)
{
    if (!usable(context))
        return nullptr;
    auto *fields = static_cast<Registration *>(yvsdgm(sizeof(Registration)));
    if (!fields)
        return nullptr;
    *fields = Registration{name,       number,     parent, file_name, version, interface_label, size, date,
                           references, nullptr,    comment, extra,    installation_mode(context, mode_number)};
    void *cell = hold(context, fields, "registry");
    if (!cell)
        return nullptr;
    fields->dependency = make_selection(text_of(context, name), text_of(context, interface_label), nullptr,
                                        text_of(context, version), number_of(context, size), cell,
                                        visible == yvvlmb(context, 1), 0, open == yvvlmb(context, 1));
    if (!fields->dependency) {
        yvnmds(context, fields->mode);
        yvsdfm(fields);
        yvmhfr(context, cell);
        return nullptr;
    }
    return cell;
}

void *yvrdcp(yvmmctx *context, yvnsspace *name_space, void *registration)
{
    Registration *from = record(context, registration);
    if (!from)
        return nullptr;
    auto *fields = static_cast<Registration *>(yvsdgm(sizeof(Registration)));
    if (!fields)
        return nullptr;
    auto text = [&](void *string) { return none(string) ? nullptr : yvsgcp(context, string); };
    auto number = [&](void *value) { return none(value) ? nullptr : yvnmcp(context, value); };
    auto variable = [&](void *name) { return none(name) ? nullptr : yvvrcp(context, name_space, name); };
    void *references = none(from->references)
                           ? nullptr
                           : yvlscp(context, name_space, from->references, yvvlcp, nullptr, nullptr, nullptr,
                                    nullptr, nullptr);
    *fields = Registration{variable(from->name),   number(from->number),          variable(from->parent),
                           text(from->file_name),  text(from->version),           text(from->interface_label),
                           number(from->size),     copy_date(context, from->date), references,
                           nullptr,                text(from->comment),           0,
                           number(from->mode)};
    return hold(context, fields, "registry");
}

void yvrdds(yvmmctx *context, void *registration)
{
    Registration *r = record(context, registration);
    if (!r)
        return;
    yvnmds(context, r->number);
    yvnmds(context, r->size);
    yvnmds(context, r->mode);
    yvsgds(context, r->file_name);
    yvsgds(context, r->version);
    yvsgds(context, r->interface_label);
    yvsgds(context, r->comment);
    yvdads(context, r->date);
    // The references are registrations bound in their own right: only the list is this one's.
    yvlsds(context, r->references, 1, nullptr);
    destroy_selection(r->dependency);
    yvsdfm(r);
    yvmhfr(context, registration);
}

void *yvrdgn(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->name : nullptr; }
void *yvrdgid(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->number : nullptr; }
void *yvrdgp(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->parent : nullptr; }
void *yvrdgf(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->file_name : nullptr; }
void *yvrdgv(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->version : nullptr; }
void *yvrdgi(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->interface_label : nullptr; }
void *yvrdgz(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->size : nullptr; }
void *yvrdgd(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->date : nullptr; }
void *yvrdge(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->references : nullptr; }
void *yvrdgu(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->dependency : nullptr; }
void *yvrdgc(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->comment : nullptr; }
uint32_t yvrdgx(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->extra : 0; }
void *yvrdgim(yvmmctx *context, void *r) { Registration *p = record(context, r); return p ? p->mode : nullptr; }

// The flags as BOOLEAN values, as scripts see them; none for none.
yvvl yvrdgvs(yvmmctx *context, void *r)
{
    Registration *p = record(context, r);
    return p ? yvvlmb(context, yvupgv(p->dependency) ? 1 : 0) : nullptr;
}
yvvl yvrdgst(yvmmctx *context, void *r)
{
    Registration *p = record(context, r);
    return p ? yvvlmb(context, yvupgt(p->dependency) ? 1 : 0) : nullptr;
}

// The setters take the value over and leave the old one to the caller.
void yvrdsid(yvmmctx *context, void *r, void *number) { if (Registration *p = record(context, r)) p->number = number; }
void yvrdsp(yvmmctx *context, void *r, void *parent) { if (Registration *p = record(context, r)) p->parent = parent; }
void yvrdsf(yvmmctx *context, void *r, void *file_name) { if (Registration *p = record(context, r)) p->file_name = file_name; }
void yvrdsv(yvmmctx *context, void *r, void *version) { if (Registration *p = record(context, r)) p->version = version; }
void yvrdsb(yvmmctx *context, void *r, void *label) { if (Registration *p = record(context, r)) p->interface_label = label; }
void yvrdss(yvmmctx *context, void *r, void *size) { if (Registration *p = record(context, r)) p->size = size; }
void yvrdsc(yvmmctx *context, void *r, void *comment) { if (Registration *p = record(context, r)) p->comment = comment; }
void yvrdsmd(yvmmctx *context, void *r, void *mode) { if (Registration *p = record(context, r)) p->mode = mode; }
void yvrdsvs(yvmmctx *context, void *r, yvvl flag)
{
    if (Registration *p = record(context, r))
        yvupsv(p->dependency, flag == yvvlmb(context, 1));
}
void yvrdsst(yvmmctx *context, void *r, yvvl flag)
{
    if (Registration *p = record(context, r))
        yvupst(p->dependency, flag == yvvlmb(context, 1));
}

void yvrdse(yvmmctx *context, void *r, void *references)
{
    if (Registration *p = record(context, r))
        p->references = references;
}

int32_t yvrdsm(yvmmctx *context, void *first, void *second)
{
    if (first == second && !none(first))
        return 1;
    Registration *a = record(context, first), *b = record(context, second);
    if (!a || !b || none(a->name) || none(b->name) || none(a->number) || none(b->number))
        return 0;
    return yvsgsm(context, a->name, b->name) && yvnmeq(context, a->number, b->number) ? 1 : 0;
}

int32_t yvrdle(yvmmctx *context, void *first, void *second)
{
    Registration *a = record(context, first), *b = record(context, second);
    return a && b && a != b && label_after(context, b, a);
}

int32_t yvrdgr(yvmmctx *context, void *first, void *second)
{
    Registration *a = record(context, first), *b = record(context, second);
    return a && b && a != b && label_after(context, a, b);
}

uint32_t yvrdwl(yvmmctx *context, void *registration, uint16_t *widths, uint32_t flags)
{
    std::memset(widths, 0, 12 * sizeof *widths);
    Registration *r = record(context, registration);
    if (!r)
        return 0;
    char date[32];
    widths[0] = uint16_t(yvnmwd(context, r->number, flags));
    widths[1] = uint16_t(yvvrwl(context, r->name));
    widths[2] = uint16_t(yvvrwl(context, r->parent));
    widths[3] = uint16_t(yvsgwd(context, r->file_name, flags));
    widths[4] = uint16_t(yvsgwd(context, r->version, flags));
    widths[5] = uint16_t(yvsgwd(context, r->interface_label, flags));
    widths[6] = uint16_t(yvnmwd(context, r->size, flags));
    widths[7] = uint16_t(none(r->date) ? 0 : yvdaup(context, r->date, date, 0) + 2);
    widths[8] = none(r->references) ? 0 : yvlswd(context, r->references, flags, 1, reference_width);
    widths[9] = uint16_t(yvsgwd(context, r->comment, flags));
    widths[10] = yvupgv(r->dependency) ? 4 : 5;
    widths[11] = yvupgt(r->dependency) ? 4 : 5;
    return r->extra;
}

int32_t yvrdwr(yvmmctx *context, yvflstream *stream, void *registration, const uint16_t *widths, uint32_t flags)
{
    Registration *r = record(context, registration);
    if (!r)
        return 5;
    int32_t status = 0;
    auto blank = [&] {
        if (!status)
            status = yvflpw(stream);
    };
    status = yvnmwr(context, stream, r->number, widths[0], flags);
    blank();
    if (!status)
        status = yvvrwr(context, stream, r->name, widths[1], flags);
    blank();
    if (!status)
        status = yvvrwr(context, stream, r->parent, widths[2], flags);
    blank();
    void *texts[] = {r->file_name, r->version, r->interface_label};
    for (int i = 0; i < 3; ++i) {
        if (!status)
            status = yvsgwr(context, stream, texts[i], widths[3 + i], flags);
        blank();
    }
    if (!status)
        status = yvnmwr(context, stream, r->size, widths[6], flags);
    blank();
    if (!status)
        status = yvdawr(context, stream, r->date, widths[7], flags);
    blank();
    if (!status) {
        if (none(r->references))
            status = yvflwt(stream, "", widths[8]);
        else
            status = yvlswr(context, stream, r->references, widths[8], flags, 1, reference_width, reference_writer);
    }
    blank();
    if (!status)
        status = yvsgwr(context, stream, r->comment, widths[9], flags);
    blank();
    // A hidden registration writes its visible flag before the open flag, so that the reader,
    // which takes the first of two flags as the visible one, gets it back. The column is there
    // only when some row of the file needs it (its width is then 5).
    if (!status && widths[10] == 5) {
        status = yvflwt(stream, yvupgv(r->dependency) ? "" : "false", widths[10]);
        blank();
    }
    if (!status)
        status = yvflwt(stream, yvupgt(r->dependency) ? "true" : "false", widths[11]);
    blank();
    return status;
}

}  // extern "C"
