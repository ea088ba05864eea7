// File groups: the GROUP value's payload, a named list of components with the space their
// files need per destination; walked by the file actions and written as map-file rows under the
// "#Name" title line.
//
// Entry points: yvgpmk, yvgpcp, yvgpds, yvgpac, yvgprf, yvgprr, yvgpyd, the yvgpg* getters,
// yvgpgs, yvgpcs, the subgroup operations yvgpfs, yvgpns, yvgpix, yvgpis, yvgpdi, yvgpsm, and
// the rows yvgpwl, yvgpwr, yvgpcl, yvgpcw.
#include "model_internal.h"

#include <cstring>
#include <string>
#include <vector>

using namespace pendrax_model;

namespace {

// The payload behind a group handle. The list in components carries one cursor, which every walk
// over the group shares.
struct Group {
    // Not released by yvgpds, unlike the two bases.
    void *name;
    void *first_base;
    void *second_base;
    // Borrowed: yvgpcp passes the same pointer to the copy, and yvgpds leaves it alone.
    void *product;
    // Maps each expanded destination path to the size entered for it.
    void *space;
    void *components;
};

constexpr uint32_t kPathBuffer = 260;

// Every entry point goes through this check, so an unusable context or a none group makes the call
// do nothing or return its empty answer.
Group *record(yvmmctx *context, void *group)
{
    return usable(context) && !none(group) ? static_cast<Group *>(held(group)) : nullptr;
}

void destroy_component(yvmmctx *context, void *component)
{
    yvcmds(context, component);
}

// The text with its variables replaced; whatever the expansion left when it fails.
std::string expanded(yvmmctx *context, yvnsspace *name_space, void *text)
{
    // Zero-filled and one byte longer than the limit given to yvistt, so the result is terminated
    // even when the expansion fails or fills all 260 characters.
    char buffer[kPathBuffer + 1] = {};
    const char *from = text_of(context, text);
    if (!from)
        return "";
    // yvistt takes the address of the namespace pointer; a local copy keeps the caller's pointer
    // out of its reach.
    yvnsspace *space = name_space;
    yvistt(context, &space, from, buffer, kPathBuffer, 0, nullptr, "", "");
    buffer[kPathBuffer] = '\0';
    return buffer;
}

void add_space(yvmmctx *context, void *map, const std::string &key, void *size)
{
    void *path = yvsgmk(context, key.c_str());
    if (path)
        yvvmad(context, path, size, map);
    yvsgds(context, path);
}

bool in_subgroup(yvmmctx *context, void *component, void *subgroup)
{
    return yvsgsm(context, yvcmgg(context, component), subgroup);
}

// Splits a path into four writable buffers, each with room for the whole path and its terminator.
struct Parts {
    std::vector<char> drive, directory, name, extension;
    explicit Parts(const std::string &path)
        : drive(path.size() + 1), directory(path.size() + 1), name(path.size() + 1), extension(path.size() + 1)
    {
        yvsdup(path.c_str(), drive.data(), directory.data(), name.data(), extension.data());
    }
};

}  // namespace

extern "C" {

// On success the group takes over both bases, which yvgpds later releases. On failure only what
// was allocated here is released, so the name and the bases remain with the caller.
void *yvgpmk(yvmmctx *context, void *name, void *first_base, void *second_base, void *product)
{
    if (!usable(context))
        return nullptr;
    auto *fields = static_cast<Group *>(yvsdgm(sizeof(Group)));
    if (!fields)
        return nullptr;
    *fields = Group{name, first_base, second_base, product, yvvmmk(context), yvbimk(context, nullptr)};
    if (!fields->space || !fields->components) {
        yvvmds(context, fields->space);
        yvbids(context, fields->components, nullptr);
        yvsdfm(fields);
        return nullptr;
    }
    return hold(context, fields, "group");
}

void *yvgpcp(yvmmctx *context, yvnsspace *name_space, void *group)
{
    Group *g = record(context, group);
    if (!g)
        return nullptr;
    // The name and the bases are copied because each group needs its own; the product pointer is
    // shared.
    void *copy = yvgpmk(context, none(g->name) ? nullptr : yvvrcp(context, name_space, g->name),
                        yvsgcp(context, g->first_base), yvsgcp(context, g->second_base), g->product);
    Group *made = record(context, copy);
    if (!made)
        return nullptr;
    // The empty map from yvgpmk gives way to a copy of the source's. The components are then
    // appended directly, not through yvgpac, which would enter their sizes a second time. The walk
    // moves the source group's cursor to its end.
    yvvmds(context, made->space);
    made->space = yvvmcp(context, g->space);
    yvbirf(context, g->components);
    while (void *component = yvbiyd(context, g->components))
        yvbiar(context, made->components, yvcmcp(context, component));
    return copy;
}

void yvgpds(yvmmctx *context, void *group)
{
    Group *g = record(context, group);
    if (!g)
        return;
    yvsgds(context, g->first_base);
    yvsgds(context, g->second_base);
    yvvmds(context, g->space);
    // The group owns its components, so they are destroyed along with the list.
    yvbids(context, g->components, destroy_component);
    // The payload goes before the handle, since g was reached through that handle.
    yvsdfm(g);
    yvmhfr(context, group);
}

// Appends the component, which belongs to the group from then on, and enters its size under its
// expanded destination.
void yvgpac(yvmmctx *context, yvnsspace *name_space, void *group, void *component)
{
    Group *g = record(context, group);
    if (!g || none(component))
        return;
    add_space(context, g->space, expanded(context, name_space, yvcmgd(context, component)),
              yvcmgz(context, component, 0));
    yvbiar(context, g->components, component);
}

// yvgprf and yvgprr place the cursor that yvgpyd then advances. Other calls on the same group,
// such as yvgpgs, yvgpfs or yvgpwl, move that cursor too, so they must not be made in the middle
// of a walk.
void yvgprf(yvmmctx *context, void *group) { if (Group *g = record(context, group)) yvbirf(context, g->components); }
void yvgprr(yvmmctx *context, void *group) { if (Group *g = record(context, group)) yvbirr(context, g->components); }
void *yvgpyd(yvmmctx *context, void *group)
{
    Group *g = record(context, group);
    return g ? yvbiyd(context, g->components) : nullptr;
}
void *yvgpgn(yvmmctx *context, void *group) { Group *g = record(context, group); return g ? g->name : nullptr; }
void *yvgpgb(yvmmctx *context, void *group) { Group *g = record(context, group); return g ? g->first_base : nullptr; }
void *yvgpgo(yvmmctx *context, void *group) { Group *g = record(context, group); return g ? g->second_base : nullptr; }
void *yvgpgr(yvmmctx *context, void *group) { Group *g = record(context, group); return g ? g->product : nullptr; }

// Sums the space per volume into a new map handed to the caller; the group's own map, keyed by
// destination path, is not used. Components that yvflov answers zero for add nothing to the sum.
void *yvgpgs(yvmmctx *context, yvnsspace *name_space, void *group, void *subgroup, void *default_volume,
             int32_t overwrite_mode)
{
    Group *g = record(context, group);
    if (!g)
        return nullptr;
    void *map = yvvmmk(context);
    if (!map)
        return nullptr;
    const char *wanted = text_of(context, subgroup);
    // A volume's allocation unit is asked of the system once a sum: a group's files mostly
    // land on one volume, and asking at each was a call to the system a file.
    std::string unit_key;
    uint32_t key_unit = 0;
    bool unit_known = false;
    yvbirf(context, g->components);
    while (void *component = yvbiyd(context, g->components)) {
        const char *own = text_of(context, yvcmgg(context, component));
        // A component without a subgroup counts for every request, and a request without a
        // subgroup takes in all components. Only two named subgroups that differ lead to a skip.
        if (wanted && own && *own && !in_subgroup(context, component, subgroup))
            continue;
        std::string source = expanded(context, name_space, yvcmgs(context, component));
        std::string destination = expanded(context, name_space, yvcmgd(context, component));
        Parts from(source), to(destination);
        // A destination that names only a folder receives the source's file name.
        if (from.name[0] && !to.name[0]) {
            to.name = from.name;
            to.extension = from.extension;
        }
        if (!yvflov(from.drive.data(), from.directory.data(), from.name.data(), from.extension.data(),
                    to.drive.data(), to.directory.data(), to.name.data(), to.extension.data(), overwrite_mode))
            continue;
        std::vector<char> volume(destination.size() + 3);
        yvsdp2v(destination.c_str(), volume.data());
        int32_t there = 0;
        std::string key = volume.data();
        // A destination whose volume is not there is charged to the default volume, or to the
        // empty key when no default is given.
        if (yvsdex(volume.data(), &there) != 0 || !there)
            key = text_of(context, default_volume) ? text_of(context, default_volume) : "";
        uint32_t size = number_of(context, yvcmgz(context, component, 0));
        // The unit is asked again only when the key differs from the previous component's. An
        // empty key or a failed query gives 0, which turns the rounding off.
        if (!unit_known || key != unit_key) {
            if (key.empty() || yvsdbs(key.c_str(), &key_unit) != 0)
                key_unit = 0;
            unit_key = key;
            unit_known = true;
        }
        const uint32_t unit = key_unit;
        // Files take whole allocation units of the volume they land on.
        if (unit != 0 && size % unit != 0 && uint64_t(size / unit + 1) * unit <= UINT32_MAX)
            size = (size / unit + 1) * unit;
        void *bytes = yvnmmk(context, size);
        add_space(context, map, key, bytes);
        yvnmds(context, bytes);
    }
    return map;
}

// Rebuilds the space map from the current components and variable values. The old map is dropped
// only once the new one is filled, so when no map can be made the group keeps what it had.
void yvgpcs(yvmmctx *context, yvnsspace *name_space, void *group)
{
    Group *g = record(context, group);
    void *map = g ? yvvmmk(context) : nullptr;
    if (!map)
        return;
    yvbirf(context, g->components);
    while (void *component = yvbiyd(context, g->components))
        add_space(context, map, expanded(context, name_space, yvcmgd(context, component)),
                  yvcmgz(context, component, 0));
    yvvmds(context, g->space);
    g->space = map;
}

// Rewinds and then searches; yvgpns goes on from wherever the cursor stands, so calling it in turn
// yields the subgroup's components in list order.
void *yvgpfs(yvmmctx *context, void *group, void *subgroup)
{
    Group *g = record(context, group);
    if (!g)
        return nullptr;
    yvbirf(context, g->components);
    return yvgpns(context, group, subgroup);
}

void *yvgpns(yvmmctx *context, void *group, void *subgroup)
{
    Group *g = record(context, group);
    if (!g)
        return nullptr;
    while (void *component = yvbiyd(context, g->components))
        if (in_subgroup(context, component, subgroup))
            return component;
    return nullptr;
}

// The index counts from 0 within the subgroup: index 2 takes one yvgpfs and two yvgpns calls.
// Running past the last match gives none.
void *yvgpix(yvmmctx *context, void *group, void *subgroup, uint32_t index)
{
    void *component = yvgpfs(context, group, subgroup);
    for (uint32_t i = 0; component && i < index; ++i)
        component = yvgpns(context, group, subgroup);
    return component;
}

// Puts the component behind the last one of its subgroup and returns its index there, the same
// index yvgpix and yvgpdi take. With two members present the new one gets 2; the first of a
// subgroup goes to the end of the list and gets 0.
uint32_t yvgpis(yvmmctx *context, yvnsspace *name_space, void *group, void *component)
{
    Group *g = record(context, group);
    if (!g || none(component))
        return 0;
    void *subgroup = yvcmgg(context, component);
    uint32_t count = 0;
    yvbirf(context, g->components);
    while (void *at = yvbiyd(context, g->components))
        count += in_subgroup(context, at, subgroup) ? 1 : 0;
    if (count == 0) {
        yvgpac(context, name_space, group, component);
        return 0;
    }
    // Yielding the last component of the subgroup leaves the cursor on the one after it (none
    // at the end): the new component goes in just before that.
    uint32_t seen = 0;
    yvbirf(context, g->components);
    while (void *at = yvbiyd(context, g->components))
        if (in_subgroup(context, at, subgroup) && ++seen == count)
            break;
    yvbiic(context, g->components, component);
    return count;
}

void yvgpdi(yvmmctx *context, void *group, void *subgroup, uint32_t index)
{
    Group *g = record(context, group);
    if (!g || !yvgpix(context, group, subgroup, index))
        return;
    // yvgpix leaves the cursor just past the component it found, so it has to step back before the
    // removal, which also destroys the component.
    yvbisb(context, g->components);
    yvbirc(context, g->components, destroy_component);
}

int32_t yvgpsm(yvmmctx *context, void *first, void *second)
{
    // One and the same handle is equal without a look inside, but two none groups are not equal.
    if (first == second && !none(first))
        return 1;
    Group *a = record(context, first), *b = record(context, second);
    if (!a || !b)
        return 0;
    // The product and the space map take no part in the comparison.
    return yvsgsm(context, a->name, b->name) && yvsgsm(context, a->first_base, b->first_base) &&
           yvsgsm(context, a->second_base, b->second_base) && yvbieq(context, a->components, b->components, yvcmsm);
}

void yvgpwl(yvmmctx *context, void *group, uint16_t *widths, uint32_t flags)
{
    Group *g = record(context, group);
    if (!g)
        return;
    widths[0] = uint16_t(yvvrwl(context, g->name));
    uint16_t cells[YVCM_COLUMNS];
    yvbirf(context, g->components);
    while (void *component = yvbiyd(context, g->components)) {
        yvcmwl(context, component, cells, flags);
        // The component columns only ever grow, so the caller has to fill the widths first, as
        // yvgpcl does, and can then call this for group after group.
        for (int i = 0; i < YVCM_COLUMNS; ++i)
            widths[1 + i] = std::max(widths[1 + i], cells[i]);
    }
}

int32_t yvgpwr(yvmmctx *context, yvflstream *stream, void *group, const uint16_t *widths, uint32_t flags)
{
    if (!usable(context))
        return 5;
    Group *g = record(context, group);
    if (!g)
        return 0;
    bool first = true;
    yvbirf(context, g->components);
    while (void *component = yvbiyd(context, g->components)) {
        // Only the first row shows the group's name; the later ones get a blank cell of the same
        // width so that the component columns stay aligned.
        int32_t status = first ? yvvrwr(context, stream, g->name, widths[0], flags) : yvflwt(stream, "", widths[0]);
        first = false;
        if (!status)
            status = yvflpw(stream);
        if (!status)
            status = yvcmwr(context, stream, component, widths + 1, flags);
        if (!status)
            status = yvflpn(stream);
        if (status)
            return status;
    }
    // Closes the group after its last row. A group without components writes this alone, and its
    // name does not appear.
    return yvflpn(stream);
}

// Gives the widths the title line needs, the starting point for yvgpwl.
void yvgpcl(yvmmctx *context, uint16_t *widths)
{
    widths[0] = uint16_t(std::strlen("#Name"));
    yvcmcl(context, widths + 1);
}

int32_t yvgpcw(yvmmctx *context, yvflstream *stream, const uint16_t *widths)
{
    if (!usable(context))
        return 5;
    // Each step runs only while the status is still 0, so the first failure is the one returned.
    int32_t status = yvflwt(stream, "#Name", widths[0]);
    if (!status)
        status = yvflpw(stream);
    if (!status)
        status = yvcmcw(context, stream, widths + 1);
    if (!status)
        status = yvflpn(stream);
    return status ? status : yvflpn(stream);
}

}  // extern "C"
