// The session's stack scope: the frame a debugger looks at, numbered from 0 across the
// session's suspended execution contexts in their stack order, each contributing its top
// frame's depth + 1 frames. The contexts can change under the scope, so every use resolves its
// index again.
// Entry points: depmscreate, depmsdestroy, depmsget, depmsscope, depmsresetscope;
// dep_scope_check for the end of a run.
#include "model_internal.h"

#include <vector>

namespace {

constexpr int32_t kLast = -2;
constexpr int32_t kCurrent = -1;

uint32_t refuse(ca_context *c, uint32_t code)
{
    caxer0push(c, code);
    return code;
}

// The suspended contexts with the number of frames each gives (a context without a stack to
// look at gives none).
std::vector<std::pair<dep_execution *, int32_t>> contexts(ca_context *c, dep_stack_scope *m)
{
    std::vector<std::pair<dep_execution *, int32_t>> out;
    ca_list *suspended = dep_cx(m->session)->suspended;
    for (int32_t i = 0; suspended && i < calpnitems(c, suspended); ++i) {
        auto *e = reinterpret_cast<dep_execution *>(calpitem(c, suspended, i));
        depxc_request r{};
        r.mask = 0x40 | 0x80;
        const int32_t before = caxernerrors(c);
        const bool read = depxcget(c, e, &r) == 0 && r.frame;
        while (caxernerrors(c) > before)
            caxerpop(c);
        out.emplace_back(e, read ? r.frame_level + 1 : 0);
    }
    return out;
}

int32_t total_of(const std::vector<std::pair<dep_execution *, int32_t>> &list)
{
    int32_t total = 0;
    for (const auto &entry : list)
        total += entry.second;
    return total;
}

// Resolves an index (kLast, kCurrent or a number) to a number of the scope's frames, with the
// context and frame it names.
uint32_t resolve(ca_context *c, dep_stack_scope *m, int32_t &index, dep_execution **exec, void **frame)
{
    const auto list = contexts(c, m);
    const int32_t total = total_of(list);
    if (total == 0)
        return refuse(c, DEPMS_ERR_NONE);
    if (index == kCurrent)
        index = m->index;
    if (index == kLast)
        index = total - 1;
    if (index < 0 || index >= total)
        return refuse(c, DEPMS_ERR_RANGE);
    int32_t before = 0;
    for (const auto &[e, frames] : list) {
        if (index < before + frames) {
            depxc_request r{};
            r.mask = 0x100;
            r.frame_level = index - before;
            if (uint32_t status = depxcget(c, e, &r))
                return status;
            *exec = e;
            *frame = r.frame;
            return 0;
        }
        before += frames;
    }
    return refuse(c, DEPMS_ERR_RANGE);
}

// Whether the frame of that number runs a unit of that name which may be stopped in.
bool frame_of_unit(ca_context *c, dep_stack_scope *m, int32_t index, const char *name, int32_t flag)
{
    dep_execution *e = nullptr;
    void *frame = nullptr;
    const int32_t before = caxernerrors(c);
    depfr_request f{};
    f.mask = 0x02;
    bool match = resolve(c, m, index, &e, &frame) == 0 && depfrget(c, e, frame, &f) == 0 && f.unit;
    if (match) {
        deppu_request q{};
        q.mask1 = 0x4000 | 0x10000;
        match = deppuget(c, f.unit, &q) == 0 && q.name && dep_casecmp(dep_cx(m->session), q.name, name) == 0 &&
                (flag || q.kind);
        deppufreerequest(c, &q);
    }
    while (caxernerrors(c) > before)
        caxerpop(c);
    return match;
}

} // namespace

dep_stack_scope *depmscreate(ca_context *c, dep_session *session, uintptr_t)
{
    auto *m = static_cast<dep_stack_scope *>(dep_alloc(c, sizeof(dep_stack_scope)));
    if (!m)
        return nullptr;
    m->session = session;
    m->index = kLast;
    if (!(m->observers = calpcreate(c, 0, nullptr))) {
        dep_free(c, m);
        return nullptr;
    }
    return m;
}

void depmsdestroy(ca_context *c, dep_stack_scope *m)
{
    if (!m)
        return;
    caobldestroy(c, m->observers);
    dep_free(c, m);
}

uint32_t depmsget(ca_context *c, dep_stack_scope *m, depms_request *r)
{
    if (!m)
        return refuse(c, DEPMS_ERR_NONE);
    if (r->mask & 0x01)
        r->session = m->session;
    if (r->mask & 0x02)
        r->observers = m->observers;
    if (r->mask & 0x04)
        r->suspended = dep_cx(m->session)->suspended;
    if (r->mask & 0x10)
        r->total = total_of(contexts(c, m));
    if (r->mask & 0x08)
        return resolve(c, m, r->index, &r->exec, &r->frame);
    return 0;
}

uint32_t depmsscope(ca_context *c, dep_stack_scope *m, int32_t direction, int32_t count, const char *unit_name,
                    int32_t flag)
{
    if (!m)
        return refuse(c, DEPMS_ERR_NONE);
    const int32_t total = total_of(contexts(c, m));
    int32_t current = kCurrent;
    dep_execution *e = nullptr;
    void *frame = nullptr;
    if (uint32_t status = resolve(c, m, current, &e, &frame))
        return status;
    int32_t next = current;
    switch (direction) {
    case 0:
        if (count < 0 || count >= total)
            return refuse(c, DEPMS_ERR_RANGE);
        next = count;
        break;
    case 3:
        next = 0;
        break;
    case 4:
        next = total - 1;
        break;
    case 1:
    case 2: {
        const int32_t step = direction == 1 ? -1 : 1;
        if (!unit_name || !*unit_name) {
            next = current + step * count;
            if (next < 0)
                return refuse(c, DEPMS_ERR_BELOW);
            if (next >= total)
                return refuse(c, DEPMS_ERR_PAST);
            break;
        }
        int32_t wanted = count > 1 ? count : 1;
        for (next = current; next >= 0 && next < total; next += step)
            if (frame_of_unit(c, m, next, unit_name, flag) && --wanted == 0)
                break;
        if (next < 0 || next >= total) {
            caxer1push(c, direction == 1 ? DEPMS_ERR_NO_LOWER_UNIT : DEPMS_ERR_NO_HIGHER_UNIT, unit_name);
            return caxercode(c);
        }
        break;
    }
    default:
        return refuse(c, DEPMS_ERR_RANGE);
    }
    m->index = next;
    return caoblnotify(c, m->observers, reinterpret_cast<uintptr_t>(m), 1);
}

uint32_t dep_scope_check(ca_context *c, dep_stack_scope *m)
{
    if (!dep_scope_chosen(m))
        return 0;
    depms_request q{};
    q.mask = 0x08;
    q.index = kCurrent;
    const uint32_t status = depmsget(c, m, &q);
    if (status == 0)
        return 0;
    if (status != DEPMS_ERR_RANGE && status != DEPMS_ERR_NONE && status != DEPXC_ERR_NO_STACK)
        return status;
    caxerpop(c);
    return depmsresetscope(c, m);
}

uint32_t depmsresetscope(ca_context *c, dep_stack_scope *m)
{
    if (!m)
        return refuse(c, DEPMS_ERR_NONE);
    int32_t index = kLast;
    dep_execution *e = nullptr;
    void *frame = nullptr;
    if (resolve(c, m, index, &e, &frame)) {
        caxerpop(c);
        index = kLast;
    }
    m->index = index;
    return 0;
}
