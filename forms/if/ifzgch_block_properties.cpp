// Block properties of a running form read and written by selector for the property
// built-ins: names, TRUE/FALSE, mode words and numbers as text; the setters take the
// dispatcher's value codes. Clauses (ORDER BY, WHERE) are kept without their keywords.
#include <cstdio>
#include <cstring>
#include <string>

#include "ic_units.h"
#include "ifbkf.h"
#include "ifkupd_records.h"
#include "ifkzqn.h"
#include "ifrlf.h"
#include "iftmnu_menus.h"
#include "ifz.h"
#include "ifzgch_properties.h"
#include "ifzmac.h"
#include "iw.h"
#include "ifzsys.h"
#include "sif.h"

namespace {

// Copies at most size bytes and adds no terminator, so the caller must go by *length. Text that
// fits exactly answers 0; longer text is cut and answers 3. With size 4, "FALSE" leaves "FALS",
// length 4 and status 3.
int32_t answer(const std::string &text, size_t size, char *buffer, size_t *length)
{
    const size_t n = text.size() < size ? text.size() : size;
    std::memcpy(buffer, text.data(), n);
    *length = n;
    return text.size() > size ? 3 : 0;
}

const char *truth(bool on) { return on ? "TRUE" : "FALSE"; }

// A clause's text as kept: trimmed and folded, without its leading keywords.
int32_t replace_clause(pifgc c, const char *&clause, const char *text, size_t length, const char *keyword)
{
    // The old clause is freed before the new one is built. So the text passed in must not point
    // into the old clause, and an empty text or a failed allocation leaves the property empty
    // rather than at its former value.
    sif_free(const_cast<char *>(clause));
    clause = nullptr;
    if (!text || length == 0) return 0;
    std::string work(text, length);
    std::string folded(length + 1, '\0');
    // The clause keeps its own letters; only the keywords are matched in any case.
    const size_t n = ics_trim_fold(c->common, folded.data(), work.data(), length, 1 | 2 | 4);
    // The string was made one byte longer than the input; it is cut back to the length the fold
    // reported, so that size() is right for the tests below.
    folded.resize(n);
    const size_t k = std::strlen(keyword);
    // The keyword arrives with its trailing blank, so "order by ENAME" becomes "ENAME" while
    // "ORDER BYNAME" stays whole. The strict length test means that at least one character is left
    // after the erase.
    if (folded.size() > k && ics_compare(c->common, folded.data(), k, keyword, k, 1) == 0) folded.erase(0, k);
    // Reached with nothing left only when the trimmed text was empty, which clears the property
    // and counts as success.
    if (folded.empty()) return 0;
    // The kept copy is a terminated string owned by the field behind the reference; the next
    // replace_clause on that field releases it.
    auto *kept = static_cast<char *>(sif_alloc(folded.size() + 1));
    if (!kept) return ifzmsg_issue(c, 61), 2;
    std::memcpy(kept, folded.c_str(), folded.size() + 1);
    clause = kept;
    return 0;
}

// A part of a language setting "LANGUAGE_TERRITORY.CHARSET": 2 the language, 3 the character
// set, 4 the territory; empty when the setting has no such part.
std::string setting_part(const char *setting, int32_t part)
{
    // "AMERICAN_AMERICA.UTF8" gives AMERICAN for part 2, UTF8 for part 3 and AMERICA for part 4.
    // The underscore is looked for only before the dot, so one inside a character set name is
    // never taken for the start of a territory.
    const std::string text = setting ? setting : "";
    const size_t dot = text.find('.');
    const std::string head = text.substr(0, dot);
    const size_t bar = head.find('_');
    switch (part) {
    case 2: return head.substr(0, bar);
    case 3: return dot == std::string::npos ? "" : text.substr(dot + 1);
    case 4: return bar == std::string::npos ? "" : head.substr(bar + 1);
    default: return "";
    }
}

// The kinds are compared as whole values, not tested as bits: 3 gives an empty text, not two
// options.
const char *query_options_text(uint8_t kind)
{
    switch (kind) {
    case 1: return "VIEW";
    case 2: return "FOR_UPDATE";
    case 4: return "COUNT_QUERY";
    default: return "";
    }
}

// The run of a form: its own, else the current run when it shows the form, else the open run
// that shows it.
ifxc *form_run(pifgc c, const iffm *form)
{
    // The form's own link is tried first because it needs no search. The result may be null for a
    // form that is not running, and callers must allow for that.
    if (form->runtime && form->runtime->run) return form->runtime->run;
    if (c->current_run && c->current_run->form == form) return c->current_run;
    for (ifpfd *n = c->ifgc_open_forms; n; n = n->next)
        if (n->form && n->form->form == form) return n->form;
    return nullptr;
}

// The open form of that name: the current one first, then the others in the order they opened.
iffm *open_form_named(pifgc c, const char *name, size_t length)
{
    // The lengths must agree before the letters are compared, so "ORDER" does not find "ORDERS". A
    // missing form, form name or search name never matches.
    auto named = [&](const iffm *f) {
        return f && f->name && name && std::strlen(f->name) == length &&
               ics_compare(c->common, f->name, length, name, length, 1) == 0;
    };
    // When several open forms share a name, this test makes the current one win, wherever it
    // stands in the list.
    if (named(c->ifgc_cfm)) return c->ifgc_cfm;
    for (ifpfd *n = c->ifgc_open_forms; n; n = n->next)
        if (n->form && named(n->form->form)) return n->form->form;
    return nullptr;
}

// The form's visual attribute of that name (none for no name or "DEFAULT"); false when it has none of it.
bool form_attribute(pifgc c, const iffm *form, const char *text, size_t length, const char **found)
{
    *found = nullptr;
    // Success with a null result means "no attribute of its own". The setters store that null, and
    // the property readers show it as "DEFAULT".
    if (!text || !length || (length == 7 && ics_compare(c->common, text, 7, "DEFAULT", 7, 1) == 0)) return true;
    // The answer is the form's own string, not a copy. The setters rely on this: they compare
    // pointers to see whether the attribute changes, and they store the pointer without owning it.
    for (int32_t k = 0; k < form->visual_attribute_count; ++k) {
        const char *name = form->visual_attributes[k];
        if (name && std::strlen(name) == length && ics_compare(c->common, name, length, text, length, 1) == 0)
            return *found = name, true;
    }
    return false;
}

// A name that begins with an ampersand names the variable or item that holds the name; false
// when that reference does not resolve (the engine has said why).
bool resolve_indirect_name(pifgc c, const char **name, size_t *length)
{
    // A successful call may leave the reference null; the name and length then stay as the caller
    // gave them. Both are replaced together, since the length belongs to the text.
    char *referenced = nullptr;
    size_t referenced_length = 0;
    if (ifsy_indirect_ref(c, *name, *length, &referenced, &referenced_length) != 0) return false;
    if (referenced) *name = referenced, *length = referenced_length;
    return true;
}

// Searches the current form only. No current form, no name and an unknown name all give null,
// without a message from this function; callers that want one issue it themselves.
ifbk *block_named(pifgc c, const char *name, size_t length)
{
    ifbk *block = nullptr;
    int32_t at = 0;
    if (!c->ifgc_cfm || !name || iffi_find_block_by_name(c, c->ifgc_cfm, name, length, &block, &at) != 0) return nullptr;
    return block;
}

}  // namespace

// Takes the mode as the block's runtime stores it, not the dispatcher's value code that the setter
// receives. An unknown mode answers 1 and leaves *text as it was; the three functions after this
// one keep the same rule.
int32_t ifzgch_key_mode_text(int32_t mode, std::string *text)
{
    switch (mode) {
    case IFBK_UNIQUE_KEY: *text = "UNIQUE_KEY"; return 0;
    case IFBK_PRIMARY_KEY: *text = "UPDATEABLE_PRIMARY_KEY"; return 0;
    case IFBK_NON_UPDATEABLE_PRIMARY_KEY: *text = "NON_UPDATEABLE_PRIMARY_KEY"; return 0;
    default: return 1;
    }
}

int32_t ifzgch_locking_mode_text(int32_t mode, std::string *text)
{
    switch (mode) {
    case IFBK_LOCKING_IMMEDIATE: *text = "IMMEDIATE"; return 0;
    case IFBK_LOCKING_DELAYED: *text = "DELAYED"; return 0;
    default: return 1;
    }
}

int32_t ifzgch_cursor_mode_text(int32_t mode, std::string *text)
{
    switch (mode) {
    case IFXC_OPEN_AT_COMMIT: *text = "OPEN_AT_COMMIT"; return 0;
    case IFXC_CLOSE_AT_COMMIT: *text = "CLOSE_AT_COMMIT"; return 0;
    default: return 1;
    }
}

// The words here are PROPERTY_ON and PROPERTY_OFF, not the TRUE and FALSE that truth() gives for
// the block's switches.
int32_t ifzgch_savepoint_mode_text(int32_t mode, std::string *text)
{
    switch (mode) {
    case IFXC_SAVEPOINTS_ON: *text = "PROPERTY_ON"; return 0;
    case IFXC_SAVEPOINTS_OFF: *text = "PROPERTY_OFF"; return 0;
    default: return 1;
    }
}

int32_t ifzgch_block_property(pifgc c, ifbk *block, int32_t selector, size_t size, char *buffer, size_t *length)
{
    *length = 0;
    // Each case below only builds the text, and answer() copies it out at the end. A block without
    // a runtime is treated in two ways: counts, record numbers and modes answer 1, while names,
    // clauses and switches fall back to an empty text or a default word.
    if (!block) return 1;
    ifbk_runtime *rt = block->runtime;
    std::string text;
    // The block's first or last item, never its row-id item.
    auto items_end = [&](bool last) -> std::string {
        // The items form a ring, so the walk stops when the next one is the head again. Without
        // "last" the first match is kept; with it each later match replaces the one before, so the
        // final one remains. A block with no item but its row-id gives an empty text.
        const iffi_item *found = nullptr;
        for (const iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
            if (!(i->iffi_flg & IFFI_ROWID) && (!found || last)) found = i;
        return found && found->name ? found->name : "";
    };
    switch (selector) {
    case IFZGCH_BLOCK_BASE_TABLE: text = rt && rt->table ? rt->table : ""; break;
    case IFZGCH_BLOCK_ENTERABLE: text = truth(block->marks & IFBK_ENTERABLE); break;
    case IFZGCH_BLOCK_FIRST_FIELD: text = items_end(false); break;
    case IFZGCH_BLOCK_LAST_FIELD: text = items_end(true); break;
    case IFZGCH_BLOCK_NEXTBLOCK:
        // The last block's link leads back to the first block of the ring, so reaching that one
        // means there is no next block.
        text = block->next && block->next != c->ifgc_cfm->blocks ? block->next->name : "";
        break;
    case IFZGCH_BLOCK_PREVIOUSBLOCK: {
        // The ring's block before this one; the first block has none.
        ifbk *first = c->ifgc_cfm ? c->ifgc_cfm->blocks : nullptr;
        if (first && block != first)
            for (ifbk *b = first; b; b = b->next == first ? nullptr : b->next)
                if (b->next == block) {
                    text = b->name ? b->name : "";
                    // Leaves only the search loop; the break after it leaves the switch.
                    break;
                }
        break;
    }
    case IFZGCH_BLOCK_RECORDS_DISPLAYED:
        // A block that defines no rows shows one, as the engine lays it out.
        text = std::to_string(block->window.count > 0 ? block->window.count : 1);
        break;
    case IFZGCH_BLOCK_QUERY_OPTIONS: text = rt ? query_options_text(rt->query_kind) : ""; break;
    case IFZGCH_BLOCK_RECORDS_TO_FETCH:
        if (!rt)
            return 1;
        text = std::to_string(rt->array_size);
        break;
    case IFZGCH_BLOCK_STATUS: text = ifzsys_record_status(c, block); break;
    case IFZGCH_BLOCK_FIRST_MASTER_RELATION:
        text = block->relations && block->relations->name ? block->relations->name : "";
        break;
    case IFZGCH_BLOCK_COORDINATION_STATUS:
        // A block without a runtime counts as not coordinated.
        text = rt && (rt->persistent & IFBK_COORDINATED) ? "COORDINATED" : "NON_COORDINATED";
        break;
    // Tells whether the key check is switched on, which is separate from the key mode read further
    // down.
    case IFZGCH_BLOCK_PRIMARY_KEY: text = truth(rt && (rt->idy & IFBK_CHECKS_KEY)); break;
    case IFZGCH_BLOCK_FIRST_DETAIL_RELATION:
        text = block->detail_relations && block->detail_relations[0] && block->detail_relations[0]->name
                   ? block->detail_relations[0]->name
                   : "";
        break;
    // The permission bits are prohibitions, so a clear bit reads as TRUE, and so does a block
    // without a runtime. The delete, update and insert cases below work the same way.
    case IFZGCH_BLOCK_QUERY_ALLOWED: text = truth(!(rt && (rt->permissions & IFBK_NO_QUERY))); break;
    case IFZGCH_BLOCK_CURRENT_RECORD_ATTRIBUTE:
        text = block->current_record_attribute ? block->current_record_attribute : "DEFAULT";
        break;
    case IFZGCH_BLOCK_KEY_MODE:
        if (!rt || ifzgch_key_mode_text(rt->key_mode, &text))
            return 1;
        break;
    case IFZGCH_BLOCK_LOCKING_MODE:
        // The runtime holds a plain delayed mark, which is first turned into one of the two mode
        // values so that the wording stays in ifzgch_locking_mode_text.
        if (!rt || ifzgch_locking_mode_text(rt->delayed ? IFBK_LOCKING_DELAYED : IFBK_LOCKING_IMMEDIATE, &text))
            return 1;
        break;
    case IFZGCH_BLOCK_QUERY_HITS:
        if (!rt)
            return 1;
        // A count of 0 means that none was set, and the number of records fetched so far is shown
        // instead. Setting the property to 0 therefore brings the fetched count back.
        text = std::to_string(rt->query_hits ? rt->query_hits : rt->fetched);
        break;
    case IFZGCH_BLOCK_CURRENT_RECORD:
        if (!rt)
            return 1;
        text = std::to_string(rt->current_number);
        break;
    case IFZGCH_BLOCK_TOP_RECORD:
        if (!rt)
            return 1;
        text = std::to_string(rt->top_record);
        break;
    case IFZGCH_BLOCK_ORDER_BY: text = rt && rt->order_by ? rt->order_by : ""; break;
    case IFZGCH_BLOCK_DELETE_ALLOWED: text = truth(!(rt && (rt->permissions & IFBK_NO_DELETE))); break;
    case IFZGCH_BLOCK_UPDATE_ALLOWED: text = truth(!(rt && (rt->permissions & IFBK_NO_UPDATE))); break;
    case IFZGCH_BLOCK_INSERT_ALLOWED: text = truth(!(rt && (rt->permissions & IFBK_NO_INSERT))); break;
    case IFZGCH_BLOCK_COLUMN_SECURITY: text = truth(rt && rt->column_security); break;
    case IFZGCH_BLOCK_OPTIMIZER_HINT: text = rt && rt->hint ? rt->hint : ""; break;
    // Shows only a target that was set for the block. With none the text is empty; the neighbour
    // in the block ring is not put in its place.
    case IFZGCH_BLOCK_NEXT_NAVIGATION_BLOCK: text = block->next_navigation ? block->next_navigation->name : ""; break;
    case IFZGCH_BLOCK_PREVIOUS_NAVIGATION_BLOCK:
        text = block->previous_navigation ? block->previous_navigation->name : "";
        break;
    case IFZGCH_BLOCK_DEFAULT_WHERE: {
        // An analysed text shows its references by name again.
        if (!rt) break;
        if (!(rt->persistent & IFBK_WHERE_ANALYSED)) {
            text = rt->default_where ? rt->default_where : "";
            break;
        }
        // Names may be longer than the references they replace, so 64 extra bytes are allowed for
        // each. An analysed text of 100 bytes with 2 references gets 100 + 128 + 1 = 229 bytes,
        // and that size is passed along as the limit.
        std::string named(rt->analysed_where.size() + 64 * size_t(rt->where_reference_count) + 1, '\0');
        size_t n = 0;
        ifbkf_where_text_named(c, block, named.data(), &n, named.size());
        text.assign(named.data(), n);
        break;
    }
    case IFZGCH_BLOCK_NAVIGATION_STYLE:
        // Any value other than 1 or 2 reads as SAME_RECORD, so a block whose style is 0 needs no
        // case of its own.
        text = block->navigation_style == 1 ? "CHANGE_RECORD" : block->navigation_style == 2 ? "CHANGE_BLOCK" : "SAME_RECORD";
        break;
    case IFZGCH_BLOCK_UPDATE_CHANGED_COLUMNS: text = truth(rt && rt->update_changed_columns); break;
    case IFZGCH_BLOCK_RECORDS_TO_INSERT:
        if (!rt)
            return 1;
        text = std::to_string(rt->inserts.size());
        break;
    case IFZGCH_BLOCK_RECORDS_TO_UPDATE:
        if (!rt)
            return 1;
        text = std::to_string(rt->updates.size());
        break;
    case IFZGCH_BLOCK_RECORDS_TO_DELETE:
        if (!rt)
            return 1;
        text = std::to_string(rt->deletes.size());
        break;
    default: return 1;
    }
    return answer(text, size, buffer, length);
}

// Unlike the setter by name, this one does not resolve a leading ampersand and issues no message
// for an unknown block. *length is written only once the block is found, so the status has to be
// looked at first.
int32_t ifzgch_block_property_by_name(pifgc c, const char *name, size_t name_length, int32_t selector, size_t size,
                                      char *buffer, size_t *length)
{
    ifbk *block = block_named(c, name, name_length);
    if (!block) return 1;
    return ifzgch_block_property(c, block, selector, size, buffer, length);
}

int32_t ifzgch_set_block_property(pifgc c, ifbk *block, int32_t selector, int32_t value, const char *text,
                                  size_t length)
{
    // The block must exist, as it is read at once. Switches, modes and numbers come in value;
    // clauses, block names and attribute names come in text and length. A missing runtime answers
    // 1 without a message, while a rejected value also issues message 28.
    ifbk_runtime *rt = block->runtime;
    auto bad_value = [&]() { return ifzmsg_issue(c, 28), 1; };
    // ON takes the prohibition away and OFF adds it, leaving the other bits alone. With
    // permissions 0x6, ON for bit 0x4 gives 0x2; with 0x2, OFF for bit 0x10 gives 0x12.
    auto permission = [&](uint8_t bit) {
        if (!rt) return 1;
        if (value == IFZGCH_BLOCK_PROPERTY_ON)
            rt->permissions &= uint8_t(~bit);
        else if (value == IFZGCH_BLOCK_PROPERTY_OFF)
            rt->permissions |= bit;
        else return bad_value();
        return 0;
    };
    switch (selector) {
    case IFZGCH_BLOCK_KEY_MODE:
        if (!rt) return 1;
        if (value == IFZGCH_BLOCK_UNIQUE_KEY)
            return ifbkf_key_mode_unique(c, block);
        // Both primary key modes go through one call, whose last argument is true for the
        // updateable one.
        if (value == IFZGCH_BLOCK_UPDATEABLE_PRIMARY_KEY || value == IFZGCH_BLOCK_NON_UPDATEABLE_PRIMARY_KEY)
            return ifbkf_key_mode_primary(c, block, value == IFZGCH_BLOCK_UPDATEABLE_PRIMARY_KEY);
        return bad_value();
    case IFZGCH_BLOCK_LOCKING_MODE:
        if (!rt) return 1;
        if (value == IFZGCH_BLOCK_IMMEDIATE)
            return ifbkf_locking_immediate(c, block);
        if (value == IFZGCH_BLOCK_DELAYED)
            return ifbkf_locking_delayed(c, block);
        return bad_value();
    case IFZGCH_BLOCK_QUERY_HITS:
        if (!rt)
            return 1;
        // Any number is stored as it comes. A later read shows it in place of the fetched count
        // unless it is 0.
        rt->query_hits = value;
        return 0;
    case IFZGCH_BLOCK_ORDER_BY: return rt ? replace_clause(c, rt->order_by, text, length, "ORDER BY ") : 1;
    case IFZGCH_BLOCK_DEFAULT_WHERE: {
        if (!rt) return 1;
        if (const int32_t status = replace_clause(c, rt->default_where, text, length, "WHERE ")) return status;
        // Passes on the stored copy, not the caller's text, so the clause arrives without its
        // WHERE, or as null when it was cleared. The replacement must therefore come first.
        return ifkupd_set_block_where(c, block, rt->default_where);
    }
    // The bits given in these four cases must equal the IFBK_NO_ masks that ifzgch_block_property
    // tests, or a setting would not read back as it was made.
    case IFZGCH_BLOCK_DELETE_ALLOWED: return permission(0x4);
    case IFZGCH_BLOCK_UPDATE_ALLOWED: return permission(0x2);
    case IFZGCH_BLOCK_INSERT_ALLOWED: return permission(0x1);
    case IFZGCH_BLOCK_QUERY_ALLOWED: return permission(0x10);
    case IFZGCH_BLOCK_COORDINATION_STATUS:
        if (!rt) return 1;
        // 1 marks the block coordinated and 2 takes the mark away. Another value changes nothing
        // and still answers 0, unlike the switches that report a bad value.
        if (value == 1)
            rt->persistent |= IFBK_COORDINATED;
        else if (value == 2)
            rt->persistent &= ~IFBK_COORDINATED;
        return 0;
    case IFZGCH_BLOCK_PRIMARY_KEY:
        if (!rt) return 1;
        if (value == IFZGCH_BLOCK_PROPERTY_ON) {
            // The check can be switched on only when the block has primary key items. Otherwise
            // message 12 names the block and the flag keeps its state; switching off needs no such
            // test.
            if (ifbkf_no_primary_key_items(c, block)) return ifzmsg_issue(c, 12, block->name), 1;
            rt->idy |= IFBK_CHECKS_KEY;
        } else if (value == IFZGCH_BLOCK_PROPERTY_OFF) {
            rt->idy &= ~IFBK_CHECKS_KEY;
        } else {
            return bad_value();
        }
        return 0;
    case IFZGCH_BLOCK_NEXT_NAVIGATION_BLOCK:
    case IFZGCH_BLOCK_PREVIOUS_NAVIGATION_BLOCK: {
        // A reference to the chosen field lets both directions share the code below. Empty text
        // removes the target.
        ifbk *&target =
            selector == IFZGCH_BLOCK_NEXT_NAVIGATION_BLOCK ? block->next_navigation : block->previous_navigation;
        if (!text || length == 0) {
            target = nullptr;
            return 0;
        }
        ifbk *named = block_named(c, text, length);
        // An unknown name leaves the earlier target in place, because the field is written only
        // after the lookup succeeds.
        if (!named) return ifzmsg_issue(c, 228), 1;
        target = named;
        return 0;
    }
    case IFZGCH_BLOCK_NAVIGATION_STYLE:
        // 0 is SAME_RECORD, 1 CHANGE_RECORD and 2 CHANGE_BLOCK, the numbering the reader uses.
        if (value < 0 || value > 2) return bad_value();
        block->navigation_style = value;
        return 0;
    case IFZGCH_BLOCK_CURRENT_RECORD_ATTRIBUTE: {
        const char *attribute = nullptr;
        // As for the form: an unknown attribute is reported and changes nothing, yet the call succeeds.
        if (!c->ifgc_cfm || !form_attribute(c, c->ifgc_cfm, text, length, &attribute)) {
            // The name is given by pointer and length, so a terminated copy is made for the
            // message; a null text becomes an empty one.
            const std::string named(text ? text : "", text ? length : 0);
            return ifzmsg_issue(c, 102, block->name ? block->name : "", named.c_str()), 0;
        }
        // Both pointers are entries of a form's attribute table or null, so comparing addresses is
        // enough. An unchanged attribute skips the redraw.
        if (attribute == block->current_record_attribute) return 0;
        block->current_record_attribute = attribute;
        // Every row of the block is drawn again, the current record's with its new look.
        ifxc_list_block(c, block, IFBK_REFRESH_VALUES);
        return 0;
    }
    case IFZGCH_BLOCK_UPDATE_CHANGED_COLUMNS:
        if (!rt) return 1;
        if (value == IFZGCH_BLOCK_PROPERTY_ON)
            rt->update_changed_columns = 1;
        else if (value == IFZGCH_BLOCK_PROPERTY_OFF)
            rt->update_changed_columns = 0;
        else return bad_value();
        return 0;
    default:
        // Selectors that can be read but not set, such as the status or the top record, also end
        // here with message 22.
        return ifzmsg_issue(c, 22), 1;
    }
}

int32_t ifzgch_set_block_property_by_name(pifgc c, const char *name, size_t name_length, int32_t selector,
                                          int32_t value, const char *text, size_t length)
{
    // The reference is resolved before the lookup, so message 54 shows the name that was really
    // searched for, not the ampersand form.
    if (!resolve_indirect_name(c, &name, &name_length)) return 1;
    ifbk *block = block_named(c, name, name_length);
    if (!block) {
        const std::string shown(name ? name : "", name ? name_length : 0);
        return ifzmsg_issue(c, 54, shown.c_str()), 1;
    }
    return ifzgch_set_block_property(c, block, selector, value, text, length);
}

// ---- form properties

int32_t ifzgch_form_property(pifgc c, iffm *form, int32_t selector, char *text, size_t *length)
{
    *length = 0;
    if (!form) return 1;
    std::string answer_text;
    // The blocks form a ring too: the last is the one whose link returns to the first. A form
    // without blocks gives an empty text.
    auto block_end = [&](bool last) -> std::string {
        ifbk *first = form->blocks;
        if (!first) return "";
        ifbk *b = first;
        if (last)
            while (b->next && b->next != first) b = b->next;
        return b->name ? b->name : "";
    };
    switch (selector) {
    case IFZGCH_FORM_FIRST_BLOCK: answer_text = block_end(false); break;
    case IFZGCH_FORM_LAST_BLOCK: answer_text = block_end(true); break;
    case IFZGCH_FORM_VALIDATION_UNIT: {
        // The unit the run validates by: the module's, or the default the run took for none.
        const ifxc *run = form_run(c, form);
        // The run's unit counts when it is set; without a run, or with a unit of 0 there, the
        // form's own is used. If the result is none of the four units, the call answers 1.
        switch (run && run->validation_unit ? run->validation_unit : form->validation_unit) {
        case IFFM_UNIT_ITEM: answer_text = "ITEM_SCOPE"; break;
        case IFFM_UNIT_RECORD: answer_text = "RECORD_SCOPE"; break;
        case IFFM_UNIT_BLOCK: answer_text = "BLOCK_SCOPE"; break;
        case IFFM_UNIT_FORM: answer_text = "FORM_SCOPE"; break;
        default: return 1;
        }
        break;
    }
    case IFZGCH_FORM_FIRST_NAVIGATION_BLOCK:
        answer_text = form->first_navigation && form->first_navigation->name ? form->first_navigation->name : "";
        break;
    case IFZGCH_FORM_FORM_NAME: answer_text = form->name ? form->name : ""; break;
    case IFZGCH_FORM_FILE_NAME:
        answer_text = form->runtime && form->runtime->module_name ? form->runtime->module_name : "";
        break;
    case IFZGCH_FORM_CURSOR_MODE:
    case IFZGCH_FORM_SAVEPOINT_MODE: {
        const ifxc *run = form_run(c, form);
        // These two modes belong to the run, so a form that is not running has no answer.
        if (!run) return 1;
        answer_text = selector == IFZGCH_FORM_CURSOR_MODE ? iftmnu_cursor_mode(c, run) : iftmnu_form_switch(c, run);
        break;
    }
    case IFZGCH_FORM_MODULE_NLS_LANG: answer_text = form->charset_setting ? form->charset_setting : ""; break;
    case IFZGCH_FORM_MODULE_NLS_CHARACTER_SET: answer_text = setting_part(form->charset_setting, 3); break;
    case IFZGCH_FORM_MODULE_NLS_LANGUAGE: answer_text = setting_part(form->charset_setting, 2); break;
    case IFZGCH_FORM_MODULE_NLS_TERRITORY: answer_text = setting_part(form->charset_setting, 4); break;
    case IFZGCH_FORM_ERROR_NOTIFICATION:
    case IFZGCH_FORM_VALIDATION:
    case IFZGCH_FORM_DEFER_REQUIRED_ENFORCEMENT: {
        const ifxc *run = form_run(c, form);
        if (!run) return 1;
        if (selector == IFZGCH_FORM_ERROR_NOTIFICATION)
            answer_text = run->flags & IFXC_ERROR_NOTIFICATION ? "GENERAL_EXCEPTION" : "NO_EXCEPTION";
        else
            answer_text = truth(run->flags & (selector == IFZGCH_FORM_VALIDATION ? IFXC_VALIDATION : IFXC_DEFER_REQUIRED));
        break;
    }
    case IFZGCH_FORM_COORDINATE_SYSTEM: {
        if (form != c->ifgc_cfm) return 1;
        const ic_coord_system system{form->instance.character_cells, form->instance.unit, form->instance.scale, 1, 1, 0,
                                     96, 96};
        const char *name = ic_coord_system_name(&system);
        if (!name) return 1;
        answer_text = name;
        break;
    }
    case IFZGCH_FORM_CHARACTER_CELL_WIDTH:
    case IFZGCH_FORM_CHARACTER_CELL_HEIGHT: {
        // The cell size is asked of the context, with no form passed, so it can be answered only
        // for the current form.
        if (form != c->ifgc_cfm) return 1;
        char cell[257];
        iffix_cell_size_text(c, cell, selector == IFZGCH_FORM_CHARACTER_CELL_HEIGHT);
        answer_text = cell;
        break;
    }
    // A form without a current-record attribute of its own shows the default one.
    case IFZGCH_FORM_CURRENT_RECORD_ATTRIBUTE:
        answer_text = form->current_record_attribute ? form->current_record_attribute : "DEFAULT";
        break;
    // The stored direction word (what the form attribute for direction reads before its default).
    case IFZGCH_FORM_DIRECTION:
        answer_text = form->instance.coordinate_system == 1   ? "LEFT_TO_RIGHT"
                      : form->instance.coordinate_system == 2 ? "RIGHT_TO_LEFT"
                                                              : "DEFAULT";
        break;
    default: return 1;
    }
    // The bytes go out without a terminator, and *length marks their end. No size is passed in, so
    // the caller's buffer must have room for the whole answer.
    std::memcpy(text, answer_text.data(), answer_text.size());
    *length = answer_text.size();
    return 0;
}

int32_t ifzgch_form_property_by_name(pifgc c, const char *name, size_t name_length, int32_t selector, char *text,
                                     size_t *length)
{
    // Only open forms can be found. As with blocks, the reader takes the name literally, without
    // resolving an ampersand.
    iffm *form = open_form_named(c, name, name_length);
    if (!form) return 1;
    return ifzgch_form_property(c, form, selector, text, length);
}

int32_t ifzgch_set_form_property(pifgc c, iffm *form, int32_t selector, int32_t value, const char *text,
                                 size_t length)
{
    switch (selector) {
    case IFZGCH_FORM_VALIDATION_UNIT: {
        int32_t unit = 0;
        switch (value) {
        case IFZGCH_FORM_ITEM_SCOPE: unit = IFFM_UNIT_ITEM; break;
        case IFZGCH_FORM_RECORD_SCOPE: unit = IFFM_UNIT_RECORD; break;
        case IFZGCH_FORM_BLOCK_SCOPE: unit = IFFM_UNIT_BLOCK; break;
        case IFZGCH_FORM_FORM_SCOPE: unit = IFFM_UNIT_FORM; break;
        case IFZGCH_FORM_DEFAULT_SCOPE:
            // The default is turned into a real unit here and stored as such. On a platform other
            // than ICPL_BLOCK it becomes the item unit, and the property then reads back as
            // ITEM_SCOPE.
            unit = c->common->platform_kind == ICPL_BLOCK ? IFFM_UNIT_BLOCK : IFFM_UNIT_ITEM;
            break;
        default: return ifzmsg_issue(c, 28), 1;
        }
        // The run validates by its own unit, so the change reaches it.
        form->validation_unit = unit;
        // The reader prefers the run's unit, so a running form would go on showing the old one if
        // only the form were changed. Without a run the form's value is enough.
        if (ifxc *run = form_run(c, form)) run->validation_unit = unit;
        return 0;
    }
    case IFZGCH_FORM_FIRST_NAVIGATION_BLOCK: {
        if (!text || length == 0) {
            form->first_navigation = nullptr;
            return 0;
        }
        ifbk *block = nullptr;
        int32_t at = 0;
        // The block is looked up in the form being changed, which need not be the current one; the
        // block's own navigation targets are looked up in the current form.
        if (iffi_find_block_by_name(c, form, text, length, &block, &at) != 0) return ifzmsg_issue(c, 28), 1;
        form->first_navigation = block;
        return 0;
    }
    case IFZGCH_FORM_CURSOR_MODE:
    case IFZGCH_FORM_SAVEPOINT_MODE: {
        ifxc *run = form_run(c, form);
        if (!run) return ifzmsg_issue(c, 28), 1;
        // Selector and value are tested together, so a value that belongs to the other property,
        // such as PROPERTY_ON for the cursor mode, falls through to message 28.
        if (selector == IFZGCH_FORM_CURSOR_MODE && value == IFZGCH_FORM_OPEN_AT_COMMIT) return iftmnu_cursor_mode_open(c, run);
        if (selector == IFZGCH_FORM_CURSOR_MODE && value == IFZGCH_FORM_CLOSE_AT_COMMIT) return iftmnu_cursor_mode_close(c, run);
        if (selector == IFZGCH_FORM_SAVEPOINT_MODE && value == IFZGCH_FORM_PROPERTY_ON) return iftmnu_form_switch_on(c, run);
        if (selector == IFZGCH_FORM_SAVEPOINT_MODE && value == IFZGCH_FORM_PROPERTY_OFF) return iftmnu_form_switch_off(c, run);
        return ifzmsg_issue(c, 28), 1;
    }
    case IFZGCH_FORM_ERROR_NOTIFICATION: {
        ifxc *run = form_run(c, form);
        if (!run) return ifzmsg_issue(c, 28), 1;
        switch (value) {
        case IFZGCH_FORM_NO_EXCEPTION: run->flags &= ~IFXC_ERROR_NOTIFICATION; return 0;
        case IFZGCH_FORM_GENERAL_EXCEPTION:
        // General and specific exceptions share one bit, so SPECIFIC_EXCEPTION reads back as
        // GENERAL_EXCEPTION.
        case IFZGCH_FORM_SPECIFIC_EXCEPTION: run->flags |= IFXC_ERROR_NOTIFICATION; return 0;
        default: return ifzmsg_issue(c, 28), 1;
        }
    }
    case IFZGCH_FORM_VALIDATION:
    case IFZGCH_FORM_DEFER_REQUIRED_ENFORCEMENT: {
        ifxc *run = form_run(c, form);
        if (!run) return ifzmsg_issue(c, 28), 1;
        const uint32_t bit = selector == IFZGCH_FORM_VALIDATION ? IFXC_VALIDATION : IFXC_DEFER_REQUIRED;
        // Any value other than PROPERTY_ON clears the bit; no value is reported as bad here.
        run->flags = value == IFZGCH_FORM_PROPERTY_ON ? run->flags | bit : run->flags & ~bit;
        return 0;
    }
    case IFZGCH_FORM_CURRENT_RECORD_ATTRIBUTE: {
        const char *attribute = nullptr;
        // An unknown attribute is reported and changes nothing, yet the call succeeds.
        if (!form_attribute(c, form, text, length, &attribute)) {
            const std::string named(text, length);
            return ifzmsg_issue(c, 102, form->name ? form->name : "", named.c_str()), 0;
        }
        // As with the block's attribute, the same pointer means no change, and the run is not
        // marked for a redraw.
        if (attribute == form->current_record_attribute) return 0;
        form->current_record_attribute = attribute;
        // Every block's rows are drawn again, the current records' with the new look.
        if (ifxc *run = form_run(c, form)) run->flags |= IFXC_REDISPLAY | IFXC_SYNC_ALL_BLOCKS;
        return 0;
    }
    case IFZGCH_FORM_DIRECTION: {
        // The direction in effect is read before the stored word changes and again after it. The
        // canvases are laid out anew only when the two differ, so going from the default to the
        // direction the default already gave costs no layout.
        const int32_t before = iffm_form_attr(c, form, 54);
        // Any value but 1 and 2 is stored as 0, which reads back as DEFAULT.
        form->instance.coordinate_system = value == 1 || value == 2 ? value : 0;
        if (iffm_form_attr(c, form, 54) != before) iwwn_relayout_form_canvases(c, form);
        return 0;
    }
    default:
        return ifzmsg_issue(c, 22), 1;
    }
}

int32_t ifzgch_set_form_property_by_name(pifgc c, const char *name, size_t name_length, int32_t selector,
                                         int32_t value, const char *text, size_t length)
{
    // Works as the block setter by name does: the reference is resolved first, so message 14 shows
    // the name that was searched for among the open forms.
    if (!resolve_indirect_name(c, &name, &name_length)) return 1;
    iffm *form = open_form_named(c, name, name_length);
    if (!form) {
        const std::string shown(name ? name : "", name ? name_length : 0);
        return ifzmsg_issue(c, 14, shown.c_str()), 1;
    }
    return ifzgch_set_form_property(c, form, selector, value, text, length);
}

int32_t ifzgch_item_property_by_name(pifgc c, const char *name, size_t name_length, int32_t, char *, size_t *length)
{
    *length = 0;
    iffih item = nullptr;
    int32_t at = 0;
    // Without a current form, or with an unknown item, the answer is 1, so a caller can tell this
    // from the status given for an item that was found.
    if (!c->ifgc_cfm || iffi_find_item(c, c->ifgc_cfm, name, name_length, &item, &at, 0) != 0) return 1;
    // The item types' own property readers come with the item widgets.
    return 9005;
}
