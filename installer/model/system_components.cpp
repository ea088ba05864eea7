// System components: how a component's installed file shows in the program manager (the disks
// it spans and the program item that starts it), with its read form for the file actions, the
// expansion and rewriting of its texts, and its six cells of a map-file row.
//
// Entry points: yvscmk, yvscmz (makers), yvsccp, yvscds, yvscfgs, yvscfgt, yvscfss, yvscfst,
// yvscrd, yvscin, yvscro, yvscui, yvscrl, yvscsm, yvscwl, yvscwr, yvschl, yvschw.
#include "model_internal.h"

#include <cstring>
#include <string>

using namespace pendrax_model;

namespace {

// Six handles that the component owns: three numbers, then three texts. The same order serves as
// the column order in the map-file row.
struct SystemComponent {
    void *start;
    void *total;
    void *icon;
    void *group;
    void *item;
    void *command;
};

// Must stay in the order of the row's cells, because yvscwl and yvscwr use the same indexes: 0 to
// 2 for the numbers, 3 to 5 for the texts.
const char *const kTitles[6] = {"StartDisk", "TotalDisks", "Icon", "Group", "Item", "Command"};
constexpr uint32_t kRewritten = 2048;
constexpr uint32_t kExpanded = 1024;

// Gives null for an unusable context or an absent component, which is how the functions below turn
// such input into a quiet no-op or a default result.
SystemComponent *record(yvmmctx *context, void *component)
{
    return usable(context) && !none(component) ? static_cast<SystemComponent *>(held(component)) : nullptr;
}

void *numbers_of(SystemComponent *s, int i)
{
    return i == 0 ? s->start : i == 1 ? s->total : s->icon;
}

void *texts_of(SystemComponent *s, int i)
{
    return i == 0 ? s->group : i == 1 ? s->item : s->command;
}

// A null text becomes an empty copy, so the result is null only if the copy itself fails.
char *new_text(const char *text)
{
    return yvtxds(text ? text : "");
}

// The field replaced by `text` with every `old` (case ignored) become `replacement`.
void rewrite(char **field, const char *old, const char *replacement)
{
    if (!*field || !old || !*old || !yvtxcn(*field, old))
        return;
    // The field is freed after the swap, so it must already own its text. If yvtxro reports an
    // error, or the copy can't be made, the field keeps its old text.
    char buffer[kRewritten];
    if (yvtxro(*field, old, replacement ? replacement : "", buffer, sizeof buffer) != 0)
        return;
    if (char *made = new_text(buffer)) {
        yvsdfm(*field);
        *field = made;
    }
}

}  // namespace

extern "C" {

// Takes over the six handles without copying them; yvscds later destroys them along with the
// component.
void *yvscmk(yvmmctx *context, void *start, void *total, void *icon, void *group, void *item, void *command)
{
    if (!usable(context))
        return nullptr;
    auto *fields = static_cast<SystemComponent *>(yvsdgm(sizeof(SystemComponent)));
    if (!fields)
        return nullptr;
    *fields = SystemComponent{start, total, icon, group, item, command};
    return hold(context, fields, "system component");
}

void *yvscmz(yvmmctx *context)
{
    if (!usable(context))
        return nullptr;
    void *made = yvscmk(context, yvnmmk(context, 0), yvnmmk(context, 0), yvnmmk(context, 0), yvsgmk(context, ""),
                        yvsgmk(context, ""), yvsgmk(context, ""));
    SystemComponent *s = record(context, made);
    // A component with a missing field is never handed out: it is destroyed whole and the caller
    // gets null.
    if (s && (!s->start || !s->total || !s->icon || !s->group || !s->item || !s->command)) {
        yvscds(context, made);
        return nullptr;
    }
    return made;
}

// Each field goes through its own copy call. Passing the handles straight on would leave two
// components destroying the same ones.
void *yvsccp(yvmmctx *context, void *component)
{
    SystemComponent *s = record(context, component);
    if (!s)
        return nullptr;
    return yvscmk(context, yvnmcp(context, s->start), yvnmcp(context, s->total), yvnmcp(context, s->icon),
                  yvsgcp(context, s->group), yvsgcp(context, s->item), yvsgcp(context, s->command));
}

void yvscds(yvmmctx *context, void *component)
{
    SystemComponent *s = record(context, component);
    if (!s)
        return;
    // The fields go first, then the struct that holds their handles, and last the cell through
    // which the struct was found.
    yvnmds(context, s->start);
    yvnmds(context, s->total);
    yvnmds(context, s->icon);
    yvsgds(context, s->group);
    yvsgds(context, s->item);
    yvsgds(context, s->command);
    yvsdfm(s);
    yvmhfr(context, component);
}

// The handle still belongs to the component; a later yvscfss or yvscds destroys it.
void *yvscfgs(yvmmctx *context, void *component)
{
    SystemComponent *s = record(context, component);
    return s ? s->start : nullptr;
}

void *yvscfgt(yvmmctx *context, void *component)
{
    SystemComponent *s = record(context, component);
    return s ? s->total : nullptr;
}

// The component takes the number over and destroys the old one first, so the number passed must
// not be the one it already holds. If the component is absent, nothing is taken and the number
// stays with the caller.
void yvscfss(yvmmctx *context, void *component, void *number)
{
    if (SystemComponent *s = record(context, component)) {
        yvnmds(context, s->start);
        s->start = number;
    }
}

void yvscfst(yvmmctx *context, void *component, void *number)
{
    if (SystemComponent *s = record(context, component)) {
        yvnmds(context, s->total);
        s->total = number;
    }
}

// The texts are only lent: the read form points into the component's own strings. yvscin must
// replace them with copies before yvscro or yvscui runs, since both free what they find there.
void yvscrd(yvmmctx *context, void *component, yvscread *read)
{
    SystemComponent *s = record(context, component);
    if (!s || !read)
        return;
    read->start_disk = number_of(context, s->start);
    read->total_disks = number_of(context, s->total);
    read->icon = number_of(context, s->icon);
    read->group = const_cast<char *>(text_of(context, s->group));
    read->item = const_cast<char *>(text_of(context, s->item));
    read->command = const_cast<char *>(text_of(context, s->command));
}

int32_t yvscin(yvmmctx *context, yvnsspace *name_space, yvscread *read, yvis_lookup lookup)
{
    if (!usable(context) || !read)
        return 0;
    char buffer[kExpanded + 1];
    for (char **text : {&read->group, &read->item, &read->command}) {
        const char *from = *text && **text ? *text : "";
        buffer[0] = '\0';
        // An empty or null text skips the expansion but still gets its own empty copy below.
        if (*from) {
            yvnsspace *space = name_space;
            if (int32_t status = yvistt(context, &space, from, buffer, kExpanded, 0, lookup, "M", "K"))
                return status;
            buffer[kExpanded] = '\0';
        }
        // From here on the read form owns its texts: yvscui frees them.
        *text = new_text(buffer);
    }
    return 0;
}

// `shared` affects only the group, and `replace` only the item and command. The read form must
// have been through yvscin first.
void yvscro(yvmmctx *context, yvscread *read, const char *old_text, const char *new_text_in, int32_t replace,
            int32_t shared)
{
    if (!usable(context) || !read)
        return;
    // The test for "Shared " keeps the prefix from piling up: "Reports" becomes "Shared Reports",
    // and a second call leaves that alone.
    if (shared && read->group && !yvtxcn(read->group, "Shared ")) {
        std::string group = std::string("Shared ") + read->group;
        // Cuts the group to 2047 characters, the most that fits a 2048-byte buffer with its
        // terminator.
        if (group.size() >= kRewritten)
            group.resize(kRewritten - 1);
        if (char *made = new_text(group.c_str())) {
            yvsdfm(read->group);
            read->group = made;
        }
    }
    if (replace) {
        rewrite(&read->item, old_text, new_text_in);
        rewrite(&read->command, old_text, new_text_in);
    }
}

void yvscui(yvmmctx *context, void *, yvscread *read)
{
    if (!usable(context) || !read)
        return;
    // Setting each text to null means a second call no longer sees the freed pointers.
    for (char **text : {&read->group, &read->item, &read->command}) {
        yvsdfm(*text);
        *text = nullptr;
    }
}

void yvscrl(yvmmctx *context, void *component)
{
    SystemComponent *s = record(context, component);
    if (!s)
        return;
    for (int i = 0; i < 3; ++i) {
        yvnmrl(context, numbers_of(s, i));
        yvsgrl(context, texts_of(s, i));
    }
}

int32_t yvscsm(yvmmctx *context, void *first, void *second)
{
    // One and the same component counts as equal without comparing its fields. Two absent ones
    // fall through to the check below and count as different.
    if (first == second && !none(first))
        return 1;
    SystemComponent *a = record(context, first), *b = record(context, second);
    if (!a || !b)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (!yvnmeq(context, numbers_of(a, i), numbers_of(b, i)) || !yvsgsm(context, texts_of(a, i), texts_of(b, i)))
            return 0;
    return 1;
}

void yvscwl(yvmmctx *context, void *component, uint16_t *widths, uint32_t flags)
{
    // Clearing comes before the component check, so an absent component reports six zero widths.
    // The caller must supply room for all six.
    std::memset(widths, 0, 6 * sizeof *widths);
    SystemComponent *s = record(context, component);
    if (!s)
        return;
    // Each round fills one number and one text column: i = 1 sets widths[1] from the total and
    // widths[4] from the item.
    for (int i = 0; i < 3; ++i) {
        widths[i] = uint16_t(yvnmwd(context, numbers_of(s, i), flags));
        widths[3 + i] = uint16_t(yvsgwd(context, texts_of(s, i), flags));
    }
}

int32_t yvscwr(yvmmctx *context, yvflstream *stream, void *component, const uint16_t *widths, uint32_t flags)
{
    if (!usable(context))
        return 5;
    SystemComponent *s = record(context, component);
    // An absent component writes nothing at all, not even blank cells, and counts as success.
    if (!s)
        return 0;
    for (int i = 0; i < 6; ++i) {
        int32_t status = i < 3 ? yvnmwr(context, stream, numbers_of(s, i), widths[i], flags)
                               : yvsgwr(context, stream, texts_of(s, i - 3), widths[i], flags);
        // yvflpw runs between cells only, so six cells get five calls and the row has none after
        // the last. The first error ends the row.
        if (!status && i < 5)
            status = yvflpw(stream);
        if (status)
            return status;
    }
    return 0;
}

// Gives the bare title lengths 9, 10, 4, 5, 4 and 7, without looking at any component.
void yvschl(yvmmctx *, uint16_t *widths)
{
    for (int i = 0; i < 6; ++i)
        widths[i] = uint16_t(std::strlen(kTitles[i]));
}

int32_t yvschw(yvmmctx *context, yvflstream *stream, const uint16_t *widths)
{
    if (!usable(context))
        return 5;
    // Same cell order and same five calls between cells as yvscwr, so the titles line up with the
    // columns when both get the same widths.
    for (int i = 0; i < 6; ++i) {
        int32_t status = yvflwt(stream, kTitles[i], widths[i]);
        if (!status && i < 5)
            status = yvflpw(stream);
        if (status)
            return status;
    }
    return 0;
}

}  // extern "C"
