// Relations and master-detail coordination: relation lookup and properties, and the
// coordination the interpreter runs before a step that may change a master block's current
// record.
//
// Coordination moves through the run's status byte: 0 idle; 1 the details are being cleared
// (ON-CLEAR-DETAILS runs in a frame pushed above the step, and the step waits in its frame's
// list, marked 0x2000000, to be taken again); 3 clearing is done; 2 the step has been handed to
// the navigation engine from a frame of ON-POPULATE-DETAILS, whose body runs once the master
// has moved. The interpreter ends the coordination when it next waits for the operator.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "ca_check.h"
#include "iffix.h"
#include "ifkzqn.h"
#include "ifrlf.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

constexpr char kSource[] = "if/iff/ifrlf";
// The first line holds trigger numbers for ifzmac_find_trigger. The two lines after it hold step
// codes, which are compared with a step's ifmi_ccd or appended to a frame as new steps.
constexpr int32_t kOnClearDetails = 43, kOnDelete = 48, kOnPopulateDetails = 56, kOnCheckDeleteMaster = 111;
constexpr int32_t kClearRecord = 62, kDeleteRecord = 63, kExecuteQuery = 77, kClearDetailsStep = -70;
constexpr int32_t kScrollUp = 12, kScrollDown = 13, kMouse = -55;

// Compares without regard to case. The stored name ends in a null while the other is counted, so
// the lengths must agree first, and a null stored name matches nothing. The casts matter because
// toupper is undefined for negative char values.
bool same_name(const char *stored, const char *name, size_t length)
{
    if (!stored || std::strlen(stored) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(stored[i])) != std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

const iffm *form_of(pifgc c, const iffm *form)
{
    // A form the caller gives wins, then the form of the current run, then the one in ifgc_cfm.
    // The result may still be null, so callers test it.
    if (form) return form;
    return c->current_run && c->current_run->form ? c->current_run->form : c->ifgc_cfm;
}

ifbk *block_named(pifgc c, const iffm *form, const char *name, size_t length)
{
    for (ifbk *b = form ? form->blocks : nullptr; b;) {
        if (same_name(b->name, name, length)) return b;
        // The blocks form a ring, so coming back to the first block ends the walk just as a null
        // link does.
        b = b->next == form->blocks ? nullptr : b->next;
    }
    (void)c;
    return nullptr;
}

// The relation a property call names: the one given, else the one found by name.
hifrl resolve(pifgc c, const char *name, size_t length, hifrl relation, const iffm *form, ifbk *block)
{
    // A relation handle takes precedence and the name is then not looked at. With neither handle
    // nor name, the lookup runs with position 0, which matches nothing because positions count
    // from 1, so the result is null.
    if (relation) return relation;
    hifrl found = nullptr;
    int32_t position = 0;
    ifbk *in = nullptr;
    return ifrlf_find_relation(c, name, length, 0, form, block, &found, &position, &in) == 0 ? found : nullptr;
}

void put(const char *text, char *buffer, size_t size, size_t *length)
{
    // Copies as much as fits and always terminates when there is any room. "CASCADING" into a
    // 5-byte buffer becomes "CASC" with length 4; a size of 0 writes nothing and reports 0. The
    // length reported is the kept one, so a caller can't tell from it that text was cut.
    const size_t n = text ? std::strlen(text) : 0;
    const size_t kept = size ? (n < size ? n : size - 1) : 0;
    if (size) {
        if (kept) std::memcpy(buffer, text, kept);
        buffer[kept] = '\0';
    }
    *length = kept;
}

uint8_t flag_of(int32_t property)
{
    // Maps the three yes/no properties to their bit in ifrl::flags. Any other property gives 0,
    // which tests as clear and changes nothing when set.
    return property == IFRLF_DEFERRED_COORDINATION          ? IFRL_DEFERRED
           : property == IFRLF_AUTOQUERY                    ? IFRL_AUTOQUERY
           : property == IFRLF_PREVENT_MASTERLESS_OPERATION ? IFRL_PREVENT_MASTERLESS
                                                            : 0;
}

bool queryable(const ifbk *block) { return block->runtime && (block->runtime->idy & IFBK_DATABASE); }

int32_t record_number(const ifbk *block, const ifrc_record *record)
{
    // Numbers count from 1, and 0 means the record is not in the block's list. The block must have
    // a runtime record.
    const auto &list = block->runtime->records;
    for (size_t n = 0; n < list.size(); ++n)
        if (list[n] == record) return int32_t(n + 1);
    return 0;
}

ifma *copy_args(pifgc c, const ifma *args)
{
    // `at` addresses the link that the next node belongs in, so the copies keep the order of the
    // originals and the first one needs no special case.
    ifma *chain = nullptr, **at = &chain;
    for (const ifma *a = args; a; a = a->ifma_nxt) {
        auto *node = static_cast<ifma *>(ifzmsg_calloc(c, sizeof(ifma)));
        if (!node) break;
        ifma_copy(c, node, a);
        *at = node;
        at = &node->ifma_nxt;
    }
    return chain;
}

// Gives a frame's current step the code, flags and arguments of another step.
void take_step(pifgc c, ifmc *frame, const ifmi *step)
{
    ifmi *current = frame->hifmi_cmi;
    current->ifmi_ccd = step->ifmi_ccd;
    current->ifmi_flg = step->ifmi_flg;
    // The arguments are copied rather than shared, so the frame's step has a chain of its own.
    current->ifmi_arg = copy_args(c, step->ifmi_arg);
}

// Puts a copy of the step back at the frame's position, to be taken again after the frames
// pushed above it have run.
int32_t requeue(pifgc c, ifmc *frame, const ifmi *step)
{
    // Finds the entry just before the frame's next step. When no step is waiting, position is null
    // and the walk ends at the last entry, so the copy goes to the end of the list.
    ifmi *before = frame->hifmi_head;
    while (before->next && before->next != frame->position) before = before->next;
    // A successful push leaves `before` on the new entry, which is why the flags and the position
    // below are set through it.
    if (iftm_push_entry(c, &before, step->ifmi_ccd, copy_args(c, step->ifmi_arg))) return 1;
    before->ifmi_flg = step->ifmi_flg;
    // The copy becomes the frame's next step, ahead of those that were already waiting.
    frame->position = before;
    return 0;
}

void end_coordination(ifxc *run)
{
    // The three fields describe one coordination and are reset together; -3 stands in the
    // operation field when none is under way.
    run->coordination_status = IFRLF_IDLE;
    run->coordination_operation = -3;
    run->coordination_block = nullptr;
}

// Status 3 or 2: the step goes to the navigation engine from a frame of ON-POPULATE-DETAILS.
int32_t populate(pifgc c, ifxc *run, ifbk *block, ifmi *step)
{
    const ifzmac_trigger_entry *t = ifzmac_find_trigger(c, kOnPopulateDetails, block, nullptr);
    if (!t) {
        // With no trigger to run, a coordination that has just finished clearing ends here. One
        // that is already populating keeps its status, and the step goes on in its own frame in
        // both cases.
        if (run->coordination_status == IFRLF_CLEARED) end_coordination(run);
        return 0;
    }
    // True for the step that began the coordination, false for later steps met while the status is
    // already 2. The first gets a plain frame; the later ones get a frame with
    // IFMC_RESET_COORDINATION.
    const bool cleared = run->coordination_status == IFRLF_CLEARED;
    if (cleared) {
        step->ifmi_flg |= IFMI_DETAILS_CLEARED;
        run->coordination_status = IFRLF_POPULATING;
    }
    // Copied after the flag is set and before the frame is pushed, so the new frame's step carries
    // IFMI_DETAILS_CLEARED and does not depend on the old step after the push.
    const ifmi copy = *step;
    ifmc *p = ifdff_push_frame(c, IFMC_INTERACTIVE, t, nullptr, cleared ? 0 : IFMC_RESET_COORDINATION);
    if (!p) {
        ifzmsg_issue(c, 61);
        return 1;
    }
    take_step(c, p, &copy);
    return 0;
}

} // namespace

// Looks up in one of three ways: without a name, by position among the block's relations; with a
// "block.relation" name, in that block alone; with a plain name, through the ring of blocks.
// Returns 0 when found and 1 when not. On failure the relation is null, but the found position and
// block are left as they were, so callers must test the result first.
int32_t ifrlf_find_relation(pifgc c, const char *name, size_t length, int32_t position, const iffm *form, ifbk *block,
                            hifrl *relation, int32_t *found_position, ifbk **found_block)
{
    *relation = nullptr;
    form = form_of(c, form);
    if (!name) {
        int32_t n = 0;
        // Positions count from 1: position 2 gives the second relation on the block's list. A null
        // block, or a position past the end, finds nothing.
        for (hifrl r = block ? block->relations : nullptr; r; r = r->next)
            if (++n == position) return *relation = r, *found_position = n, *found_block = block, 0;
        return 1;
    }
    // The name is counted and need not end in a null, hence memchr. For "ORDERS.LINES" with length
    // 12, the point is at offset 6, so the block name has 6 characters and the relation name 12 -
    // 7 = 5.
    if (const char *point = static_cast<const char *>(std::memchr(name, '.', length))) {
        ifbk *owner = block_named(c, form, name, size_t(point - name));
        if (!owner) return 1;
        const char *rest = point + 1;
        const size_t rest_length = length - size_t(rest - name);
        int32_t n = 0;
        for (hifrl r = owner->relations; r; r = r->next) {
            ++n;
            if (same_name(r->name, rest, rest_length) && r->master == owner)
                return *relation = r, *found_position = n, *found_block = owner, 0;
        }
        return 1;
    }
    // The search begins at the block given, else at the run's current block, else at the form's
    // first block. When several blocks have a relation of the same name, the starting block
    // therefore decides which one is found.
    ifbk *start = block ? block : c->current_run && c->current_run->block ? c->current_run->block
                                  : form                                 ? form->blocks
                                                                         : nullptr;
    ifbk *b = start;
    while (b) {
        int32_t n = 0;
        for (hifrl r = b->relations; r; r = r->next) {
            ++n;
            if (same_name(r->name, name, length)) return *relation = r, *found_position = n, *found_block = b, 0;
        }
        // The walk ends on returning to where it began, not at the form's first block, so starting
        // in the middle of the ring still covers the blocks before it.
        b = b->next == start ? nullptr : b->next;
    }
    return 1;
}

// Every property is answered as text through put, so a short buffer truncates it. Relations and
// blocks that don't exist give an empty string with return 0; 1 means the relation was not found
// or the property number is unknown.
int32_t ifrlf_relation_property(pifgc c, const char *name, size_t length, hifrl relation, const iffm *form,
                                ifbk *block, int32_t property, char *buffer, size_t size, size_t *out_length)
{
    *out_length = 0;
    hifrl r = resolve(c, name, length, relation, form, block);
    if (!r) return 1;
    // Indexed by deletion_mode, so the order must follow IFRL_CASCADING 0, IFRL_ISOLATED 1 and
    // IFRL_NON_ISOLATED 2.
    static const char *const kDeletes[] = {"CASCADING", "ISOLATED", "NON_ISOLATED"};
    switch (property) {
    case IFRLF_RELATION_NAME: put(r->name, buffer, size, out_length); return 0;
    case IFRLF_MASTER_NAME: put(r->master ? r->master->name : "", buffer, size, out_length); return 0;
    case IFRLF_DETAIL_NAME: put(r->detail ? r->detail->name : "", buffer, size, out_length); return 0;
    case IFRLF_DEFERRED_COORDINATION:
    case IFRLF_AUTOQUERY:
    case IFRLF_PREVENT_MASTERLESS_OPERATION:
        put(r->flags & flag_of(property) ? "TRUE" : "FALSE", buffer, size, out_length);
        return 0;
    // Follows the list of the same master, whereas IFRLF_NEXT_DETAIL_RELATION below follows the
    // relations that share this one's detail block.
    case IFRLF_NEXT_RELATION: put(r->next ? r->next->name : "", buffer, size, out_length); return 0;
    case IFRLF_MASTER_DELETES:
        put(r->deletion_mode >= 0 && r->deletion_mode <= 2 ? kDeletes[r->deletion_mode] : "", buffer, size,
            out_length);
        return 0;
    case IFRLF_NEXT_DETAIL_RELATION: {
        hifrl next = ifrlf_next_relation(c, r, nullptr);
        put(next ? next->name : "", buffer, size, out_length);
        return 0;
    }
    default: ifzmsg_issue(c, 193); return 1;
    }
}

int32_t ifrlf_set_relation_property(pifgc c, const char *name, size_t length, hifrl relation, const iffm *form,
                                    ifbk *block, int32_t property, int32_t value)
{
    hifrl r = resolve(c, name, length, relation, form, block);
    if (!r) return 1;
    switch (property) {
    case IFRLF_DEFERRED_COORDINATION:
    case IFRLF_AUTOQUERY:
    case IFRLF_PREVENT_MASTERLESS_OPERATION:
        // Tested before anything is written, so a value other than set or clear leaves the
        // relation unchanged.
        if (value != IFRLF_VALUE_SET && value != IFRLF_VALUE_CLEAR)
            return ifzmsg_issue(c, 278), 1;
        // Touches one bit and keeps the others: clearing IFRLF_AUTOQUERY (0x2) in flags 0x3 leaves
        // 0x1. The casts bring the int result of the operators back to the field's 8 bits.
        r->flags =
            value == IFRLF_VALUE_SET ? uint8_t(r->flags | flag_of(property)) : uint8_t(r->flags & ~flag_of(property));
        return 0;
    case IFRLF_MASTER_DELETES:
        if (value < IFRLF_VALUE_CASCADING || value > IFRLF_VALUE_NON_ISOLATED)
            return ifzmsg_issue(c, 278), 1;
        // The setter's codes 3, 4 and 5 are not the stored modes; they become 0, 1 and 2.
        r->deletion_mode = value == IFRLF_VALUE_CASCADING  ? IFRL_CASCADING
                           : value == IFRLF_VALUE_ISOLATED ? IFRL_ISOLATED
                                                           : IFRL_NON_ISOLATED;
        return 0;
    // These properties can be read but not set. The call issues message 194, changes nothing and
    // still returns 0, unlike an unknown property, which returns 1.
    case IFRLF_RELATION_NAME:
    case IFRLF_MASTER_NAME:
    case IFRLF_DETAIL_NAME:
    case IFRLF_NEXT_RELATION:
    case IFRLF_NEXT_DETAIL_RELATION: ifzmsg_issue(c, 194); return 0;
    default: ifzmsg_issue(c, 193); return 1;
    }
}

hifrl ifrlf_next_relation(pifgc, hifrl relation, ifbk *block)
{
    // Exactly one of the two arguments must be given: a block asks for the first relation in which
    // it is the detail, a relation asks for the one after it.
    IFZ_CHECK((relation == nullptr) != (block == nullptr), kSource);
    if (block) return block->detail_relations ? block->detail_relations[0] : nullptr;
    ifbk *detail = relation->detail;
    if (!detail || !detail->detail_relations) return nullptr;
    // detail_relations ends with a null entry, so r[1] can be read even for the last relation and
    // is then the null that says there is no next one.
    for (ifrl *const *r = detail->detail_relations; *r; ++r)
        if (*r == relation) return r[1];
    return nullptr;
}

hifrl ifrlf_first_autoquery_relation(pifgc, ifbk *block)
{
    // A block that is nobody's detail may have no array at all, so the pointer is tested along
    // with the terminating null.
    for (ifrl *const *r = block->detail_relations; r && *r; ++r)
        if ((*r)->flags & IFRL_AUTOQUERY) return *r;
    return nullptr;
}

int32_t ifrlf_relation_flag(pifgc, hifrl relation, int32_t property, int32_t wanted)
{
    const bool set = relation->flags & flag_of(property);
    // Any `wanted` other than 1 asks whether the flag is clear. With IFRLF_VALUE_CLEAR (2) and the
    // flag not set, both sides are false and the answer is 1.
    return set == (wanted == 1);
}

int32_t ifrlf_master_record_status(pifgc c, hifrl relation)
{
    ifbk *master = relation->master;
    // Without a master, or before the master has its runtime record, there is no current record to
    // ask about and the status is 0.
    if (!master || !master->runtime) return 0;
    return ifdff_record_status(c, master->runtime->current, master);
}

int32_t ifrlf_is_detail_of(pifgc c, ifbk *block, ifbk *other)
{
    // A chain of relations that comes back to a block it passed is not followed round again.
    struct walk {
        static bool below(ifbk *b, ifbk *other, int32_t depth)
        {
            // Direct details are examined at depth 0, so a block up to 65 relations down can be
            // found. Beyond that the answer is no, which also ends the recursion when relations
            // form a ring.
            if (depth > 64) return false;
            // Tests the detail itself before going below it, so both direct and indirect details
            // count.
            for (hifrl r = b->relations; r; r = r->next)
                if (r->detail == other || (r->detail && below(r->detail, other, depth + 1))) return true;
            return false;
        }
    };
    (void)c;
    return walk::below(block, other, 0);
}

void ifrlf_append_step(pifgc c, ifmc *frame, int32_t code, const ifzmac_trigger_entry *trigger, int32_t mark)
{
    // The frame's list must have a head entry; the new step goes after the last one. If the push
    // fails, the frame is left as it was and the caller is not told.
    ifmi *last = frame->hifmi_head;
    while (last->next) last = last->next;
    ifma *argument = trigger ? ifma_new_object_arg(c, trigger) : nullptr;
    if (iftm_push_entry(c, &last, code, argument)) return;
    if (mark) last->ifmi_flg |= IFMI_PASSED_OVER;
    // Steps still waiting in the frame come first.
    if (!frame->position) frame->position = last;
}

// Returns 2012 when a query step has been added to the frame and 0 when there is nothing to do:
// the block has no runtime record, its records already belong to the master's current one, no
// relation to it asks for autoquery, or it is not a database block.
int32_t ifrlf_autoquery_detail(pifgc c, ifbk *block, ifmc *frame)
{
    if (!block->runtime || (block->runtime->persistent & IFBK_COORDINATED)) return 0;
    if (!ifrlf_first_autoquery_relation(c, block) || !queryable(block)) return 0;
    ifrlf_append_step(c, frame, kExecuteQuery, nullptr, 0);
    return 2012;
}

// Returns 0 when the step may go on, 2012 when it has been put back to wait for the frames pushed
// above it, and 7 after message 61 when a frame or step can't be made while clearing is being set
// up. A failure to push the populating frame returns 1.
int32_t ifrlf_coordinate(pifgc c, ifxc *run, ifbk *block, ifmc *frame)
{
    ifmi *step = frame->hifmi_cmi;
    const int32_t code = step->ifmi_ccd;
    // Nothing is coordinated in query state, for steps not flagged as able to change the record,
    // or without a block.
    if (run->query_state || !(step->ifmi_flg & IFMI_MAY_CHANGE_RECORD) || !block) return 0;
    if ((code == kScrollUp || code == kScrollDown || code == kMouse) && step->ifmi_arg) {
        // The step names an item and a record: that item's block is the one to coordinate.
        const ifma *item_arg = step->ifmi_arg;
        const ifma *number_arg = item_arg->ifma_nxt;
        // The arguments of a scroll are item, another value, record number; those of the mouse
        // step are item, record number. The number is therefore third for a scroll and second for
        // the mouse, and a mouse step with a third argument is not coordinated.
        if (code != kMouse && number_arg) number_arg = number_arg->ifma_nxt;
        if (code == kMouse && number_arg && number_arg->ifma_nxt) return 0;
        iffih item = nullptr;
        const iffm *form = form_of(c, nullptr);
        if (item_arg->ifma_typ == IFMA_TEXT && item_arg->text &&
            iffi_find_item(c, form, item_arg->text, std::strlen(item_arg->text), &item, nullptr, 0) == 0 && item) {
            ifbk *owner = iffix_item_block(c, item);
            if (!owner) owner = block;
            // Landing on the record that is already current changes no master record, so there is
            // nothing to clear. The exception is an owner that is itself an autoquery detail still
            // waiting for its records: it goes on to be coordinated.
            if (owner->runtime && number_arg && number_arg->ifma_typ == IFMA_NUMBER &&
                number_arg->number == record_number(owner, owner->runtime->current) &&
                ((owner->runtime->persistent & IFBK_COORDINATED) || !ifrlf_first_autoquery_relation(c, owner) ||
                 !queryable(owner)))
                return 0;
            block = owner;
        }
    }
    // A block with no relations is master of nothing. This comes after the switch to the item's
    // block, since that is the one that counts.
    if (!block->relations) return 0;
    switch (run->coordination_status) {
    case IFRLF_IDLE: {
        // When a commit deletes the record and the block has an ON-DELETE trigger, the step goes
        // on without coordination.
        if (code == kDeleteRecord && frame->kind == IFMC_COMMIT && ifzmac_find_trigger(c, kOnDelete, block, nullptr))
            return 0;
        // Set before any frame is pushed, so steps run by the clearing trigger find status 1 and
        // do not start a second coordination.
        run->coordination_status = IFRLF_CLEARING;
        run->coordination_operation = code;
        run->coordination_block = block;
        const ifzmac_trigger_entry *clear = ifzmac_find_trigger(c, kOnClearDetails, block, nullptr);
        if (code == kClearRecord) {
            // Copied before the pushes, for the clearing frame further down. The populating frame
            // is pushed first and the clearing frame on top of it, so the details are cleared
            // before they are populated.
            const ifmi copy = *step;
            if (const ifzmac_trigger_entry *p = ifzmac_find_trigger(c, kOnPopulateDetails, block, nullptr))
                if (!ifdff_push_frame(c, IFMC_INTERACTIVE, p, nullptr, IFMC_RESET_COORDINATION))
                    return ifzmsg_issue(c, 61), 7;
            if (clear) {
                ifmc *clearing = ifdff_push_frame(c, IFMC_INTERACTIVE, clear, nullptr, IFMC_CLEAR_DETAILS);
                if (!clearing) return ifzmsg_issue(c, 61), 7;
                take_step(c, clearing, &copy);
            }
            return 0;
        }
        // The flags go on before requeue copies them. When the copy is taken again,
        // IFMI_DETAILS_CLEARED is what tells it from the trigger's own steps and moves the status
        // from 1 to 3.
        step->ifmi_flg |= IFMI_PASSED_OVER | IFMI_DETAILS_CLEARED;
        if (!clear) return 0;
        if (requeue(c, frame, step) || !ifdff_push_frame(c, IFMC_INTERACTIVE, clear, nullptr, 0))
            return ifzmsg_issue(c, 61), 7;
        // Pushed last and so on top: ON-CHECK-DELETE-MASTER runs before the details are cleared.
        if (code == kDeleteRecord)
            if (const ifzmac_trigger_entry *check = ifzmac_find_trigger(c, kOnCheckDeleteMaster, block, nullptr))
                if (!ifdff_push_frame(c, IFMC_INTERACTIVE, check, nullptr, 0)) return ifzmsg_issue(c, 61), 7;
        return 2012;
    }
    case IFRLF_CLEARING:
        // The step that began the coordination has come back. The status becomes 3, and populate
        // turns it into 2 when there is a trigger or back to 0 when there is none.
        if (step->ifmi_flg & IFMI_DETAILS_CLEARED) {
            run->coordination_status = IFRLF_CLEARED;
            return populate(c, run, block, step);
        }
        // A step of the clearing trigger may itself change the record of a block that is a master.
        // That block's own clearing is added to the end of the frame as a step carrying the
        // trigger, so clearing reaches further levels without restarting the coordination.
        if (const ifzmac_trigger_entry *clear = ifzmac_find_trigger(c, kOnClearDetails, block, nullptr))
            ifrlf_append_step(c, frame, kClearDetailsStep, clear, 1);
        return 0;
    case IFRLF_CLEARED:
    case IFRLF_POPULATING: return populate(c, run, block, step);
    // A negated string literal is false, so this check fails whenever it is reached; the text is
    // there to name the cause.
    default: IFZ_CHECK(!"coordination status", kSource); return 1;
    }
}
