// Formatting instances: the per-object formatting state that mirrors the layout object tree,
// created, copied and released as trees.
//
// Ownership: every text a record holds (printer codes, link texts, escape texts, the text
// buffer) belongs to that record alone and is freed with it; a copy duplicates what it keeps
// and starts without link texts. The one thing records share is a repeating frame's group
// column state, which is counted: the last release frees it.
#include <cstdio>
#include <cstring>

#include "format.h"
#include "format_internal.h"

namespace {

// Builds, duplicates, resets and frees trees of formatting records that run parallel to the layout
// objects. Siblings hang on next, enclosed objects on body, and a repeating frame's repetitions on
// two further lists, and the create, copy, reset and release code recurses over these links. Reset
// depends on the order in which creation linked the records, since a record does not point back to
// its object. Creation and copying clean up through release when they fail, so a half-built record
// must be releasable at every step. The last functions move escape texts from a record to the
// formatter state, where they wait for the page.
fmt_instance *make(run_context *rc, uint16_t kind)
{
    auto *inst = static_cast<fmt_instance *>(fmt_alloc(rc, sizeof(fmt_instance)));
    if (!inst)
        return nullptr;
    inst->kind = kind;
    inst->state_word = 1;
    inst->first_fit = 1;
    inst->mark = kind == LOBJ_REPEATING_FRAME ? 1 : 0;
    return inst;
}

// The chain of instances of a list of objects, linked by next.
uint32_t create_chain(run_context *rc, fmt_lobj *const *objects, uint16_t count, fmt_instance **out)
{
    *out = nullptr;
    fmt_instance **tail = out;
    for (uint16_t i = 0; i < count; ++i) {
        // On failure the records made so far stay linked from out, and inst_create frees them by
        // releasing the enclosing instance.
        if (uint32_t status = inst_create(rc, objects[i], 20, tail))
            return status;
        // Success may come without a record, for a null object or kind 3. The tail then stays put
        // and the next object fills the same place, so the chain has no gaps.
        if (*tail)
            tail = &(*tail)->next;
    }
    return 0;
}

} // namespace

// Kind 20 means the object's own kind; any other value overrides it. A null result with status 0
// is normal, so callers must test the pointer as well as the status.
uint32_t inst_create(run_context *rc, const fmt_lobj *object, uint16_t kind, fmt_instance **out)
{
    *out = nullptr;
    if (!object)
        return 0;
    const uint16_t k = kind == 20 ? object->kind : kind;
    if (k == 3)
        return 0;
    fmt_instance *inst = make(rc, k);
    if (!inst)
        return FMT_ERR_ALLOC;
    if (k == LOBJ_REPEATING_FRAME) {
        if (uint32_t status = grpstate_hold(rc, nullptr, &inst->group_state)) {
            // Nothing hangs on the record yet, so freeing it alone is enough; once children may
            // exist, the full release is needed.
            fmt_free(rc, inst);
            return status;
        }
    }
    // A repeating frame gets no body here, only its group state.
    if (k == LOBJ_FRAME || k == 1) {
        if (uint32_t status = create_chain(rc, object->children, object->child_count, &inst->body)) {
            inst_release_all(rc, inst);
            return status;
        }
    }
    *out = inst;
    return 0;
}

uint32_t inst_copy(run_context *rc, const fmt_instance *instance, int32_t with_chains,
                   int32_t with_next, fmt_instance **copy)
{
    *copy = nullptr;
    if (!instance)
        return 0;
    auto *c = static_cast<fmt_instance *>(fmt_alloc(rc, sizeof(fmt_instance)));
    if (!c)
        return FMT_ERR_ALLOC;
    *c = *instance;
    // Nothing the source owns may stay shared: each pointer is replaced by the copy's own.
    c->first_chain = c->second_chain = c->next = c->body = nullptr;
    // The structure assignment copied the source's pointers; any left in place would be freed
    // twice, once with each record.
    c->repetitions[0] = c->repetitions[1] = nullptr;
    for (char *&link : c->links)
        link = nullptr;
    // One flag collects the failures of all the text copies, so the status is judged once, after
    // every text pointer belongs to the copy.
    bool failed = false;
    c->printer_before = fmt_strdup(rc, instance->printer_before, &failed);
    c->printer_after = fmt_strdup(rc, instance->printer_after, &failed);
    for (int i = 0; i < 6; ++i)
        c->escapes[i] = fmt_strdup(rc, instance->escapes[i], &failed);
    c->text = fmt_strdup(rc, instance->text, &failed);
    // The assignment has already duplicated this pointer, so the count must go up before any path
    // that can release the copy; otherwise the cleanup would drop a share that the source still
    // holds.
    if (c->group_state)
        grpstate_share(rc, c->group_state);
    uint32_t status = failed ? FMT_ERR_ALLOC : 0;
    if (!status && with_chains) {
        if (!status)
            status = inst_copy(rc, instance->first_chain, 1, 1, &c->first_chain);
        if (!status)
            status = inst_copy(rc, instance->second_chain, 1, 1, &c->second_chain);
    }
    if (!status && with_next)
        status = inst_copy(rc, instance->next, 1, 1, &c->next);
    // The body and the first repetition list are copied whatever the two flags say; the flags
    // cover only the chains and the next record.
    if (!status && instance->body)
        status = inst_copy(rc, instance->body, 1, 1, &c->body);
    if (!status && instance->repetitions[0]) {
        // Repetitions are copied record by record with their marks cleared; the free list
        // starts empty.
        status = inst_copy(rc, instance->repetitions[0], 1, 1, &c->repetitions[0]);
        for (fmt_instance *r = c->repetitions[0]; r; r = r->next)
            r->mark = 0;
    }
    // Each pointer in the copy is by now either null or its own, so a partial copy can be released
    // like a complete one.
    if (status) {
        inst_release_all(rc, c);
        return status;
    }
    *copy = c;
    return 0;
}

uint32_t inst_copy_all(run_context *rc, const fmt_instance *instance, fmt_instance **copy)
{
    return inst_copy(rc, instance, 1, 1, copy);
}

// Leaves out the chains and the following siblings, yet still takes the whole body and the first
// repetition list.
uint32_t inst_copy_one(run_context *rc, const fmt_instance *instance, fmt_instance **copy)
{
    return inst_copy(rc, instance, 0, 0, copy);
}

// The flags decide what outlives the record: with a flag at 0, those chains or siblings are left
// alone and the caller must already hold them elsewhere. Everything else goes with the record, the
// body and both repetition lists included.
void inst_release(run_context *rc, fmt_instance *instance, int32_t with_chains, int32_t with_next)
{
    if (!instance)
        return;
    if (with_chains) {
        inst_release(rc, instance->first_chain, 1, 1);
        inst_release(rc, instance->second_chain, 1, 1);
    }
    if (with_next)
        inst_release(rc, instance->next, 1, 1);
    inst_release(rc, instance->body, 1, 1);
    inst_release(rc, instance->repetitions[0], 1, 1);
    inst_release(rc, instance->repetitions[1], 1, 1);
    fmt_free(rc, instance->printer_before);
    fmt_free(rc, instance->printer_after);
    for (char *link : instance->links)
        fmt_free(rc, link);
    for (char *escape : instance->escapes)
        fmt_free(rc, escape);
    fmt_free(rc, instance->text);
    grpstate_release(rc, &instance->group_state);
    fmt_free(rc, instance);
}

void inst_release_one(run_context *rc, fmt_instance *instance) { inst_release(rc, instance, 0, 0); }

void inst_release_all(run_context *rc, fmt_instance *instance) { inst_release(rc, instance, 1, 1); }

void inst_release_with_chains(run_context *rc, fmt_instance *instance) { inst_release(rc, instance, 1, 0); }

void inst_release_repetitions(run_context *rc, const fmt_lobj *, fmt_instance *instance)
{
    if (!instance)
        return;
    for (fmt_instance *&chain : instance->repetitions) {
        // The list is unhooked before it is released, so the instance never points at freed
        // records.
        fmt_instance *first = chain;
        chain = nullptr;
        inst_release_all(rc, first);
    }
}

// Returns one record to its starting state without descending into the body; inst_reset_tree
// handles the enclosed objects.
uint32_t inst_reset(run_context *rc, const fmt_lobj *object, fmt_instance *instance, uint16_t kind)
{
    if (!instance || !object)
        return 0;
    const uint16_t k = kind == 20 ? object->kind : kind;
    instance->state_word = 1;
    instance->placements = 0;
    fmt_free(rc, instance->printer_before);
    fmt_free(rc, instance->printer_after);
    // The pointers are cleared because the record lives on, and a later reset or release would
    // otherwise free them again.
    instance->printer_before = instance->printer_after = nullptr;
    for (char *&link : instance->links) {
        fmt_free(rc, link);
        link = nullptr;
    }
    // The escape texts stay until the instance goes; only whether they are set starts again.
    for (uint8_t &type : instance->escape_types)
        type = 0;
    switch (k) {
    case LOBJ_REPEATING_FRAME:
        instance->mark = 1;
        // Releases the repetitions outright, which is why inst_reset_tree hides them before
        // calling when they are to be kept.
        inst_release_repetitions(rc, object, instance);
        grpstate_release(rc, &instance->group_state);
        break;
    case LOBJ_FIELD:
        fmt_free(rc, instance->text);
        instance->text = nullptr;
        // A field needs the same restart as a text, after dropping its text buffer.
        [[fallthrough]];
    case LOBJ_TEXT:
        instance->first_fit = 1;
        // A zero position makes the next fit begin at the first segment again.
        instance->position = txt_position{};
        break;
    default:
        break;
    }
    return 0;
}

namespace {

// A body's instances in step with the enclosed objects they were made from.
uint32_t reset_body(run_context *rc, const fmt_lobj *object, fmt_instance *body)
{
    fmt_instance *inst = body;
    for (uint16_t i = 0; i < object->child_count && inst; ++i) {
        const fmt_lobj *child = object->children[i];
        // Skips exactly the objects for which inst_create makes no record. For children A, null, B
        // the chain holds only A and B; stepping on at the null would reset B's place with the
        // wrong object.
        if (!child || child->kind == 3)
            continue;
        if (uint32_t status = inst_reset_tree(rc, child, inst, 20))
            return status;
        inst = inst->next;
    }
    return 0;
}

} // namespace

uint32_t inst_reset_tree(run_context *rc, const fmt_lobj *object, fmt_instance *instance, uint16_t kind)
{
    if (!instance || !object)
        return 0;
    const uint16_t k = kind == 20 ? object->kind : kind;
    // Here the instance heads a list, and each repetition's body is matched against the children
    // of the same object.
    if (k == LOBJ_REPETITION) {
        for (fmt_instance *r = instance; r; r = r->next) {
            if (uint32_t status = inst_reset(rc, object, r, LOBJ_REPETITION))
                return status;
            if (uint32_t status = reset_body(rc, object, r->body))
                return status;
        }
        return 0;
    }
    if (k == LOBJ_REPEATING_FRAME) {
        // The frame keeps its repetitions: they are reset, not released.
        fmt_instance *kept[2] = {instance->repetitions[0], instance->repetitions[1]};
        instance->repetitions[0] = instance->repetitions[1] = nullptr;
        const uint32_t status = inst_reset(rc, object, instance, k);
        // The lists are put back before the status is looked at, so a failed reset still leaves
        // the frame owning them.
        instance->repetitions[0] = kept[0];
        instance->repetitions[1] = kept[1];
        if (status)
            return status;
        for (fmt_instance *chain : kept)
            if (uint32_t s = inst_reset_tree(rc, object, chain, LOBJ_REPETITION))
                return s;
        return 0;
    }
    if (uint32_t status = inst_reset(rc, object, instance, k))
        return status;
    return k == LOBJ_FRAME ? reset_body(rc, object, instance->body) : 0;
}

uint32_t inst_set_escape(run_context *rc, fmt_instance *instance, int32_t which, const char *text,
                         uint8_t type)
{
    if (!instance || which < 0 || which >= 6)
        return 0;
    bool failed = false;
    // The new text is copied before the old one is freed, so a failure keeps the old text and the
    // argument may even be the stored text itself.
    char *copy = fmt_strdup(rc, text, &failed);
    if (failed)
        return FMT_ERR_ALLOC;
    fmt_free(rc, instance->escapes[which]);
    instance->escapes[which] = copy;
    // The type is non-zero only when a text is present, so inst_hand_over_escapes can test the
    // type alone.
    instance->escape_types[which] = copy ? type : 0;
    return 0;
}

namespace {

// Copies an escape text into its 257-byte buffer, made on first use.
uint32_t keep_escape(run_context *rc, char **buffer, const char *text)
{
    // The buffer is kept and overwritten by later texts, so it is allocated once.
    if (!*buffer) {
        *buffer = static_cast<char *>(fmt_alloc(rc, ESCAPE_TEXT_SIZE));
        if (!*buffer)
            return FMT_ERR_ALLOC;
    }
    // Longer texts are cut to leave room for the terminator: at a size of 257, 256 characters
    // remain.
    std::snprintf(*buffer, ESCAPE_TEXT_SIZE, "%s", text);
    return 0;
}

// Positions in an instance's escapes and escape_types arrays.
enum { ESCAPE_AFTER_REPORT = 1, ESCAPE_BEFORE_PAGE = 4, ESCAPE_AFTER_PAGE = 5 };

} // namespace

// The index must be 0 for before the page or 1 for after it, the two values fmt_take_page_escape
// accepts.
uint32_t fmt_keep_page_escape(run_context *rc, int32_t which, const char *text, uint8_t type)
{
    fmt_state *state = fmt_current_state(rc);
    if (!state)
        return 0;
    if (uint32_t status = keep_escape(rc, &state->page_escapes[which], text))
        return status;
    // Set only once the text is stored, so a non-zero type guarantees a buffer to the function
    // that takes it.
    state->page_escape_types[which] = type;
    return 0;
}

uint32_t inst_hand_over_escapes(run_context *rc, const fmt_instance *instance)
{
    fmt_state *state = fmt_current_state(rc);
    if (!state || !instance)
        return 0;
    for (int page = 0; page < 2; ++page) {
        const int which = page ? ESCAPE_AFTER_PAGE : ESCAPE_BEFORE_PAGE;
        // A slot without a type is passed over, so a text kept earlier for that page position
        // survives.
        if (!instance->escape_types[which])
            continue;
        if (uint32_t status = fmt_keep_page_escape(rc, page, instance->escapes[which], instance->escape_types[which]))
            return status;
    }
    if (instance->escape_types[ESCAPE_AFTER_REPORT]) {
        if (uint32_t status = keep_escape(rc, &state->after_report_escape, instance->escapes[ESCAPE_AFTER_REPORT]))
            return status;
        state->after_report_escape_type = instance->escape_types[ESCAPE_AFTER_REPORT];
    }
    return 0;
}

// Hands out a kept escape once and returns 1, or 0 when none is waiting. The type is always
// written; the text only on 1.
int32_t fmt_take_page_escape(run_context *rc, int32_t which, char *text, uint8_t *type)
{
    fmt_state *state = fmt_current_state(rc);
    *type = 0;
    if (!state || which < 0 || which > 1 || !state->page_escape_types[which])
        return 0;
    // Copies the whole buffer rather than up to the terminator, so the caller's text must have
    // ESCAPE_TEXT_SIZE bytes.
    std::memcpy(text, state->page_escapes[which], ESCAPE_TEXT_SIZE);
    *type = state->page_escape_types[which];
    // Clearing the type marks the slot as taken; the buffer stays for the next text.
    state->page_escape_types[which] = 0;
    return 1;
}
