// Block rules the engine asks before it acts on a block: whether a new record or a query is
// allowed (a detail whose relation prevents masterless operation needs a master record), the
// key and locking modes, a block's position in the form, its parts by number, its WHERE text
// shown with item names, the pending failure state, and the columns of a list of values.
#include <algorithm>
#include <cctype>
#include <new>
#include <string>
#include <cstdio>
#include <cstring>

#include "ifbkf.h"
#include "ca_check.h"
#include "db.h"
#include "iffix.h"
#include "ifrff.h"
#include "ic_units.h"
#include "icrg.h"
#include "ifrlf.h"
#include "ifz.h"

namespace {

// A detail relation of the block that prevents masterless operation while its master's
// current record has one of the statuses.
bool masterless(pifgc c, ifbk *block, int32_t first, int32_t second)
{
    // The array ends at a null entry, and a block without relations may have no array at all; both
    // end the walk with false.
    for (ifrl *const *r = block->detail_relations; r && *r; ++r) {
        if (!((*r)->flags & IFRL_PREVENT_MASTERLESS)) continue;
        const int32_t status = ifrlf_master_record_status(c, *r);
        if (status == first || status == second) return true;
    }
    return false;
}

} // namespace

// Runtime permissions are tested before the master relations, so a block that fails both reports
// the permission message. A master record with status INSERT still lets a detail record be
// created, but refuses a query with 318; a NEW master refuses both. Any operation other than 0 is
// judged as a query. A block without runtime state skips the permission test, but its relations
// still count.
int32_t ifbkf_operation_allowed(pifgc c, ifbk *block, int32_t operation, int32_t report)
{
    const ifbk_runtime *rt = block->runtime;
    int32_t refusal = -1;
    if (operation == 0) {
        if (rt && (rt->permissions & IFBK_NO_INSERT))
            refusal = 223;
        else if (masterless(c, block, IFDFF_NEW, IFDFF_NEW))
            refusal = 319;
    } else if (rt && (rt->permissions & IFBK_NO_QUERY)) {
        refusal = 310;
    } else if (masterless(c, block, IFDFF_NEW, IFDFF_INSERT)) {
        refusal = 318;
    }
    if (refusal < 0) return 1;
    // With report clear the caller gets the same answer and no message, so the rule can be asked
    // silently.
    if (report) ifzmsg_issue(c, refusal);
    return 0;
}

// The items form a ring whose last entry points back to the first, so the step turns a return to
// the head into null. An empty block also answers 1.
int32_t ifbkf_no_primary_key_items(pifgc, const ifbk *block)
{
    for (const iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (i->iffi_flg & IFFI_PRIMARY_KEY) return 0;
    return 1;
}

int32_t ifbkf_key_mode_unique(pifgc c, ifbk *block)
{
    // Cursors are closed only when the mode really changes; asking again for the mode in force
    // keeps them open.
    if (block->runtime && block->runtime->key_mode != IFBK_UNIQUE_KEY) {
        block->runtime->key_mode = IFBK_UNIQUE_KEY;
        ifkupd_close_block_cursors(c, block);
    }
    return 0;
}

int32_t ifbkf_key_mode_primary(pifgc c, ifbk *block, int32_t updateable)
{
    // Without runtime state there is no mode to keep, so the call succeeds before the primary-key
    // test and gives no message.
    if (!block->runtime) return 0;
    if (ifbkf_no_primary_key_items(c, block)) {
        ifzmsg_issue(c, 12, block->name);
        // Files the failure at once, together with whatever the message buffer holds by now. The
        // key mode and the cursors stay as they were.
        ifbk_record_failure(c);
        return 1;
    }
    // This runs before the mode is compared, so the bit is cleared on the key items even when the
    // non-updateable mode is already in force.
    if (!updateable)
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
            if (i->iffi_flg & IFFI_PRIMARY_KEY) i->iffi_flg &= ~0x40u;
    const int32_t mode = updateable ? IFBK_PRIMARY_KEY : IFBK_NON_UPDATEABLE_PRIMARY_KEY;
    if (block->runtime->key_mode != mode) {
        block->runtime->key_mode = mode;
        ifkupd_close_block_cursors(c, block);
    }
    return 0;
}

// 0 stands for a block that has no runtime state yet.
int32_t ifbkf_key_mode_word(pifgc, const ifbk *block) { return block->runtime ? block->runtime->key_mode : 0; }

int32_t ifbkf_locking_immediate(pifgc, ifbk *block)
{
    if (block->runtime) block->runtime->delayed = 0;
    return 0;
}

int32_t ifbkf_locking_delayed(pifgc, ifbk *block)
{
    if (block->runtime) block->runtime->delayed = 1;
    return 0;
}

int32_t ifbkf_locking_mode(pifgc, const ifbk *block)
{
    // A block without runtime state reads as immediate, although neither setter could store a mode
    // for it.
    return block->runtime && block->runtime->delayed ? IFBK_LOCKING_DELAYED : IFBK_LOCKING_IMMEDIATE;
}

// Positions count from 1, so 0 is free to mean that the block is not in the form, or that there is
// no form. The form of the current run is preferred; c->ifgc_cfm serves only when no run has one.
int32_t ifbk_block_position(pifgc c, const ifbk *block)
{
    const iffm *form = c->current_run && c->current_run->form ? c->current_run->form : c->ifgc_cfm;
    int32_t n = 0;
    for (const ifbk *b = form ? form->blocks : nullptr; b; b = b->next == form->blocks ? nullptr : b->next) {
        ++n;
        if (b == block) return n;
    }
    return 0;
}

// Clears what is still pending: the failing place, the message text, the pending code and text,
// and the connection's code. The fields ifbk_record_failure has already filed, such as error_text,
// database_code and message, are left alone, which lets that function end with this call.
int32_t ifbk_reset_failure(pifgc c)
{
    c->failing_record = nullptr;
    c->failing_item = nullptr;
    c->failing_number = 0;
    if (c->message_buffer) c->message_buffer[0] = '\0';
    if (ifbk_failure *f = ifbk_failure_state(c)) {
        f->pending_code = 0;
        f->pending_text.clear();
        f->has_pending_text = false;
    }
    // A code left here would be picked up by the next ifbk_take_db_error and reported for an
    // unrelated failure.
    if (c->common->connection) c->common->connection->return_code = 0;
    return 0;
}

// Does nothing unless both the failure state and a connection exist. A null text and an empty one
// both store an empty string; has_pending_text keeps them apart.
int32_t ifbk_take_db_error(pifgc c, const char *text)
{
    ifbk_failure *f = ifbk_failure_state(c);
    upi_logon_area *lda = c->common->connection;
    if (!f || !lda) return 0;
    f->pending_code = lda->return_code;
    if (c->message_buffer) {
        // Emptied first, so a connection with code 0 leaves an empty message and not the previous
        // one.
        c->message_buffer[0] = '\0';
        if (lda->return_code) {
            // Reading the message must not clear the code the failure reports.
            const int32_t code = lda->return_code;
            // The limit is fixed here, so the message buffer must have room for 1024 bytes.
            upigem(lda, c->message_buffer, 1024);
            lda->return_code = code;
        }
    }
    f->has_pending_text = text != nullptr;
    f->pending_text = text ? text : "";
    return 0;
}

// Keeps bare pointers and owns nothing. The record may be gone by the time the failure is filed,
// which is why ifbk_record_failure looks it up again before reading it.
int32_t ifbk_set_failure_position(pifgc c, const void *record, iffi_item *item, int32_t number)
{
    c->failing_record = record;
    c->failing_item = item;
    c->failing_number = number;
    return 0;
}

// Works in a fixed order: the failing place goes to the run, the item's value is copied, then the
// error text, code and message, and last the pending state is reset. Each copy has to come before
// the reset, which wipes its source.
int32_t ifbk_record_failure(pifgc c)
{
    ifxc *run = c->current_run;
    // With no failing item the run keeps the place of an earlier failure.
    if (run && c->failing_item) {
        run->failure_record = c->failing_record;
        run->failure_item = c->failing_item;
    }
    ifbk_failure *f = ifbk_failure_state(c);
    if (!f) return 0;
    f->item = c->failing_item;
    // The old value is dropped first, so a record that is gone or has no such slot leaves
    // has_value false instead of showing the value of the last failure.
    f->has_value = false;
    f->value.clear();
    // Only a record its item's block still holds is read: a failure kept from earlier may name
    // one that is gone.
    const ifbk *owner = c->failing_item ? iffix_item_block(c, c->failing_item) : nullptr;
    // Only the addresses are compared here, so a pointer to a record that no longer exists is
    // never followed.
    const bool held = owner && owner->runtime &&
                      std::find(owner->runtime->records.begin(), owner->runtime->records.end(), c->failing_record) !=
                          owner->runtime->records.end();
    if (c->failing_item && c->failing_record && held) {
        const auto *record = static_cast<const ifrc_record *>(c->failing_record);
        const size_t slot = size_t(c->failing_item->iffi_fdn);
        // A record's values may stop short of the item's slot, and a negative slot number means
        // there is no slot to read.
        if (c->failing_item->iffi_fdn >= 0 && slot < record->values.size()) {
            const iffr_value &v = record->values[slot];
            // A null value is filed as an empty string with has_value true, which differs from
            // having no value to show. Text is cut to the item's width: with width 5, "ABCDEFG" is
            // filed as "ABCDE".
            f->value = v.present ? v.text.substr(0, c->failing_item->width) : std::string();
            f->has_value = true;
        }
    }
    f->error_text = std::move(f->pending_text);
    f->database_code = f->pending_code;
    // No message was kept, so the database's own is fetched. That call overwrites the pending code
    // and text, so the error text is set aside first and put back afterwards, while the code is
    // taken afresh.
    if (c->message_buffer && !c->message_buffer[0]) {
        const std::string kept = f->error_text;
        const bool had = f->has_pending_text;
        ifbk_take_db_error(c, nullptr);
        f->database_code = f->pending_code;
        f->pending_text = kept;
        f->has_pending_text = had;
        f->error_text = std::move(f->pending_text);
    }
    // Copied before the reset below empties the buffer.
    f->message = c->message_buffer ? c->message_buffer : "";
    ifbk_reset_failure(c);
    // The failing place stays with the run for the report.
    return 0;
}

// The result is a plain number for the reference count and an address for the other parts, so the
// caller must cast by part number. The addresses point into the block's runtime state and are not
// copies.
intptr_t ifbk_block_part(pifgc c, const ifbk *block, int32_t part)
{
    const ifbk_runtime *rt = block->runtime;
    switch (part) {
    case IFBK_PART_WHERE_REFERENCE_COUNT: return rt ? rt->where_reference_count : 0;
    case IFBK_PART_WHERE:
        if (!rt) return 0;
        // The analysed text is the one with positional names, which ifbkf_where_text_named relies
        // on to match references.
        if (rt->persistent & IFBK_WHERE_ANALYSED) return reinterpret_cast<intptr_t>(rt->analysed_where.c_str());
        return reinterpret_cast<intptr_t>(rt->default_where);
    case IFBK_PART_ORDER_BY: return rt ? reinterpret_cast<intptr_t>(rt->order_by) : 0;
    case IFBK_PART_BINDS: return rt ? reinterpret_cast<intptr_t>(&rt->binds) : 0;
    case IFBK_PART_WHERE_REFERENCES: return rt ? reinterpret_cast<intptr_t>(rt->where_references) : 0;
    default:
        (void)c;
        IFZ_CHECK(false, "if/iff/ifbk");
        return 0;
    }
}

// Walks the text and the reference list side by side, the n-th reference replacing the name ":n".
// With references X.P and X.Q, "A = :1 AND B = ':2' AND C = :2" becomes "A = :X.P AND B = ':2' AND
// C = :X.Q".
int32_t ifbkf_where_text_named(pifgc c, const ifbk *block, char *buffer, size_t *length, size_t size)
{
    *length = 0;
    if (size) buffer[0] = '\0';
    const char *where = reinterpret_cast<const char *>(ifbk_block_part(c, block, IFBK_PART_WHERE));
    if (!where || !*where) return 0;
    std::string out;
    auto *ref = reinterpret_cast<ifrff_reference *>(ifbk_block_part(c, block, IFBK_PART_WHERE_REFERENCES));
    const std::string text = where;
    size_t at = 0;
    for (int32_t n = 1; ref && at < text.size(); ++n, ref = ref->instance->next) {
        // The positional name of n: a colon and exactly that number, outside quoted literals.
        const std::string name = ":" + std::to_string(n);
        size_t found = std::string::npos;
        // Each search may start outside quotes, because it begins right after a name that was
        // itself found outside them.
        bool quoted = false;
        for (size_t i = at; i < text.size(); ++i) {
            // A doubled quote inside a literal flips the state twice, so the literal goes on.
            if (text[i] == '\'') quoted = !quoted;
            if (quoted || text.compare(i, name.size(), name) != 0) continue;
            const size_t after = i + name.size();
            // Keeps ":1" from matching the start of ":12".
            if (after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]))) continue;
            found = i;
            break;
        }
        // Once a number is missing, later references are not tried and the rest of the text is
        // copied unchanged.
        if (found == std::string::npos) break;
        // The extra character is the colon, which stays in front of the item name. In "A = :1" the
        // name is found at 4 and five characters are copied.
        out.append(text, at, found - at + 1);
        const char *owner = ifrff_reference_text(c, ref, 18);
        const char *named = ifrff_reference_text(c, ref, 17);
        if (owner) out.append(owner).push_back('.');
        out.append(named ? named : "");
        at = found + name.size();
    }
    out.append(text, at, std::string::npos);
    // One byte is held back for the terminator. With size 8 a text of 10 characters gives 7 of
    // them, length 7 and result 3.
    const size_t room = size ? size - 1 : 0;
    const size_t n = std::min(out.size(), room);
    std::memcpy(buffer, out.data(), n);
    if (size) buffer[n] = '\0';
    *length = n;
    return n < out.size() ? 3 : 0;
}

const void *ifcm_list_part(const iflvh *list, const iflvh_mapping *mapping, int32_t part)
{
    switch (part) {
    case IFCM_PART_NEXT: {
        // The index comes from the distance to the start of the vector, so mapping must be an
        // element of this very list.
        const size_t next = size_t(mapping - list->mappings.data()) + 1;
        return next < list->mappings.size() ? &list->mappings[next] : nullptr;
    }
    case IFCM_PART_COLUMN: return mapping->column;
    case IFCM_PART_TITLE: return mapping->title;
    case IFCM_PART_TARGET: return mapping->target;
    default: IFZ_CHECK(false, "if/iff/ifcm"); return nullptr;
    }
}

int32_t ifcm_number_part(const iflvh *list, const iflvh_mapping *mapping, int32_t part)
{
    switch (part) {
    case IFCM_PART_WIDTH: return mapping->width;
    case IFCM_PART_PLACE: return int32_t(mapping - list->mappings.data()) + 1;
    default: IFZ_CHECK(false, "if/iff/ifcm"); return 0;
    }
}

intptr_t ifcm_part(const iflvh *list, const iflvh_mapping *mapping, int32_t part)
{
    // The two numeric parts are split off here because ifcm_list_part deals only in pointers and
    // would fail its check on them.
    if (part == IFCM_PART_WIDTH || part == IFCM_PART_PLACE) return ifcm_number_part(list, mapping, part);
    return reinterpret_cast<intptr_t>(ifcm_list_part(list, mapping, part));
}

int32_t ifbkf_build_element_list(pifgc, iflvh *list, int32_t column, int32_t width, const char *title,
                                 size_t title_length, int32_t width_flag)
{
    // The list's columns are its mappings in order; a column's run-time title stands in front
    // of the one the definition gives, and without one that title shows again.
    if (column < 1 || size_t(column) > list->mappings.size()) return 1;
    // Columns count from 1, so column 1 is mappings[0]; the range was checked above.
    iflvh_mapping &m = list->mappings[size_t(column - 1)];
    try {
        // The width flag wins: a title passed along with it is ignored.
        if (width_flag)
            m.width = width;
        else if (title)
            m.runtime_title.assign(title, title_length);
        else
            m.runtime_title.clear();
    } catch (const std::bad_alloc &) {
        // Only the title copy can allocate. When it fails, the earlier run-time title is still in
        // place.
        return 7;
    }
    return 0;
}

int32_t ifbkf_geometry_property_text(pifgc c, const iflvh *list, int32_t property, char *text, size_t size,
                                     size_t *length)
{
    *length = 0;
    if (size) text[0] = '\0';
    const iffm *form = c->ifgc_cfm;
    int32_t value = 0;
    switch (property) {
    case IFBKF_LOV_WIDTH: value = list->width; break;
    case IFBKF_LOV_HEIGHT: value = list->height; break;
    case IFBKF_LOV_X_POS: value = list->x; break;
    case IFBKF_LOV_Y_POS: value = list->y; break;
    case IFBKF_LOV_GROUP_NAME: {
        // The group in use, else the one the definition names (made on first use).
        const char *name = list->group ? list->group->name : list->group_name;
        // The length is passed as the precision of the format, so a group's name is read no
        // further than name_length.
        const size_t n = list->group ? list->group->name_length : name ? std::strlen(name) : 0;
        *length = std::snprintf(text, size, "%.*s", int(n), name ? name : "");
        // snprintf reports the length the full text would have had, so a cut text is brought back
        // to what the buffer holds: with size 10, at most 9.
        if (*length >= size) *length = size ? size - 1 : 0;
        return 0;
    }
    case IFBKF_LOV_AUTO_REFRESH:
        *length = std::snprintf(text, size, "%s", list->flags & IFLV_REFRESH ? "TRUE" : "FALSE");
        if (*length >= size) *length = size ? size - 1 : 0;
        return 0;
    default:
        ifzmsg_issue(c, 311);
        return 1;
    }
    int written = 0;
    // Without a form there is no unit to convert to, so the stored number is written as it is,
    // just as for a form measured in character cells.
    if (!form || form->instance.character_cells) {
        written = std::snprintf(text, size, "%d", int(value));
    } else {
        const ic_coord_system system{0, form->instance.unit, form->instance.scale, 1, 1, 0, 96, 96};
        written = std::snprintf(text, size, "%.*f", 3, ic_units_to_real(c->common, &system, value));
    }
    *length = written < 0 ? 0 : std::min(size_t(written), size ? size - 1 : 0);
    return 0;
}
