// The session's package instances: one per loaded unit that has been entered, each with its
// own heap and one slot word per dependency position. Instances are created on first
// reference, reset when their unit is recompiled or reloaded, and reused afterwards.
#include "engine_internal.h"

#include <cstring>

// Holds the session's package instances in an array of pointers that is searched linearly by the
// unit's slot and grows ten places at a time. qropci must run first, since the other functions
// read the array through the session globals. A record whose unit is null is vacant: reset leaves
// it in the array and pcmamo fills it again. References come in through pcm_referenced, which
// resolves a dependency to a unit, and go on to pcm_module, which finds or makes the instance and
// ties it to its body through slots[0].
void qropci(runtime_session *s)
{
    session_globals *g = s->globals;
    g->instance_capacity = 10;
    g->instance_count = 0;
    g->instance_tag = 2;
    g->instances = static_cast<package_instance **>(pmpalc(s, 10 * sizeof(package_instance *), 2));
    std::memset(g->instances, 0, 10 * sizeof(package_instance *));
}

// Makes an instance without looking for one the slot already has, so callers in this code ask
// pcmgmo first.
package_instance *pcmamo(runtime_session *s, int32_t slot)
{
    library_unit *u = qro_unit(s, slot);
    if (!u)
        pppjmp(s, 50201);
    session_globals *g = s->globals;
    int32_t i = 0;
    // Stops at the first place with no record or a vacant one, so gaps are filled before the count
    // rises.
    while (i < g->instance_count && g->instances[i] && g->instances[i]->unit)
        ++i;
    if (i == g->instance_count) {
        ++g->instance_count;
        // With 10 places in use i is 10 and the count becomes 11, so the array goes from 10 to 20
        // pointers.
        if (g->instance_count > g->instance_capacity) {
            uint32_t old = static_cast<uint32_t>(g->instance_capacity) * sizeof(package_instance *);
            g->instances = static_cast<package_instance **>(
                pmprlc(s, g->instances, old, old + 10 * sizeof(package_instance *), 2));
            // Clears from the old capacity, here places 10 to 19, so the capacity may only be
            // raised afterwards.
            std::memset(g->instances + g->instance_capacity, 0, 10 * sizeof(package_instance *));
            g->instance_capacity += 10;
        }
    }
    if (!g->instances[i])
        g->instances[i] = static_cast<package_instance *>(pmpalc(s, sizeof(package_instance), 2));
    package_instance *p = g->instances[i];
    std::memset(p, 0, sizeof *p);
    p->unit = u;
    // Slot 0 is written below even for a unit without dependencies, so there must be at least one
    // word.
    p->slot_count = u->dep_count > 0 ? u->dep_count : 1;
    p->slots = static_cast<void **>(pmpalc(s, static_cast<uint32_t>(p->slot_count) * sizeof(void *), 2));
    std::memset(p->slots, 0, static_cast<size_t>(p->slot_count) * sizeof(void *));
    // An instance stands as its own body until pcm_module puts another one here.
    p->slots[0] = p;
    hepcre(s, &p->heap, 10, 10);
    hepmar(s, &p->heap);
    return p;
}

package_instance *pcmgmo(runtime_session *s, int32_t slot)
{
    session_globals *g = s->globals;
    for (int32_t i = 0; i < g->instance_count; ++i)
        if (g->instances[i] && g->instances[i]->unit && g->instances[i]->unit->slot == slot)
            return g->instances[i];
    return nullptr;
}

// The slot words are freed by slot_count, so the record is cleared last; the null unit then marks
// it vacant.
static void reset(runtime_session *s, package_instance *p)
{
    hepdes(s, &p->heap);
    pmpfre(s, p->slots, static_cast<uint32_t>(p->slot_count) * sizeof(void *), 2);
    std::memset(p, 0, sizeof *p);
}

void pcmfme(runtime_session *s, int32_t slot)
{
    session_globals *g = s->globals;
    for (int32_t i = 0; i < g->instance_count; ++i)
        if (g->instances[i] && g->instances[i]->unit && g->instances[i]->unit->slot == slot)
            reset(s, g->instances[i]);
}

static void free_session_heap(session_globals *g, runtime_session *s)
{
    if (g->session_heap) {
        hepdes(s, g->session_heap);
        pmpfre(s, g->session_heap, sizeof(mark_heap), 2);
        g->session_heap = nullptr;
    }
}

void pcm_reset_instances(runtime_session *s)
{
    session_globals *g = s->globals;
    for (int32_t i = 0; i < g->instance_count; ++i)
        if (g->instances[i] && g->instances[i]->unit)
            reset(s, g->instances[i]);
    free_session_heap(g, s);
}

void pcm_free_instances(runtime_session *s)
{
    session_globals *g = s->globals;
    for (int32_t i = 0; i < g->instance_count; ++i) {
        if (package_instance *p = g->instances[i]) {
            // The heap and slot words are reached through the record, so they go before it does.
            if (p->unit)
                reset(s, p);
            pmpfre(s, p, sizeof *p, 2);
        }
    }
    free_session_heap(g, s);
    pmpfre(s, g->instances, static_cast<uint32_t>(g->instance_capacity) * sizeof(package_instance *), 2);
    g->instances = nullptr;
    g->instance_count = g->instance_capacity = 0;
}

package_instance *pcm_module(runtime_session *s, library_unit *u)
{
    // An existing instance returns at once, so its body link is set only when the instance is
    // made.
    package_instance *p = pcmgmo(s, u->slot);
    if (p)
        return p;
    // A host that supplies STANDARD itself keeps it as the session's own unit in slot 1,
    // whose body is found as any package's is.
    if ((u->kind == UNIT_SPEC || u->slot == 1) && u->body_slot == 0 && u->name) {
        name_record r{u->name->name, u->name->database, u->name->owner, 0, 3, 0};
        u->body_slot = plpglu(s, &r, 13, u->parent);
    }
    p = pcmamo(s, u->slot);
    if (u->body_slot) {
        package_instance *body = pcmgmo(s, u->body_slot);
        // This second pcmamo may move the array, but p stays valid because records are allocated
        // apart from it.
        if (!body)
            body = pcmamo(s, u->body_slot);
        p->slots[0] = body;
    }
    return p;
}

package_instance *pcm_referenced(runtime_session *s, int32_t *pending, package_instance *caller, int32_t k)
{
    if (s->failure)
        pppjmp(s, 52202);
    library_unit *cu = caller->unit;
    if (k < 0 || k >= cu->dep_count)
        pppjmp(s, 52201);
    int32_t slot = cu->deps[k];
    library_unit *u = qro_unit(s, slot);
    // A unit with no body recorded is looked up again by name from the caller's parent. With no
    // unit there is no name either, so that case ends in the pending error and a null result, not
    // in pppjmp.
    if (!u || u->body_slot == 0) {
        const name_record *n = u && u->name ? u->name : nullptr;
        int32_t found = 0;
        if (n) {
            name_record r = *n;
            found = plpglu(s, &r, 13, cu->parent);
        }
        if (!found) {
            *pending = QRO_STATUS_PROGRAM_ERROR;
            return nullptr;
        }
        slot = found;
        u = qro_unit(s, slot);
    }
    package_instance *p = pcm_module(s, u);
    // Renewed on each reference that gets this far, even when the instance already existed.
    if (s->globals->ops->unit_value && u->name && u->name->name)
        u->host_value = s->globals->ops->unit_value(s, u->name->name);
    return p;
}
