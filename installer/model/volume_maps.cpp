// Volume maps: the bytes an installation needs on each volume, in ascending order of volume
// name (ASCII case ignored), with their arithmetic and the check against each volume's free
// space. The cell's first word is the total, as every numeric value's is; the elements live in
// a record the cell points to.
//
// Entry points: yvvmmk, yvvmad, yvvmcp, yvvmds, yvvmpl, yvvmmi (difference), yvvmtm (times),
// yvvmdv (divided), yvvmgw (grown), yvvmsk (shrunk), yvvmce, yvvmcs.
#include "model_internal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace pendrax_model;

namespace {

struct Element {
    std::string volume;
    uint32_t size;
    bool broken;  // a sum that overflowed: the space check reports it
};

struct Elements {
    std::vector<Element> list;
    // Elements added out of order wait at the end until the list is next read: a group of
    // files on drive-less paths, each its own volume, would otherwise move the list's tail at
    // every file whose name sorts before the last.
    bool unsorted = false;
};

constexpr uint32_t kPayload = 4 + sizeof(Elements *);

int compare_names(const std::string &a, const std::string &b);

// Adds to an element what another of the same volume holds.
void merge_into(Element &at, uint32_t size, bool broken)
{
    uint64_t sum = uint64_t(at.size) + size;
    at.broken = at.broken || broken || sum > UINT32_MAX;
    at.size = uint32_t(sum);
}

// The list in its order with one element a volume, the waiting elements sorted in (in the
// order they came, so that the sums are the ones adding them one by one gives).
void settle(Elements *record)
{
    if (!record || !record->unsorted)
        return;
    auto &list = record->list;
    std::stable_sort(list.begin(), list.end(),
                     [](const Element &a, const Element &b) { return compare_names(a.volume, b.volume) < 0; });
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (kept > 0 && compare_names(list[kept - 1].volume, list[i].volume) == 0)
            merge_into(list[kept - 1], list[i].size, list[i].broken);
        else if (kept++ != i)
            list[kept - 1] = std::move(list[i]);
    }
    list.resize(kept);
    record->unsorted = false;
}

// The map's elements as they are stored, perhaps with some waiting to be sorted in.
Elements *stored_elements(void *map)
{
    Elements *record = nullptr;
    if (!none(map))
        std::memcpy(&record, static_cast<char *>(map) + 4, sizeof record);
    return record;
}

Elements *elements_of(void *map)
{
    Elements *record = stored_elements(map);
    settle(record);
    return record;
}

uint32_t total_of(void *map)
{
    uint32_t total = 0;
    if (!none(map))
        std::memcpy(&total, map, 4);
    return total;
}

void set_total(void *map, uint32_t total)
{
    std::memcpy(map, &total, 4);
}

// A map cell holding the given total and elements; none (and the elements freed) when memory runs out.
void *made(yvmmctx *context, uint32_t total, Elements *record)
{
    void *map = record ? yvmhml(context, kPayload, "Volume Map") : nullptr;
    if (!map) {
        delete record;
        return nullptr;
    }
    set_total(map, total);
    std::memcpy(static_cast<char *>(map) + 4, &record, sizeof record);
    return map;
}

int compare_names(const std::string &a, const std::string &b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z')
            y = y - 'A' + 'a';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string volume_of(const char *path)
{
    std::vector<char> root(std::strlen(path) + 3);
    yvsdp2v(path, root.data());
    return root.data();
}

// Adds bytes to the element of that volume, or a new element for it. A path without a drive
// is a volume of its own, so a group of such files keeps one element per file: one after the
// last is appended in its place, one that sorts before the last waits to be sorted in.
void add_to(Elements *record, const std::string &volume, uint32_t size, bool broken = false)
{
    auto &list = record->list;
    const int order = list.empty() || record->unsorted ? 1 : compare_names(volume, list.back().volume);
    if (order == 0) {
        merge_into(list.back(), size, broken);
        return;
    }
    if (order < 0)
        record->unsorted = true;
    list.push_back({volume, size, broken});
}

// Builds a new map element by element; none when memory runs out.
template <class Build>
void *new_map(yvmmctx *context, uint32_t total, Build build)
{
    Elements *record = new (std::nothrow) Elements;
    if (!record)
        return nullptr;
    try {
        if (!build(record)) {
            delete record;
            return nullptr;
        }
    } catch (const std::bad_alloc &) {
        delete record;
        return nullptr;
    }
    return made(context, total, record);
}

void *spread(yvmmctx *context, void *map, void *number, bool grow)
{
    Elements *from = elements_of(map);
    if (!usable(context) || !from || none(number))
        return nullptr;
    uint32_t n = number_of(context, number), total = total_of(map);
    if (n == 0)
        return yvvmcp(context, map);
    if (total == 0)
        return nullptr;
    if ((grow && uint64_t(total) + n > UINT32_MAX) || (!grow && n > total))
        return nullptr;
    Elements *record = new (std::nothrow) Elements;
    if (!record)
        return nullptr;
    // Every volume but the last takes its share of n in proportion to its size; the last takes
    // what is left, so that the shares add up to n exactly.
    uint64_t given = 0, sum = 0;
    try {
        for (size_t i = 0; i < from->list.size(); ++i) {
            const Element &element = from->list[i];
            bool last = i + 1 == from->list.size();
            uint64_t share = last ? n - given : uint64_t(n) * element.size / total;
            given += share;
            int64_t size = grow ? int64_t(element.size) + int64_t(share) : int64_t(element.size) - int64_t(share);
            if (size < 0 || size > int64_t(UINT32_MAX)) {
                delete record;
                return nullptr;
            }
            if (size > 0)
                add_to(record, element.volume, uint32_t(size), element.broken);
            sum += uint64_t(size);
        }
    } catch (const std::bad_alloc &) {
        delete record;
        return nullptr;
    }
    if (sum > UINT32_MAX) {
        delete record;
        return nullptr;
    }
    return made(context, uint32_t(sum), record);
}

}  // namespace

extern "C" {

void *yvvmmk(yvmmctx *context)
{
    return usable(context) ? new_map(context, 0, [](Elements *) { return true; }) : nullptr;
}

void *yvvmad(yvmmctx *context, void *path, void *size, void *map)
{
    Elements *record = stored_elements(map);
    uint32_t bytes = number_of(context, size);
    if (!usable(context) || !record || bytes == 0)
        return map;
    const char *text = text_of(context, path);
    uint64_t total = uint64_t(total_of(map)) + bytes;
    if (!text || total > UINT32_MAX)
        return nullptr;
    try {
        add_to(record, volume_of(text), bytes);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    set_total(map, uint32_t(total));
    return map;
}

void *yvvmcp(yvmmctx *context, void *map)
{
    Elements *from = elements_of(map);
    if (!usable(context) || !from)
        return nullptr;
    return new_map(context, total_of(map), [&](Elements *record) {
        for (const Element &element : from->list)
            if (element.size != 0 || element.broken)
                record->list.push_back(element);
        return true;
    });
}

void yvvmds(yvmmctx *context, void *map)
{
    if (!usable(context) || none(map))
        return;
    delete stored_elements(map);
    yvmhfr(context, map);
}

void *yvvmpl(yvmmctx *context, void *first, void *second)
{
    Elements *a = elements_of(first), *b = elements_of(second);
    uint64_t total = uint64_t(total_of(first)) + total_of(second);
    if (!usable(context) || !a || !b || total > UINT32_MAX)
        return nullptr;
    return new_map(context, uint32_t(total), [&](Elements *record) {
        for (const Element &element : a->list)
            if (element.size != 0 || element.broken)
                add_to(record, element.volume, element.size, element.broken);
        for (const Element &element : b->list)
            if (element.size != 0 || element.broken)
                add_to(record, element.volume, element.size, element.broken);
        return true;
    });
}

void *yvvmmi(yvmmctx *context, void *first, void *second)
{
    Elements *a = elements_of(first), *b = elements_of(second);
    if (!usable(context) || !a || !b || total_of(second) > total_of(first))
        return nullptr;
    return new_map(context, total_of(first) - total_of(second), [&](Elements *record) {
        for (const Element &element : a->list) {
            int64_t size = element.size;
            for (const Element &other : b->list)
                if (compare_names(other.volume, element.volume) == 0)
                    size -= other.size;
            if (size < 0)
                return false;
            if (size > 0 || element.broken)
                record->list.push_back({element.volume, uint32_t(size), element.broken});
        }
        return true;
    });
}

void *yvvmtm(yvmmctx *context, void *map, void *number)
{
    Elements *from = elements_of(map);
    uint64_t n = number_of(context, number), total = uint64_t(total_of(map)) * n;
    if (!usable(context) || !from || none(number) || total > UINT32_MAX)
        return nullptr;
    return new_map(context, uint32_t(total), [&](Elements *record) {
        for (const Element &element : from->list) {
            uint64_t size = element.size * n;
            record->list.push_back({element.volume, uint32_t(size), element.broken || size > UINT32_MAX});
        }
        return true;
    });
}

void *yvvmdv(yvmmctx *context, void *map, void *number)
{
    Elements *from = elements_of(map);
    uint32_t n = number_of(context, number);
    if (!usable(context) || !from || n == 0)
        return nullptr;
    return new_map(context, total_of(map) / n, [&](Elements *record) {
        for (const Element &element : from->list)
            record->list.push_back({element.volume, element.size / n, element.broken});
        return true;
    });
}

void *yvvmgw(yvmmctx *context, void *map, void *number)
{
    return spread(context, map, number, true);
}

void *yvvmsk(yvmmctx *context, void *map, void *number)
{
    return spread(context, map, number, false);
}

uint32_t yvvmce(yvmmctx *context, void *map)
{
    Elements *record = elements_of(map);
    return usable(context) && record ? uint32_t(record->list.size()) : 0;
}

int32_t yvvmcs(yvmmctx *context, void *map, char **volumes, char **shortfalls, uint32_t *count, uint32_t *short_flag,
               const char *megabytes, const char *kilobytes)
{
    *count = 0;
    *short_flag = 0;
    Elements *record = elements_of(map);
    if (!usable(context) || !record)
        return 5;
    for (const Element &element : record->list) {
        if (element.broken)
            return 5;
        uint32_t free_bytes = 0;
        if (int32_t status = yvsdfs(element.volume.c_str(), &free_bytes)) {
            volumes[0] = yvtxds(element.volume.c_str());
            return status;
        }
        // A sixteenth of what is needed stays free for what the copy itself writes.
        uint32_t reserve = element.size / 16;
        if (free_bytes >= reserve)
            free_bytes -= reserve;
        if (free_bytes < element.size) {
            char text[32];
            yvubu4(element.size - free_bytes, text, 1, megabytes, kilobytes);
            *short_flag = 1;
            volumes[*count] = yvtxds(element.volume.c_str());
            shortfalls[*count] = yvtxds(text);
            ++*count;
        }
    }
    return 0;
}

}  // extern "C"

namespace {

void drop_name(yvmmctx *context, void *name) { yvsgds(context, name); }
void drop_value(yvmmctx *context, void *value) { yvvlds(context, value); }

}  // namespace

extern "C" {

int32_t yvusfs(yvinsession *session, char *const *volumes, char *const *shortfalls, uint32_t count, char *output,
               uint32_t capacity)
{
    if (output && capacity)
        output[0] = '\0';
    if (!session || !usable(session->context) || !output || !capacity)
        return 5;
    yvmmctx *context = session->context;
    char *pattern = nullptr;
    int32_t status = session->messages ? yvnlgst(static_cast<yvnlhandle *>(session->messages), 5128, &pattern) : 29;
    if (status == 0 && !pattern)
        status = 29;
    if (status != 0) {
        yvsdfm(pattern);
        return status;
    }
    std::string report;
    for (uint32_t i = 0; i < count; ++i) {
        // The names and shortfalls are bound as plain texts, so a volume named "%x%" shows as
        // it is written.
        yvnsspace *space = yvnsmk(context, nullptr, 7);
        if (!space) {
            status = 5;
            break;
        }
        const char *values[2] = {volumes[i] ? volumes[i] : "", shortfalls[i] ? shortfalls[i] : ""};
        const char *names[2] = {"1", "2"};
        for (int n = 0; n < 2; ++n)
            if (void *variable = yvvrmk(context, space, names[n]))
                yvnsbn(context, space, variable, yvsgmk(context, values[n]));
        char expanded[513];
        status = yvistt(context, &space, pattern, expanded, 512, 0, nullptr, session->m_suffix, session->k_suffix);
        if (status == 0)
            report += expanded;
        yvnsds(context, space, drop_name, drop_value);
    }
    yvsdfm(pattern);
    std::strncpy(output, report.c_str(), capacity - 1);
    output[capacity - 1] = '\0';
    return status;
}

}  // extern "C"
