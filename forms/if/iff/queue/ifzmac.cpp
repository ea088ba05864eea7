// The engine's action queue and its triggers: steps and argument nodes, execution frames, the
// trigger kind table and the lookup at item, block and form level, running triggers in
// frames of their own, the interpreter that works off the top frame and the queue runner
// between it and the navigation engine.
#include "ifzmac.h"

#include <cstdio>
#include <cstring>

#include "ca_check.h"
#include "icv.h"
#include "it.h"
#include "item_events.h"
#include "iw.h"
#include "iftm.h"
#include "ifkzqn.h"
#include "ifrlf.h"
#include "iftmnu_menus.h"
#include "ifz.h"

namespace {

// Works off the engine's actions as steps on a stack of frames, topmost first. ifdff_push_frame
// puts a frame on run->frames; ifzmac_interpret carries out its steps and trigger body, then hands
// steps it cannot do to ifzmac_run_queue, or 2004 to ifzmac_run_trigger once the target frame is
// done. ifzmac_find_trigger leaves the level it matched in run->trigger_item and
// run->trigger_block, and the next push copies it, so no other lookup may come between a lookup
// and its push. The last part reads stored trigger lists: relocation builds the lists that
// decoding, attaching and release then work on.
constexpr const char *kSource = "if/iff/ifzmac";

// A frame and the records it owns come in one block.
struct frame_block {
    // Must stay the first member: ifbkf_finish_pending_action frees the whole block through a cast
    // from the frame's address.
    ifmc frame;
    ifmi current;
    ifmi head;
    // The argument node that the current step normally points at. It lives inside the block, so
    // only its text and the nodes chained behind it are freed, not the node.
    ifma work;
};

}  // namespace

// A native trigger body registered under a name. The entry owns its copy of the name; data is
// stored as given and is not freed with the entry.
struct ifzmac_body {
    ifzmac_body *next;
    char *name;
    ifzmac_body_fn body;
    void *data;
};

// ---- the trigger kind table (kind, query-state class, level class)

#define T(name, kind, q, l) {name, kind, q, l, {0, 0}}
// The row index must equal the kind, because ifzmac_find_trigger indexes the table by it; the row
// with the null name ends searches by name. While a query is being entered, class bit 4 lets a
// trigger be searched without restriction (PRE-QUERY), bit 1 asks for query-only entries
// (KEY-COMMIT), and class 0 finds nothing (PRE-INSERT).
const ifzmac_trigger_row ifzmac_trigger_table[121] = {
    T("KEY-CLRBLK", 0, 1, 0), T("KEY-CLRFRM", 1, 1, 0), T("KEY-CLRREC", 2, 1, 0), T("KEY-COMMIT", 3, 1, 0),
    T("KEY-CQUERY", 4, 1, 0), T("KEY-CREREC", 5, 1, 0), T("KEY-DELREC", 6, 1, 0), T("KEY-DOWN", 7, 1, 0),
    T("KEY-DUP-ITEM", 8, 1, 0), T("KEY-DUPREC", 9, 1, 0), T("KEY-EDIT", 10, 1, 0), T("KEY-ENTER", 11, 1, 0),
    T("KEY-ENTQRY", 12, 1, 0), T("KEY-EXEQRY", 13, 1, 0), T("KEY-EXIT", 14, 1, 0), T("KEY-F0", 15, 1, 0),
    T("KEY-F1", 16, 1, 0), T("KEY-F2", 17, 1, 0), T("KEY-F3", 18, 1, 0), T("KEY-F4", 19, 1, 0),
    T("KEY-F5", 20, 1, 0), T("KEY-F6", 21, 1, 0), T("KEY-F7", 22, 1, 0), T("KEY-F8", 23, 1, 0),
    T("KEY-F9", 24, 1, 0), T("KEY-HELP", 25, 1, 0), T("KEY-LISTVAL", 26, 1, 0), T("KEY-MENU", 27, 1, 0),
    T("KEY-NEXT-ITEM", 28, 1, 0), T("KEY-NXTBLK", 29, 1, 0), T("KEY-NXTKEY", 30, 1, 0), T("KEY-NXTREC", 31, 1, 0),
    T("KEY-NXTSET", 32, 1, 0), T("KEY-OTHERS", 33, 1, 0), T("KEY-PREV-ITEM", 34, 1, 0), T("KEY-PRINT", 35, 1, 0),
    T("KEY-PRVBLK", 36, 1, 0), T("KEY-PRVREC", 37, 1, 0), T("KEY-SCRDOWN", 38, 1, 0), T("KEY-SCRUP", 39, 1, 0),
    T("KEY-UP", 40, 1, 0), T("KEY-UPDREC", 41, 1, 0), T("ON-CHECK-UNIQUE", 42, 0, 1), T("ON-CLEAR-DETAILS", 43, 0, 1),
    T("ON-CLOSE", 44, 0, 1), T("ON-COLUMN-SECURITY", 45, 0, 1), T("ON-COMMIT", 46, 0, 2), T("ON-COUNT", 47, 4, 1),
    T("ON-DELETE", 48, 0, 1), T("ON-ERROR", 49, 3, 0), T("ON-FETCH", 50, 0, 1), T("ON-INSERT", 51, 0, 1),
    T("ON-LOCK", 52, 0, 1), T("ON-LOGON", 53, 0, 2), T("ON-LOGOUT", 54, 0, 2), T("ON-MESSAGE", 55, 3, 0),
    T("ON-POPULATE-DETAILS", 56, 0, 1), T("ON-ROLLBACK", 57, 0, 2), T("ON-SAVEPOINT", 58, 0, 2),
    T("ON-SELECT", 59, 4, 1), T("ON-SEQUENCE-NUMBER", 60, 0, 0), T("ON-UPDATE", 61, 0, 1), T("POST-BLOCK", 62, 0, 1),
    T("POST-CHANGE", 63, 0, 0), T("POST-DATABASE-COMMIT", 64, 0, 2), T("POST-DELETE", 65, 0, 1),
    T("WHEN-CUSTOM-ITEM-EVENT", 66, 1, 0), T("POST-FORM", 67, 0, 2), T("POST-MERROW-COMMIT", 68, 0, 2),
    T("POST-INSERT", 69, 0, 1), T("POST-LOGON", 70, 0, 1), T("POST-LOGOUT", 71, 0, 1), T("POST-QUERY", 72, 0, 1),
    T("POST-RECORD", 73, 0, 1), T("POST-SELECT", 74, 0, 1), T("POST-TEXT-ITEM", 75, 0, 0), T("POST-UPDATE", 76, 0, 1),
    T("PRE-BLOCK", 77, 0, 1), T("PRE-COMMIT", 78, 0, 2), T("PRE-DELETE", 79, 0, 1), T("WHEN-MOUSE-DOWN", 80, 1, 0),
    T("PRE-FORM", 81, 0, 2), T("PRE-INSERT", 82, 0, 1), T("PRE-LOGON", 83, 0, 2), T("PRE-LOGOUT", 84, 0, 2),
    T("PRE-QUERY", 85, 4, 1), T("PRE-RECORD", 86, 0, 1), T("PRE-SELECT", 87, 4, 1), T("PRE-TEXT-ITEM", 88, 0, 0),
    T("PRE-UPDATE", 89, 0, 1), T("WHEN-BUTTON-PRESSED", 90, 1, 0), T("WHEN-CHECKBOX-CHANGED", 91, 1, 0),
    T("WHEN-CLEAR-BLOCK", 92, 4, 0), T("WHEN-MOUSE-UP", 93, 1, 0), T("WHEN-DATABASE-RECORD", 94, 0, 0),
    T("WHEN-LIST-ACTIVATED", 95, 1, 0), T("WHEN-IMAGE-ACTIVATED", 96, 0, 0), T("WHEN-IMAGE-PRESSED", 97, 1, 0),
    T("WHEN-LIST-CHANGED", 98, 1, 0), T("WHEN-NEW-BLOCK-INSTANCE", 99, 0, 1), T("WHEN-NEW-FORM-INSTANCE", 100, 0, 0),
    T("WHEN-NEW-ITEM-INSTANCE", 101, 1, 0), T("WHEN-CREATE-RECORD", 102, 0, 0),
    T("WHEN-NEW-RECORD-INSTANCE", 103, 1, 0), T("WHEN-RADIO-CHANGED", 104, 1, 0), T("WHEN-REMOVE-RECORD", 105, 0, 0),
    T("WHEN-MOUSE-CLICK", 106, 1, 0), T("WHEN-MOUSE-DOUBLECLICK", 107, 1, 0), T("WHEN-TIMER-EXPIRED", 108, 1, 2),
    T("WHEN-VALIDATE-RECORD", 109, 0, 1), T("WHEN-VALIDATE-ITEM", 110, 0, 0), T("ON-CHECK-DELETE-MASTER", 111, 0, 1),
    T("WHEN-WINDOW-CLOSED", 112, 1, 2), T("WHEN-WINDOW-ACTIVATED", 113, 1, 2),
    T("WHEN-WINDOW-DEACTIVATED", 114, 1, 2), T("WHEN-WINDOW-RESIZED", 115, 1, 2), T("WHEN-MOUSE-ENTER", 116, 1, 0),
    T("WHEN-MOUSE-LEAVE", 117, 1, 0), T("WHEN-MOUSE-MOVE", 118, 1, 0), T("WHEN-FORM-NAVIGATE", 119, 0, 2),
    {nullptr, 0, 0, 0, {0, 0}},
};
#undef T

// Further names for kinds of the table above: KEY-NXTFLD gives 28, the kind of KEY-NEXT-ITEM. They
// are compared byte for byte, so unlike the main names they go through no ics_compare.
const ifzmac_alias_row ifzmac_trigger_alias_table[25] = {
    {"KEY-DUPFLD", 8, 0}, {"KEY-NXTFLD", 28, 0}, {"KEY-PRVFLD", 34, 0}, {"ON-NEW-FIELD-INSTANCE", 101, 0},
    {"ON-NEW-ITEM-INSTANCE", 101, 0}, {"ON-VALIDATE-FIELD", 110, 0}, {"PRE-FIELD", 88, 0}, {"POST-FIELD", 75, 0},
    {"ON-CLEAR-BLOCK", 92, 0}, {"ON-DATABASE-RECORD", 94, 0}, {"ON-REMOVE-RECORD", 105, 0},
    {"ON-VALIDATE-EDIT-ITEM", 110, 0}, {"ON-VALIDATE-RECORD", 109, 0}, {"KEY-STARTUP", 100, 0},
    {"ON-NEW-RECORD", 102, 0}, {"POST-TRANSACTION", 64, 0}, {"POST-EDIT-ITEM", 75, 0}, {"POST-COMMIT", 68, 0},
    {"PRE-EDIT-ITEM", 88, 0}, {"ON-IMAGE-ACTION", 96, 0}, {"WHEN-TIMER", 108, 0}, {"WHEN-VALIDATE-EDIT-ITEM", 110, 0},
    {"WHEN-VALIDATE-TEXT-ITEM", 110, 0}, {"WHEN-NEW-RECORD", 102, 0}, {nullptr, 0, 0},
};

// ---- the key maps

namespace {

// In a key map, D leaves a code to its own action without looking for a trigger, and N makes
// ifzmac_key_trigger replace the code with -31. Any other value is the kind of the key trigger to
// look for.
constexpr int32_t D = IFZMAC_DEFAULT_ACTION, N = IFZMAC_NOT_AVAILABLE;

struct key_map_builder {
    int32_t map[IFZMAC_KEY_CODES];
};

// Builds a map from action code to key trigger kind at compile time. Every code starts as D, 37 to
// 59 become N, and the rows then set single codes. The row {36, 3, N} sends code 36 to kind 3,
// KEY-COMMIT, in the normal map and makes it unavailable in the restricted one.
constexpr key_map_builder build_map(bool restricted)
{
    key_map_builder b{};
    for (int32_t &e : b.map) e = D;
    struct row {
        int32_t code, normal, limited;
    };
    const row rows[] = {
        {1, 28, 28}, {2, 34, 34}, {6, 40, 40}, {7, 7, N}, {10, N, N}, {11, N, N}, {12, 39, 39}, {13, 38, 38},
        {18, N, N}, {23, N, N}, {24, N, N}, {22, 10, 10}, {28, D, N}, {29, 26, 26}, {30, 25, 25}, {32, 14, 14},
        {35, D, 3}, {36, 3, N}, {61, 30, 30}, {62, 2, 2}, {63, 6, 6}, {64, 9, N}, {65, 5, N}, {66, 32, N},
        {67, 31, N}, {68, 37, N}, {69, 0, 0}, {70, 27, N}, {71, 29, N}, {72, 36, N}, {73, 8, N}, {74, 1, N},
        {75, 11, 11}, {76, 12, 12}, {77, 13, 13}, {79, 35, 35}, {80, 4, 4}, {81, 41, N}, {94, N, D},
    };
    for (int32_t code = 37; code <= 59; ++code) b.map[code] = N;
    for (const row &r : rows) b.map[r.code] = restricted ? r.limited : r.normal;
    // Codes 82 to 91 are the function keys in both maps: code 84 has f = 2 and gets kind 17,
    // KEY-F2.
    for (int32_t f = 0; f < 10; ++f) b.map[82 + f] = 15 + f;
    return b;
}

constexpr key_map_builder kDefault = build_map(false);
constexpr key_map_builder kRestricted = build_map(true);

}  // namespace

// Copies the computed map into a plain array: nine R10 blocks cover codes 0 to 89 and five single
// entries cover 90 to 94. R10 expands E where it is used, which is why E can be redefined for the
// second table while R10 stays.
const int32_t ifzmac_default_key_map[IFZMAC_KEY_CODES] = {
#define E(i) kDefault.map[i]
#define R10(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7), E(i + 8), E(i + 9)
    R10(0), R10(10), R10(20), R10(30), R10(40), R10(50), R10(60), R10(70), R10(80), E(90), E(91), E(92), E(93), E(94),
#undef E
};
// The same layout, filled from the restricted map through the new definition of E.
const int32_t ifzmac_restricted_key_map[IFZMAC_KEY_CODES] = {
#define E(i) kRestricted.map[i]
    R10(0), R10(10), R10(20), R10(30), R10(40), R10(50), R10(60), R10(70), R10(80), E(90), E(91), E(92), E(93), E(94),
#undef E
#undef R10
};

// ---- native bodies

int32_t ifzmac_register_body(pifgc c, const char *name, ifzmac_body_fn body, void *data)
{
    // Links a native body under a private copy of the name. Returns 0, or 7 when memory runs out,
    // in which case nothing has been linked.
    auto *entry = static_cast<ifzmac_body *>(ifzmsg_calloc(c, sizeof(ifzmac_body)));
    char *copy = entry ? ifzmsg_strdup(c, name) : nullptr;
    // A null copy stands for both failures, the entry's and the name's, so one test is enough.
    if (!copy) {
        ifzmsg_free(c, entry);
        return 7;
    }
    *entry = {c->bodies, copy, body, data};
    // New entries go to the head and find_body takes the first match, so registering a name again
    // hides the earlier body without removing it.
    c->bodies = entry;
    return 0;
}

void ifzmac_free_bodies(pifgc c)
{
    // The head moves on before its entry is freed, so the context's list never points at freed
    // memory.
    while (ifzmac_body *b = c->bodies) {
        c->bodies = b->next;
        ifzmsg_free(c, b->name);
        ifzmsg_free(c, b);
    }
}

namespace {

const ifzmac_body *find_body(pifgc c, const char *name)
{
    if (!name) return nullptr;
    for (const ifzmac_body *b = c->bodies; b; b = b->next)
        if (std::strcmp(b->name, name) == 0) return b;
    return nullptr;
}

}  // namespace

// ---- argument nodes and steps

ifma *ifma_new_number_arg(pifgc c, int32_t number)
{
    // The node relies on zeroed memory for its null link, which makes it a complete chain of one.
    // Without memory the result is null and no message is issued here, unlike in
    // ifma_new_text_arg.
    auto *node = static_cast<ifma *>(ifzmsg_calloc(c, sizeof(ifma)));
    if (node) node->ifma_typ = IFMA_NUMBER, node->number = number;
    return node;
}

ifma *ifma_new_int_arg(pifgc c, int32_t number) { return ifma_new_number_arg(c, number); }

ifma *ifma_new_text_arg(pifgc c, const char *text, size_t length)
{
    auto *node = static_cast<ifma *>(ifzmsg_calloc(c, sizeof(ifma)));
    // One extra zero byte ends the copy, so the text passed in needs a length but no terminator.
    char *copy = node ? static_cast<char *>(ifzmsg_calloc(c, length + 1)) : nullptr;
    if (!copy) {
        ifzmsg_free(c, node);
        // The message is issued here, so iftm_push_text only has to pass the null on.
        ifzmsg_issue(c, 61);
        return nullptr;
    }
    // With length 0 the text is not touched, so it may be null then; the node gets an empty
    // string.
    if (length) std::memcpy(copy, text, length);
    node->ifma_typ = IFMA_TEXT;
    node->text = copy;
    return node;
}

ifma *ifma_new_object_arg(pifgc c, const void *object)
{
    // The object is borrowed: ifma_free_args frees the node but leaves the object alone.
    auto *node = static_cast<ifma *>(ifzmsg_calloc(c, sizeof(ifma)));
    if (node) node->ifma_typ = IFMA_OBJECT, node->object = object;
    return node;
}

ifma *ifma_new_pointer_arg(pifgc c, const void *pointer)
{
    // Borrowed like an object argument, but with a type that ifma_copy refuses, so such a node
    // cannot be copied into a current step.
    auto *node = static_cast<ifma *>(ifzmsg_calloc(c, sizeof(ifma)));
    if (node) node->ifma_typ = IFMA_POINTER, node->object = pointer;
    return node;
}

// Frees a whole chain, with the text of each text node. The link is read before its node goes; a
// null chain does nothing.
void ifma_free_args(pifgc c, ifma *chain)
{
    while (chain) {
        ifma *next = chain->ifma_nxt;
        if (chain->ifma_typ == IFMA_TEXT) ifzmsg_free(c, chain->text);
        ifzmsg_free(c, chain);
        chain = next;
    }
}

// Copies one node's value into an existing node. The destination keeps its own ifma_nxt, so a
// chain has to be copied node by node, as ifzmac_next_step does.
void ifma_copy(pifgc c, ifma *destination, const ifma *source)
{
    IFZ_CHECK(source->ifma_typ != IFMA_POINTER, kSource);
    // Has to come before the type is overwritten, because the old type tells whether the old text
    // belongs to the node.
    if (destination->ifma_typ == IFMA_TEXT) ifzmsg_free(c, destination->text);
    destination->ifma_typ = source->ifma_typ;
    destination->number = source->number;
    destination->object = source->object;
    // The text is duplicated because both nodes free their own when they are released.
    destination->text = source->ifma_typ == IFMA_TEXT ? ifzmsg_strdup(c, source->text) : nullptr;
}

void ifmi_add_arg(pifgc, ifmi *step, ifma *node)
{
    // Walks to the last link and hangs the node there. The step owns the node from then on, and a
    // node that already heads a chain is appended whole.
    ifma **at = &step->ifmi_arg;
    while (*at) at = &(*at)->ifma_nxt;
    *at = node;
}

// Unlinks and frees the first step with its arguments and text, and returns the new first step, or
// null when the chain is empty.
ifmi *ifmi_free_first(pifgc c, ifmi **chain)
{
    ifmi *first = *chain;
    if (!first) return nullptr;
    *chain = first->next;
    ifma_free_args(c, first->ifmi_arg);
    ifzmsg_free(c, first->text);
    ifzmsg_free(c, first);
    return *chain;
}

void ifmi_free_chain(pifgc c, ifmi **chain)
{
    while (*chain) ifmi_free_first(c, chain);
}

// Inserts a step behind *cursor and moves the cursor onto it, so pushes in a row keep their order:
// starting at the head, pushing A and then B gives head, A, B. The cursor must point at an
// existing step, for which a frame's head serves. Returns 0, or 2 without memory.
int32_t iftm_push_entry(pifgc c, ifmi **cursor, int32_t code, ifma *arguments)
{
    auto *step = static_cast<ifmi *>(ifzmsg_calloc(c, sizeof(ifmi)));
    if (!step) {
        // The arguments belong to this function from the call on, so it frees them on failure too
        // and callers must not.
        ifma_free_args(c, arguments);
        ifzmsg_issue(c, 61);
        return 2;
    }
    // What followed the cursor now follows the new step, so steps can also be inserted in the
    // middle of a list.
    step->next = (*cursor)->next;
    (*cursor)->next = step;
    *cursor = step;
    ifmi_recode(step, code, 0);
    step->ifmi_arg = arguments;
    return 0;
}

// Returns the step just inserted, or null on failure; the cursor is unchanged then.
ifmi *iftm_push(pifgc c, ifmi **cursor, int32_t code)
{
    return iftm_push_entry(c, cursor, code, nullptr) == 0 ? *cursor : nullptr;
}

ifmi *iftm_push_text(pifgc c, ifmi **cursor, int32_t code, const char *text, size_t length)
{
    ifma *argument = ifma_new_text_arg(c, text, length);
    if (!argument) return nullptr;
    return iftm_push_entry(c, cursor, code, argument) == 0 ? *cursor : nullptr;
}

ifmi *iftm_push_number(pifgc c, ifmi **cursor, int32_t code, int16_t number)
{
    ifma *argument = ifma_new_number_arg(c, number);
    if (!argument) return nullptr;
    return iftm_push_entry(c, cursor, code, argument) == 0 ? *cursor : nullptr;
}

// Pushes a text argument after turning a quoted literal into '=' and its value: 'it''s' becomes
// =it's. A text that does not begin with a quote goes through as it stands.
ifmi *iftm_push_quoted(pifgc c, ifmi **cursor, int32_t code, const char *text, size_t length)
{
    if (length == 0 || text[0] != '\'') return iftm_push_text(c, cursor, code, text, length);
    // '=' and the literal without its quotes; a doubled quote gives one.
    char *value = static_cast<char *>(ifzmsg_calloc(c, length + 1));
    if (!value) return nullptr;
    size_t n = 0;
    // The '=' takes the place of the opening quote, so the value is never longer than the text and
    // the buffer is large enough.
    value[n++] = '=';
    for (size_t i = 1; i + 1 < length; ++i) {
        // The quote itself is dropped and the character behind it is taken, which gives one quote
        // for a doubled one. The loop stops when only the closing quote follows.
        if (text[i] == '\'') {
            if (++i >= length - 1) break;
        }
        value[n++] = text[i];
    }
    // iftm_push_text makes a copy of its own, so the buffer can be freed whether the push worked
    // or not.
    ifmi *step = iftm_push_text(c, cursor, code, value, n);
    ifzmsg_free(c, value);
    return step;
}

// ---- frames

ifmc *ifdff_push_frame(pifgc c, int32_t frame_kind, const ifzmac_trigger_entry *trigger, const int32_t *key_map,
                       uint16_t flags)
{
    // The frame remembers the run's block, item and trigger level as they are at this moment;
    // later lookups overwrite the run's fields but not the frame's. A null result means no run or
    // no memory, and the message is left to the caller.
    ifxc *run = c->current_run;
    auto *block = static_cast<frame_block *>(ifzmsg_calloc(c, sizeof(frame_block)));
    if (!run || !block) {
        ifzmsg_free(c, block);
        return nullptr;
    }
    ifmc *f = &block->frame;
    f->hifmi_cmi = &block->current;
    f->hifmi_head = &block->head;
    f->work = &block->work;
    // The head is a placeholder that ifzmac_next_step passes over. It gives cursors something to
    // insert behind while the list is still empty.
    f->hifmi_head->ifmi_ccd = IFMI_HEAD;
    f->work->ifma_typ = IFMA_TEXT;
    f->trigger = trigger;
    // An uncompiled POST-QUERY trigger (kind 72) gets its own frame kind, whatever kind the caller
    // asked for.
    f->kind = trigger && trigger->kind == 72 && !(trigger->definition_flags & IFZMAC_TRIGGER_COMPILED)
                  ? IFMC_OLD_POST_QUERY
                  : frame_kind;
    f->block = run->block;
    f->item = run->item;
    f->trigger_item = run->trigger_item;
    f->trigger_block = run->trigger_block;
    // A trigger's frame ignores the key_map argument and takes the map of the frame below, so keys
    // done from inside a trigger obey the limits in force where it was fired. The default map
    // serves when there is no frame below.
    f->key_map = trigger ? (run->frames ? run->frames->key_map : ifzmac_default_key_map) : key_map;
    f->flags = flags;
    f->below = run->frames;
    run->frames = f;
    return f;
}

// Empties the frame's step list and drops its event arguments. The head, the current step and the
// work argument stay usable, and the position is cleared because it may point at a freed step.
void ifzmac_free_steps(pifgc c, ifmc *f)
{
    ifmi_free_chain(c, &f->hifmi_head->next);
    f->position = nullptr;
    ifma_free_args(c, f->event_args);
    f->event_args = nullptr;
}

// Takes the top frame off, frees all it owns and returns the frame below, or null when none is
// left. The status is lost with the frame, so a caller that needs it must read it first, as
// pop_frame and ifzmac_run_trigger do.
ifmc *ifbkf_finish_pending_action(pifgc c)
{
    ifxc *run = c->current_run;
    ifmc *f = run ? run->frames : nullptr;
    if (!f) return nullptr;
    // Puts the coordination fields back to their idle values, the same ones ifzmac_interpret sets
    // when a frame without a trigger runs out of steps.
    if (f->flags & IFMC_RESET_COORDINATION) {
        run->coordination_operation = -3;
        run->coordination_block = nullptr;
        run->coordination_status = 0;
        run->flags &= ~IFXC_COORDINATION_PENDING;
    }
    // Comes after the reset, so a frame with both flags leaves status 2 and not 0.
    if (f->flags & IFMC_CLEAR_DETAILS) run->coordination_status = 2;
    ifzmac_free_steps(c, f);
    ifzmsg_free(c, f->hifmi_cmi->text);
    ifzmsg_free(c, f->jump_label);
    // The current step borrows the frame's work argument or owns its copied chain.
    if (f->hifmi_cmi->ifmi_arg != f->work) ifma_free_args(c, f->hifmi_cmi->ifmi_arg);
    // The work node is part of the block, so its text and its chained copies are released one by
    // one before the block goes.
    ifzmsg_free(c, f->work->text);
    ifma_free_args(c, f->work->ifma_nxt);
    run->frames = f->below;
    ifzmsg_free(c, reinterpret_cast<frame_block *>(f));
    return run->frames;
}

void ifzmac_pop_all_frames(pifgc c)
{
    // The empty body is enough: each call pops one frame, and null comes back once the stack is
    // empty or there is no run.
    while (ifbkf_finish_pending_action(c)) {
    }
}

// Starts a run with two frames: the form's at the bottom and the menu's above it. The menu start
// therefore runs first, and its discard flag removes that frame when its steps are done, which
// uncovers the form start.
int32_t ifzmac_init_frames(pifgc c)
{
    ifzmac_pop_all_frames(c);
    ifmc *bottom = ifdff_push_frame(c, IFMC_INTERACTIVE, nullptr, ifzmac_default_key_map, 0);
    ifmi *cursor = bottom ? bottom->hifmi_head : nullptr;
    if (!bottom || !iftm_push(c, &cursor, IFMI_FORM_START)) return 2;
    // The position is set to the head, not to the new step; ifzmac_next_step moves past the head
    // by itself.
    bottom->position = bottom->hifmi_head;
    ifmc *menu = ifdff_push_frame(c, IFMC_INTERACTIVE, nullptr, ifzmac_default_key_map, IFMC_DISCARD | IFMC_MENU_START);
    cursor = menu ? menu->hifmi_head : nullptr;
    if (!menu || !iftm_push(c, &cursor, IFMI_MENU_START)) return 2;
    menu->position = menu->hifmi_head;
    return 0;
}

int32_t ifbkf_pending_action_target(pifgc, iffm *form)
{
    const ifxc *run = form && form->runtime ? form->runtime->run : nullptr;
    const ifmc *top = run ? run->frames : nullptr;
    // The kind of the trigger the top frame runs; a missing form, run or frame, or a frame without
    // a trigger, gives IFZMAC_DEFAULT_ACTION.
    return top && top->trigger ? top->trigger->kind : IFZMAC_DEFAULT_ACTION;
}

// ---- lookup

namespace {

// The item's, block's and form's own lists (classes have none of their own yet).
const ifzmac_trigger_entry *search_list(pifgc c, const ifzmac_trigger_entry *entries, int32_t count, int32_t kind,
                                        int32_t query_only)
{
    return iffm_find_trigger_entry(c, entries, count, kind, query_only);
}

}  // namespace

// Looks for a trigger on the item, then the block, then the form, and takes the first match. The
// level it was found on stays in run->trigger_item and run->trigger_block, both null for the form.
// The frame pushed next copies them, and outer_trigger later climbs from there.
const ifzmac_trigger_entry *ifzmac_find_trigger(pifgc c, int32_t kind, ifbk *block, iffi_item *item)
{
    ifxc *run = c->current_run;
    if (!run) return nullptr;
    int32_t query_only = 0;
    // User-named triggers have negative kinds and no row in the table, so the query state does not
    // restrict them here.
    if (kind >= 0 && run->query_state) {
        if (kind > 119) return nullptr;
        const uint8_t cls = ifzmac_trigger_table[kind].query_class;
        if (cls & 4) {
        } else if (cls & 1) {
            query_only = 1;
        } else {
            return nullptr;
        }
    }
    if (item) {
        if (const ifzmac_trigger_entry *t = search_list(c, item->triggers, item->trigger_count, kind, query_only)) {
            run->trigger_item = item;
            run->trigger_block = block;
            return t;
        }
    }
    if (block) {
        if (const ifzmac_trigger_entry *t = search_list(c, block->triggers, block->trigger_count, kind, query_only)) {
            run->trigger_item = nullptr;
            run->trigger_block = block;
            return t;
        }
    }
    // Cleared before the form is searched, so a form-level trigger, or none, leaves no item or
    // block behind from an earlier lookup.
    run->trigger_item = nullptr;
    run->trigger_block = nullptr;
    if (run->form)
        return search_list(c, run->form->triggers, run->form->trigger_count, kind, query_only);
    return nullptr;
}

const ifzmac_trigger_entry *ifzmac_find_trigger_by_name(pifgc c, const char *name)
{
    // Turns the name into a kind and searches from the cursor's block and item. An unknown name
    // and a known kind without a trigger both give null.
    ifxc *run = c->current_run;
    int32_t kind = 0;
    if (!run || iffix_trigger_kind_by_name(c, run->form, name, &kind) != 0) return nullptr;
    return ifzmac_find_trigger(c, kind, run->block, run->item);
}

int32_t iffix_trigger_kind_by_name(pifgc c, const iffm *form, const char *name, int32_t *kind)
{
    // Tries the built-in names, then the aliases, then the form's user names. Returns 0 with *kind
    // set, or 1 with *kind untouched.
    const size_t n = std::strlen(name);
    for (const ifzmac_trigger_row *t = ifzmac_trigger_table; t->name; ++t)
        if (ics_compare(c->common, t->name, std::strlen(t->name), name, n, 1) == 0) return *kind = t->kind, 0;
    for (const ifzmac_alias_row *a = ifzmac_trigger_alias_table; a->name; ++a)
        if (std::strcmp(a->name, name) == 0) return *kind = a->kind, 0;
    // User names lie in slots of 31 bytes and get the kinds -1, -2 and so on: the third slot
    // starts at byte 62 and has kind -3. The search runs from the last slot to the first, so the
    // later of two equal names wins.
    for (uint32_t i = form ? form->user_trigger_count : 0; i > 0; --i) {
        const char *slot = form->user_triggers + (i - 1) * 31;
        if (ics_compare(c->common, slot, std::strlen(slot), name, n, 1) == 0) return *kind = -int32_t(i), 0;
    }
    return 1;
}

// ---- firing

int32_t ifzmac_run_trigger(pifgc c, int32_t frame_kind, const ifzmac_trigger_entry *trigger)
{
    // Runs the trigger to its end before returning, in a frame of its own and a nested
    // ifzmac_interpret call. The result is the trigger's status, 0 for success.
    ifmc *target = ifdff_push_frame(c, frame_kind, trigger, nullptr, 0);
    if (!target) return ifzmsg_issue(c, 61);
    ifxc *run = c->current_run;
    for (;;) {
        const int32_t status = ifzmac_interpret(c, target);
        // 2004 means that the target frame has finished and still lies on the stack, so its status
        // can be read below.
        if (status == 2004) break;
        // A step only the interpreter's caller can carry out cannot run here.
        ifmc *top = run->frames;
        const int32_t code = top->hifmi_cmi->ifmi_ccd;
        // The step counts as failed: message 126 names its code and the trigger, the queued steps
        // are dropped, and the loop goes round again so that the trigger can finish with the
        // failure in its status.
        top->status = 2;
        c->result = 2;
        char name[32];
        std::snprintf(name, sizeof name, "%d", int(code));
        ifzmsg_issue(c, 126, name, iffm_trigger_name(c, run->form, trigger->kind));
        ifzmac_free_steps(c, top);
    }
    // Read from the top of the stack and not from target: when an outer trigger ran afterwards,
    // its frame took over as target inside the interpreter and the first frame is already freed.
    const int32_t result = run->frames->status;
    ifbkf_finish_pending_action(c);
    // Only a failure is passed down, so a trigger that succeeds does not wipe out a failure the
    // frame below already has.
    if (result && run->frames) run->frames->status = result;
    return result;
}

int32_t ifzmac_fire_trigger(pifgc c, int32_t frame_kind, int32_t kind, ifbk *block, iffi_item *item)
{
    ifxc *run = c->current_run;
    if (!run) return 0;
    // While the run is switching, only the window triggers from closed to resized may fire; other
    // kinds report success without a lookup.
    if ((run->flags & IFXC_SWITCHING) && (kind < IFTK_WHEN_WINDOW_CLOSED || kind > IFTK_WHEN_WINDOW_RESIZED))
        return 0;
    const ifzmac_trigger_entry *trigger = ifzmac_find_trigger(c, kind, block, item);
    return trigger ? ifzmac_run_trigger(c, frame_kind, trigger) : 0;
}

int32_t ifzmac_fire_block_trigger(pifgc c, ifbk *block, int32_t kind, iffi_item *item)
{
    // Tells "no trigger" (-1) apart from a trigger that ran well (0), so the caller can do the
    // work itself when nothing stands in for it. ifzmac_fire_trigger gives 0 for both.
    if (!c->current_run) return -1;
    const ifzmac_trigger_entry *trigger = ifzmac_find_trigger(c, kind, block, item);
    return trigger ? ifzmac_run_trigger(c, IFMC_COMMIT, trigger) : -1;
}

// The message routines hand their text to ON-ERROR or ON-MESSAGE at the current place.
void *ifzmac_find_trigger(pifgc c, int32_t kind)
{
    ifxc *run = c->current_run;
    if (!run) return nullptr;
    return const_cast<ifzmac_trigger_entry *>(ifzmac_find_trigger(c, kind, run->block, run->item));
}

int32_t ifzmac_run_trigger(pifgc c, void *trigger)
{
    return ifzmac_run_trigger(c, IFMC_INTERACTIVE, static_cast<const ifzmac_trigger_entry *>(trigger));
}

// ---- the interpreter

ifmi *ifzmac_skip_branch(pifgc, ifmi *step)
{
    // Finds the next WHEN or END on the same nesting level. An inner CASE is passed over with its
    // END by counting depth: for WHEN, CASE, WHEN, END, END the search from the first WHEN gives
    // the last END. Null means that the chain ended first.
    for (ifmi *s = step ? step->next : nullptr; s; s = s->next) {
        if (s->ifmi_ccd == IFMI_WHEN || s->ifmi_ccd == IFMI_END) return s;
        if (s->ifmi_ccd == IFMI_CASE) {
            int depth = 1;
            while (depth && (s = s->next))
                depth += s->ifmi_ccd == IFMI_CASE ? 1 : s->ifmi_ccd == IFMI_END ? -1 : 0;
            if (!s) return nullptr;
        }
    }
    return nullptr;
}

// Chooses the frame's next step and copies it into the current step, which is what gets carried
// out. Null means that no step is left to run, either because the list is done or because a
// failure cut it short.
ifmi *ifzmac_next_step(pifgc c, ifmc *f)
{
    ifmi *step = f->position;
    for (;;) {
        if (f->status != 0) {
            // An abandoned trigger loses its steps and its trigger pointer, so the interpreter
            // does not run its body again but discards the frame.
            if (f->trigger && (f->flags & IFMC_ABANDON)) {
                ifzmac_free_steps(c, f);
                f->trigger = nullptr;
                f->flags |= IFMC_DISCARD;
                return nullptr;
            }
            // A failure does not end the queued steps of compiled code; just one step marked as
            // passed over is left out.
            if (f->trigger && (f->trigger->definition_flags & IFZMAC_TRIGGER_COMPILED)) {
                if (!step) return nullptr;
                if (step->ifmi_flg & IFMI_PASSED_OVER) step = step->next;
                if (!step) return nullptr;
            } else {
                const auto tolerant = [](uint32_t flags) {
                    return (flags & IFMI_TOLERANT) && !(flags & IFMI_INTOLERANT);
                };
                // A tolerant step ahead clears the failure and the list goes on, unless the step
                // that failed was an EXECUTE_TRIGGER.
                if (step && tolerant(step->ifmi_flg) && f->hifmi_cmi->ifmi_ccd != IFMI_EXECUTE_TRIGGER) {
                    f->status = 0;
                    // With nothing left to run, it is the last step's own flag that decides
                    // whether the failure is forgiven.
                    c->result = 0;
                } else if (!step && tolerant(f->hifmi_cmi->ifmi_flg)) {
                    f->status = 0;
                } else if (!step || step->ifmi_ccd != IFMI_SYNCHRONIZE_BLOCKS) {
                    f->position = nullptr;
                    return nullptr;
                }
            }
        }
        if (f->status == 0) f->flags &= ~IFMC_ABANDON;
        if (!step) {
            f->position = nullptr;
            return nullptr;
        }
        const int32_t code = step->ifmi_ccd;
        if (code == IFMI_HEAD || code == IFMI_END || code == IFMI_LABEL) {
            step = step->next;
            continue;
        }
        // A branch behind a WHEN met in sequence is not run. The loop hops from WHEN to WHEN until
        // it reaches the END, which the test above steps past.
        if (code == IFMI_WHEN) {
            step = ifzmac_skip_branch(c, step);
            continue;
        }
        break;
    }
    ifmi *current = f->hifmi_cmi;
    // The current step may own a chain taken over from the frame's event arguments; that must be
    // freed before the pointer is replaced, while the work node must not be.
    if (current->ifmi_arg != f->work) ifma_free_args(c, current->ifmi_arg);
    current->ifmi_ccd = step->ifmi_ccd;
    current->ifmi_flg = step->ifmi_flg;
    // A step without arguments gets a null pointer and not an empty work node, because the
    // handlers test the pointer.
    current->ifmi_arg = step->ifmi_arg ? f->work : nullptr;
    ifma_free_args(c, f->work->ifma_nxt);
    f->work->ifma_nxt = nullptr;
    if (step->ifmi_arg) {
        // The step keeps its own arguments; the current step works on copies of them.
        ifma_copy(c, f->work, step->ifmi_arg);
        if (step->ifmi_arg->ifma_nxt) {
            ifma *rest = nullptr, **at = &rest;
            for (const ifma *a = step->ifmi_arg->ifma_nxt; a; a = a->ifma_nxt) {
                auto *node = static_cast<ifma *>(ifzmsg_calloc(c, sizeof(ifma)));
                if (!node) break;
                ifma_copy(c, node, a);
                *at = node;
                at = &node->ifma_nxt;
            }
            f->work->ifma_nxt = rest;
        }
    }
    // The position moves on before the step is carried out, so the frame resumes behind it even
    // when the step pushes another frame.
    f->position = step->next;
    return current;
}

namespace {

// A frame's outer level for before- and after-style triggers.
const ifzmac_trigger_entry *outer_trigger(pifgc c, const ifmc *f)
{
    // Climbs one level: from an item to its block, from a block to the form, and from the form to
    // nothing. The lookup also sets the run's trigger level, so a push right after it records the
    // outer level.
    if (f->trigger_item) return ifzmac_find_trigger(c, f->trigger->kind, f->trigger_block, nullptr);
    if (f->trigger_block) return ifzmac_find_trigger(c, f->trigger->kind, nullptr, nullptr);
    return nullptr;
}

// Pops the frame on top (its status passes to the frame below).
void pop_frame(pifgc c)
{
    // The status is read before the frame is freed and then replaces the one below, zero included,
    // so a success here clears an earlier failure there.
    ifxc *run = c->current_run;
    const int32_t status = run->frames->status;
    if (ifmc *below = ifbkf_finish_pending_action(c)) below->status = status;
}

// The window system's About request (the default menu's Help > About): the runtime's version
// display, the about text with the banner and the server's and the toolkit's lines. It is no
// key function, so no key trigger stands for it.
constexpr int32_t kAbout = 32770;

void show_about(pifgc c)
{
    char text[4096];
    icvbaf_about_text(c->common, nullptr, text, sizeof text, 208, 1, 1, 1);
    ittb_show_alert(c->common, text, int32_t(std::strlen(text)), 0);
    // The box took the keyboard: the form's window has it again.
    iw_return_focus(c);
}

// Names the key in the message when code 35 has a key text, and otherwise issues the message that
// needs none.
int32_t show_keys_message(pifgc c, int32_t with_key, int32_t without_key)
{
    if (const char *key = ifrg_key_text(c, 35)) return ifzmsg_issue(c, with_key, key);
    return ifzmsg_issue(c, without_key);
}

}  // namespace

// Works on the top frame until something needs the caller. It returns 0 when the top frame's
// current step is the caller's to carry out, 2002 when the form is aborted, and 2004 when the
// target frame has finished. With a null target 2004 cannot occur, which ifzmac_run_queue checks.
int32_t ifzmac_interpret(pifgc c, ifmc *target)
{
    ifxc *run = c->current_run;
    IFZ_CHECK(run, kSource);
    for (;;) {
        // Switching ends as soon as control is back here; validation that was put off for its
        // duration is turned on again.
        if (run->flags & IFXC_SWITCHING) {
            run->flags &= ~IFXC_SWITCHING;
            if (run->flags & IFXC_VALIDATION_AGAIN)
                run->flags = (run->flags & ~IFXC_VALIDATION_AGAIN) | IFXC_VALIDATION;
        }
        ifmc *f = run->frames;
        IFZ_CHECK(f, kSource);
        // A failed frame goes through ifzmac_next_step even without a position, because the
        // handling of failures, abandoned triggers included, happens there.
        ifmi *step = f->status != 0 || f->position ? ifzmac_next_step(c, f) : nullptr;
        if (!step) ifzmac_free_steps(c, f);
        // The queued steps are done, so it is the trigger body's turn. A suspended body comes back
        // here each time the steps it queued have run.
        if (!step && f->trigger) {
            const ifzmac_trigger_entry *t = f->trigger;
            if (t->kind >= 112 && t->kind <= 115) run->trigger_window = f->window;
            // The outer level's trigger runs first, in a frame above this one. The flag is set
            // before the lookup so this happens once; when that frame is popped, this one arrives
            // here again and goes on to its body.
            if (!(f->flags & IFMC_BEFORE_PUSHED) && (t->definition_flags & IFZMAC_TRIGGER_BEFORE)) {
                f->flags |= IFMC_BEFORE_PUSHED;
                if (const ifzmac_trigger_entry *outer = outer_trigger(c, f)) {
                    if (!ifdff_push_frame(c, f->kind, outer, nullptr, 0)) ifzmsg_issue(c, 61);
                    continue;
                }
            }
            // An old-style trigger keeps its reported-failure mark in the resume word.
            const ifzmac_body *body = t->steps || t->code ? nullptr : find_body(c, t->body);
            const int32_t result = t->steps  ? (ifzexe_run_step_trigger(c, f, &f->resume) ? IFZMAC_SUSPENDED : 0)
                                   : t->code ? ipfbv_trigger_body(c, f, t->code)
                                   : body    ? body->body(c, f, body->data)
                                             : 0;
            // Suspension counts only if the body really queued steps; otherwise there is nothing
            // to wait for and the trigger is treated as finished.
            if (result == IFZMAC_SUSPENDED && f->hifmi_head->next) {
                f->position = f->hifmi_head;
                f->hifmi_cmi->ifmi_flg = 0;
                continue;
            }
            // Looked up before the frame is popped, because outer_trigger reads the frame. The
            // lookup also leaves the outer level in the run for the push further down.
            const ifzmac_trigger_entry *after =
                !(f->flags & IFMC_BEFORE_PUSHED) && (t->definition_flags & IFZMAC_TRIGGER_AFTER) ? outer_trigger(c, f)
                                                                                                 : nullptr;
            // The target stays on the stack so that ifzmac_run_trigger can read its status and pop
            // it.
            if (f == target && !after) return 2004;
            if (after && f->status != 0 && target) return 2004;
            // Both values are saved because pop_frame frees f.
            const int32_t kind = f->kind;
            const bool was_target = f == target;
            pop_frame(c);
            if (after) {
                ifmc *pushed = ifdff_push_frame(c, kind, after, nullptr, 0);
                if (!pushed) {
                    ifzmsg_issue(c, 61);
                    if (was_target) return 2004;
                } else if (was_target) {
                    // The outer trigger's frame becomes the target, so the caller waits for the
                    // whole chain from item to block to form.
                    target = pushed;
                }
            }
            continue;
        }
        // This frame has no trigger and no steps: it is either discarded or reads the operator's
        // next action.
        if (!step) {
            run->coordination_operation = -3;
            run->coordination_block = nullptr;
            run->coordination_status = 0;
            if (f->flags & IFMC_DISCARD) {
                pop_frame(c);
                continue;
            }
            // A called form asked this one to leave: it leaves before reading on.
            if (run->leave) {
                ifmi_recode(f->hifmi_cmi, IFMI_EXIT, 0);
                return 0;
            }
            // New-instance triggers, each run completely before the next is looked at.
            const void *record = run->record;
            // The new block is recorded as announced before the trigger is looked up, so each
            // change fires once, whether or not a trigger exists. The record and the item below
            // work the same way, and each continue lets the pushed trigger finish before the next
            // check.
            if (run->block != run->announced_block) {
                run->announced_block = run->block;
                if (const ifzmac_trigger_entry *t =
                        ifzmac_find_trigger(c, IFTK_WHEN_NEW_BLOCK_INSTANCE, run->block, run->item)) {
                    if (!(run->flags & IFXC_SWITCHING) && !ifdff_push_frame(c, IFMC_INTERACTIVE, t, nullptr, 0))
                        ifzmsg_issue(c, 61);
                    continue;
                }
            }
            if (record != run->announced_record) {
                run->announced_record = record;
                if (const ifzmac_trigger_entry *t =
                        ifzmac_find_trigger(c, IFTK_WHEN_NEW_RECORD_INSTANCE, run->block, nullptr)) {
                    if (!ifdff_push_frame(c, IFMC_INTERACTIVE, t, nullptr, 0)) ifzmsg_issue(c, 61);
                    continue;
                }
            }
            // A new record announces the item again even when the cursor stays in the same item.
            if (run->item != run->announced_item || record != run->announced_item_record) {
                run->announced_item = run->item;
                run->announced_item_record = record;
                if (const ifzmac_trigger_entry *t =
                        ifzmac_find_trigger(c, IFTK_WHEN_NEW_ITEM_INSTANCE, run->block, run->item)) {
                    if (!ifdff_push_frame(c, IFMC_INTERACTIVE, t, nullptr, 0)) ifzmsg_issue(c, 61);
                    continue;
                }
            }
            // An expired timer is work of its own before the operator is asked for more.
            int32_t timer_handled = 0;
            if (iftm_process_expired(c, c->ifgc_cfm, &timer_handled) != ITTL_NONE_EXPIRED && timer_handled) continue;
            // Entering an item offers its list of values; a value chosen from a list that moves on
            // takes the cursor to the next item.
            bool list_taken = false;
            if (run->item != run->lov_offered_item || record != run->lov_offered_record) {
                // Remembered before the list is shown, so coming round again in the same item and
                // record does not offer it twice.
                run->lov_offered_item = run->item;
                run->lov_offered_record = record;
                list_taken = iweil_auto_lov(c, run) != 0;
            }
            // Code 1 is handled like a pressed key: the default map gives it kind 28, so a
            // KEY-NEXT-ITEM trigger also runs after a choice from the list.
            int32_t action = list_taken ? 1 : ifzexe_next_action(c);
            if (action == IFMI_FORM_ABORTED) {
                f->hifmi_cmi->ifmi_ccd = IFMI_FORM_ABORTED;
                return 2002;
            }
            // Nothing to do yet: the whole round starts over, which also gives expired timers
            // their turn.
            if (action == IFMI_NULL) continue;
            // Has to be tested before ifzmac_key_trigger, which would turn a code this far beyond
            // the key map into -31.
            if (action == kAbout) {
                show_about(c);
                continue;
            }
            // The key's trigger has its own frame now. Clearing the status here lets each new
            // action start without the failure of the one before.
            if (ifzmac_key_trigger(c, &action, 0)) {
                f->status = 0;
                continue;
            }
            f->position = nullptr;
            ifmi *current = f->hifmi_cmi;
            if (current->ifmi_arg != f->work) ifma_free_args(c, current->ifmi_arg);
            // Ownership of the event arguments moves from the frame to the current step. The
            // frame's pointer is cleared so that ifzmac_free_steps does not free them a second
            // time.
            current->ifmi_arg = f->event_args;
            f->event_args = nullptr;
            ifmi_recode(current, action, 0);
            f->status = 0;
            step = current;
        }
        // Carry the step out.
        int32_t code = step->ifmi_ccd;
        // A step that is not allowed in a query is dropped with a message, and the frame goes on
        // with its next step.
        if (run->query_state && (step->ifmi_flg & IFMI_QUERY_REFUSED)) {
            if (code >= IFMI_CLOSE_FORM && code <= IFMI_GO_FORM)
                ifzmsg_issue(c, 429);
            else
                show_keys_message(c, 18, 29);
            continue;
        }
        c->result = 0;
        if (code == IFMI_DO_KEY) {
            // DO_KEY: the function of the name, through its key trigger when there is one.
            const char *name = step->ifmi_arg && step->ifmi_arg->ifma_typ == IFMA_TEXT ? step->ifmi_arg->text : "";
            ifkint_key_code(c, name, &code);
            // The 1 asks for the function itself when the trigger's frame cannot be pushed; the
            // call then returns 0 and the step is carried out below.
            if (ifzmac_key_trigger(c, &code, 1)) continue;
            // Only the current copy is recoded. The frame's own list keeps its DO_KEY step.
            ifmi_recode(step, code, 0);
        }
        switch (code) {
        case IFMI_NULL:
        case IFMI_REDISPLAY:
            continue;
        case IFMI_BELL:
            ifz_ring_bell(c->common);
            continue;
        case IFMI_SHOW_PAGE:
        case IFMI_HIDE_PAGE: {
            const int32_t page = step->ifmi_arg ? step->ifmi_arg->number : 0;
            f->status = code == IFMI_SHOW_PAGE ? ifz_page_show(c, page) : ifz_page_hide(c, page);
            c->result = f->status;
            continue;
        }
        case IFMI_RESIZE_VIEW:
        case IFMI_MOVE_VIEW:
        case IFMI_ANCHOR_VIEW: {
            // resizeview, moveview, anchorview: the page and two numbers.
            int32_t n[3] = {};
            const ifma *a = step->ifmi_arg;
            for (int32_t k = 0; k < 3 && a; ++k, a = a->ifma_nxt) n[k] = a->number;
            f->status = code == IFMI_RESIZE_VIEW   ? ifz_page_resize(c, n[0], n[1], n[2])
                        : code == IFMI_MOVE_VIEW ? ifz_page_scroll(c, n[0], n[1], n[2])
                                      : ifz_page_move(c, n[0], n[1], n[2]);
            c->result = f->status;
            continue;
        }
        case IFMI_DISPLAY_PAGE: {
            // displaypage: the page and the name of a visual attribute.
            const ifma *page = step->ifmi_arg;
            const ifma *name = page ? page->ifma_nxt : nullptr;
            f->status = ifz_page_attribute(c, page ? page->number : 0,
                                           name && name->ifma_typ == IFMA_TEXT ? name->text : nullptr);
            c->result = f->status;
            continue;
        }
        case IFMI_COPY:
        case IFMI_DEFAULT: {
            // "copy" and "default": the value text into the reference that follows it.
            const ifma *what = step->ifmi_arg;
            const ifma *where = what ? what->ifma_nxt : nullptr;
            // The step language's form: the value is in the text slot, the step names the target.
            if (what && !where) {
                f->status = iftbf_run_copy_step(c, f, step);
                continue;
            }
            if (!what || what->ifma_typ != IFMA_TEXT || !where || where->ifma_typ != IFMA_TEXT) {
                f->status = c->result = 2;
                continue;
            }
            f->status = ifrg_copy_to_reference(c, what->text, std::strlen(what->text), where->text,
                                               std::strlen(where->text), code == IFMI_DEFAULT);
            continue;
        }
        case IFMI_PUSH_TRIGGER:
            // Clearing the details of a master once more, with the trigger the step carries.
            if (step->ifmi_arg && step->ifmi_arg->ifma_typ == IFMA_OBJECT &&
                !ifdff_push_frame(c, IFMC_INTERACTIVE, static_cast<const ifzmac_trigger_entry *>(step->ifmi_arg->object),
                                  nullptr, 0))
                ifzmsg_issue(c, 61);
            continue;
        default:
            if (ifzmac_builtin_command(c, f, step)) continue;
            // A step that may move a master block's current record keeps its details in step.
            if (run->block && (step->ifmi_flg & IFMI_MAY_CHANGE_RECORD)) {
                // Status 2012 goes back to the top of the loop without marking a failure. Any
                // other nonzero status fails the frame, and only 0 lets the step through to the
                // caller.
                const int32_t status = ifrlf_coordinate(c, run, run->block, f);
                if (status == 2012) continue;
                if (status) {
                    f->status = status;
                    continue;
                }
            }
            return 0;
        }
    }
}

// Looks for the trigger that stands in for an action code, using the top frame's key map. Returns
// 1 when the key is dealt with and 0 when the caller must carry out *code. With the default map
// code 36 looks for kind 3, KEY-COMMIT; with the restricted one it becomes -31.
int32_t ifzmac_key_trigger(pifgc c, int32_t *code, int32_t no_fallback)
{
    ifxc *run = c->current_run;
    const int32_t k = *code;
    const int32_t *map = run->frames ? run->frames->key_map : ifzmac_default_key_map;
    if (k >= 0 && k < IFZMAC_KEY_CODES && map[k] != IFZMAC_NOT_AVAILABLE) {
        const int32_t e = map[k];
        if (e == IFZMAC_DEFAULT_ACTION) return 0;
        const ifzmac_trigger_entry *t = ifzmac_find_trigger(c, e, run->block, run->item);
        // KEY-OTHERS stands in only for codes that the map gives a trigger kind; codes mapped to
        // their default action have already returned.
        if (!t)
            t = ifzmac_find_trigger(c, IFTK_KEY_OTHERS, run->block, run->item);
        if (!t) return 0;
        if (!ifdff_push_frame(c, IFMC_INTERACTIVE, t, nullptr, 0)) {
            ifzmsg_issue(c, 61);
            // A frame that cannot be pushed swallows the key, unless the caller asked for the
            // function to go ahead without its trigger.
            return no_fallback ? 0 : 1;
        }
        return 1;
    }
    // Negative codes lie outside the key map and pass through unchanged; only codes from 0 up
    // become -31.
    if (k >= 0) *code = -31;
    return 0;
}

// ---- the queue runner

int32_t ifzmac_run_queue(pifgc c)
{
    // Carries out the steps that concern the queue itself. It returns 0 with any other step left
    // in the top frame for the caller, or the interpreter's nonzero status.
    ifxc *run = c->current_run;
    for (;;) {
        const int32_t status = ifzmac_interpret(c, nullptr);
        IFZ_CHECK(status != 2004, kSource);
        if (status) return status;
        ifmc *top = run->frames;
        ifmi *step = top->hifmi_cmi;
        const int32_t code = step->ifmi_ccd;
        // Codes 82 to 91 are function keys. One that gets this far had no trigger to run, so the
        // operator is only told about the keys.
        if (code == IFMI_NOOP || (code >= 82 && code <= 91)) {
            show_keys_message(c, 17, 3);
            continue;
        }
        switch (code) {
        case IFMI_REFRESH_MENU:
            if (c->menu_mode == IFTMNU_MODULE) iftmnu_refresh_menu_title(c);
            continue;
        case IFMI_EXIT: {
            if (top->key_map[IFMI_EXIT] != IFZMAC_DEFAULT_ACTION && !run->query_state) {
                // Finds the frame that is reading input, past triggers and frames to be discarded.
                // If another frame lies below it, the exit ends only this inner input: the frames
                // above it go first, then the frame itself. In the bottom frame the exit goes on
                // to the caller.
                ifmc *reader = top;
                while (reader && (reader->trigger || (reader->flags & IFMC_DISCARD))) reader = reader->below;
                if (reader && reader->below) {
                    while (run->frames != reader) ifbkf_finish_pending_action(c);
                    ifbkf_finish_pending_action(c);
                    continue;
                }
            }
            const ifma *a = step->ifmi_arg;
            if (a && a->ifma_typ == IFMA_NUMBER) {
                // The first number sets how changes are treated and the second how the rollback is
                // done: 10 followed by 59 gives IFMI_DO_COMMIT and IFMI_NO_ROLLBACK. Other numbers
                // add no flag.
                step->ifmi_flg |= a->number == 9    ? IFMI_NO_COMMIT
                                   : a->number == 10 ? IFMI_DO_COMMIT
                                   : a->number == 11 ? IFMI_NO_VALIDATE
                                                     : 0;
                if ((a = a->ifma_nxt) && a->ifma_typ == IFMA_NUMBER)
                    step->ifmi_flg |= a->number == 57 ? IFMI_FULL_ROLLBACK : a->number == 59 ? IFMI_NO_ROLLBACK : 0;
            }
            return 0;
        }
        case IFMI_MENU_START:
            // Clears the steps before the menu's startup code runs; the frame's discard flag lets
            // the next round remove it.
            ifzmac_free_steps(c, top);
            if (c->menu_mode == IFTMNU_MODULE) iftmnu_run_menu_startup(c);
            continue;
        case IFMI_NEW_FORM: {
            const ifma *a = step->ifmi_arg;
            const char *name = a && a->ifma_typ == IFMA_TEXT ? a->text : "";
            char path[513];
            // Only checks that the form can be found before this one is given up. The path is not
            // kept; the name goes into pending_name.
            if (sif_find_file(c->common, name, SIF_FORM, SIF_RUNTIME, path, sizeof path, nullptr) != 0) {
                ifzmsg_issue(c, 14, name);
                continue;
            }
            if (!ifzmsg_replace_string(c, &run->pending_name, name)) {
                ifzmsg_issue(c, 61);
                continue;
            }
            uint32_t flags = 0;
            int32_t numbers = 0;
            for (a = a->ifma_nxt; a; a = a->ifma_nxt) {
                if (a->ifma_typ != IFMA_NUMBER) continue;
                // The first two numbers are modes, and a third number node carries the parameter
                // list in its object pointer. The numbers 59 and 501 followed by a list give
                // IFMI_NO_ROLLBACK and IFMI_QUERY_ONLY and set parameter_list.
                if (++numbers > 2) {
                    run->parameter_list = static_cast<nnpm_list *>(const_cast<void *>(a->object));
                    break;
                }
                switch (a->number) {
                case 56:
                case 502: break;
                case 57: flags |= IFMI_FULL_ROLLBACK; break;
                case 59: flags |= IFMI_NO_ROLLBACK; break;
                case 501: flags |= IFMI_QUERY_ONLY; break;
                default: IFZ_CHECK(!"NEW_FORM mode", kSource);
                }
            }
            // The step becomes an exit, so the caller leaves this form the usual way and finds the
            // next one's name in pending_name.
            ifmi_recode(step, IFMI_EXIT, flags);
            return 0;
        }
        case IFMI_CALL_INPUT:
            // A frame without trigger or steps reads the operator's input until an exit pops it,
            // while the frame that asked for it waits below.
            if (!ifdff_push_frame(c, IFMC_INTERACTIVE, nullptr, ifzmac_default_key_map, 0)) ifzmsg_issue(c, 61);
            continue;
        case IFMI_FORM_START:
            ifmc_clear_busy(c);
            if (const ifzmac_trigger_entry *t =
                    ifzmac_find_trigger(c, IFTK_WHEN_NEW_FORM_INSTANCE, run->block, run->item))
                if (!ifdff_push_frame(c, IFMC_INTERACTIVE, t, nullptr, 0)) ifzmsg_issue(c, 61);
            continue;
        default:
            return 0;
        }
    }
}

// ---- stored trigger lists

namespace {

// Sizes in bytes of the stored records, not of the structures they are read into.
constexpr uint32_t kHolderSize = 28, kTriggerSize = 28;

constexpr uint32_t kStepSize = 28;

// An old-style trigger's steps: a chain of step records from the trigger's word 2, no longer
// than the file has records, each text ending inside its piece. 0, 7 or 31.
int32_t read_steps(pifgc c, const sif_image *image, uint32_t first, ifzmac_trigger_entry *e)
{
    if (iffix_names_nothing(image, first)) return 0;
    // No chain can have more steps than the file has room for, so a chain that loops back on
    // itself ends as a wrong file and not as an endless loop.
    const uint32_t most = uint32_t(image->file_size / kStepSize);
    uint32_t count = 0;
    for (uint32_t reference = first; !iffix_names_nothing(image, reference); ++count) {
        if (count >= most) return SIF_WRONG_FILE;
        const unsigned char *record = iffix_resolve(image, reference, kStepSize);
        if (!record) return SIF_WRONG_FILE;
        reference = iffix_word(record);
    }
    auto *steps = static_cast<iftsdf *>(ifzmsg_calloc(c, sizeof(iftsdf) * count));
    if (!steps) return SIF_NO_MEMORY;
    // Handed to the entry before the texts are read, so ifzmac_release_trigger_lists frees the
    // array even when a text turns out bad.
    e->steps = steps;
    uint32_t reference = first;
    // The second pass follows the chain that the first pass has already resolved. All steps lie in
    // one array and next points inside it, so one free releases them all.
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char *record = iffix_resolve(image, reference, kStepSize);
        iftsdf &step = steps[i];
        step.next = i + 1 < count ? &steps[i + 1] : nullptr;
        step.flags = uint8_t(iffix_word(record + 4));
        if (!iffix_resolve_text(image, iffix_word(record + 8), &step.statement) ||
            !iffix_resolve_text(image, iffix_word(record + 12), &step.failure_message) ||
            !iffix_resolve_text(image, iffix_word(record + 16), &step.label) ||
            !iffix_resolve_text(image, iffix_word(record + 20), &step.success_label) ||
            !iffix_resolve_text(image, iffix_word(record + 24), &step.failure_label))
            return SIF_WRONG_FILE;
        reference = iffix_word(record);
    }
    return 0;
}

// Reads one holder's array into entries sorted by kind; 0, 7 or 31.
int32_t read_list(pifgc c, const sif_image *image, const unsigned char *holder, ifzmac_trigger_list *list)
{
    // A list names a block, a block and an item, or neither for the form; an item without a block
    // is refused.
    if (!iffix_resolve_text(image, iffix_word(holder + 4), &list->block) ||
        !iffix_resolve_text(image, iffix_word(holder + 8), &list->item) || (list->item && !list->block))
        return SIF_WRONG_FILE;
    const uint32_t count = iffix_word(holder + 20);
    if (count == 0) return 0;
    // Besides refusing impossible counts, this keeps count * 4 below the file size for the next
    // line.
    if (count > image->file_size / kTriggerSize) return SIF_WRONG_FILE;
    const unsigned char *array = iffix_resolve(image, iffix_word(holder + 16), count * 4);
    if (!array) return SIF_WRONG_FILE;
    list->entries = static_cast<ifzmac_trigger_entry *>(ifzmsg_calloc(c, sizeof(ifzmac_trigger_entry) * count));
    if (!list->entries) return SIF_NO_MEMORY;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char *t = iffix_resolve(image, iffix_word(array + 4 * i), kTriggerSize);
        if (!t) return SIF_WRONG_FILE;
        ifzmac_trigger_entry &e = list->entries[i];
        list->count = int32_t(i + 1);  // what the release frees, however the reading ends
        // The description is resolved only to check its reference; it is not stored.
        const char *description = nullptr;
        if (!iffix_resolve_text(image, iffix_word(t), &description) || !iffix_resolve_text(image, iffix_word(t + 4), &e.body))
            return SIF_WRONG_FILE;
        e.kind = int32_t(iffix_word(t + 12));
        e.definition_flags = iffix_word(t + 16) & 0xff;
        // Compiled code: word 6 names its code record {last exception, encoded image, unit},
        // and the image is read no further than its segment goes.
        if ((e.definition_flags & IFZMAC_TRIGGER_COMPILED) && !iffix_names_nothing(image, iffix_word(t + 24))) {
            const unsigned char *code = iffix_resolve(image, iffix_word(t + 24), 12);
            if (!code) return SIF_WRONG_FILE;
            const uint32_t at = iffix_word(code + 4);
            if (!iffix_names_nothing(image, at)) {
                if (!(e.encoded = iffix_resolve(image, at, 1))) return SIF_WRONG_FILE;
                // The low byte of a reference is the piece number and the rest the offset inside
                // the piece: 0x1203 is offset 0x12 in piece 3, so a piece of 0x100 bytes leaves
                // 0xEE for the image.
                e.encoded_size = image->pieces[at & 0xff].size - (at >> 8);
            }
        }
        if (const int32_t status = read_steps(c, image, iffix_word(t + 8), &e)) return status;
        // Lookups search by kind: the list must be sorted, and a kind must name a trigger.
        if (e.kind > 119 || (e.kind < 0 && uint32_t(-int64_t(e.kind)) > (c->ifgc_cfm ? c->ifgc_cfm->user_trigger_count : 0)))
            return SIF_WRONG_FILE;
        // Equal kinds are refused as well, so a kind occurs at most once in a list.
        if (i && list->entries[i - 1].kind >= e.kind) return SIF_WRONG_FILE;
    }
    return 0;
}

}  // namespace

int32_t ifzmac_relocate_trigger_lists(pifgc c, iffm *form, const sif_image *image, uint32_t first)
{
    // The ring is no longer than the file has holders, and it ends where it began.
    const uint32_t most = uint32_t(image->file_size / kHolderSize);
    // Turns the stored ring of holders into the form's trigger lists. On an error the lists read
    // so far stay linked to the form, where ifzmac_release_trigger_lists finds them.
    uint32_t reference = first;
    for (uint32_t n = 0; !iffix_names_nothing(image, reference); ++n) {
        if (n >= most) return SIF_WRONG_FILE;
        const unsigned char *holder = iffix_resolve(image, reference, kHolderSize);
        if (!holder) return SIF_WRONG_FILE;
        auto *list = static_cast<ifzmac_trigger_list *>(ifzmsg_calloc(c, sizeof(ifzmac_trigger_list)));
        if (!list) return SIF_NO_MEMORY;
        list->next = form->trigger_lists;
        // Linked before it is filled, so a list that fails halfway is released with the others.
        form->trigger_lists = list;
        if (const int32_t status = read_list(c, image, holder, list)) return status;
        if (!list->block) {
            // A list without a block belongs to the form itself, and a second one is refused once
            // the first has set form->triggers.
            if (form->triggers) return SIF_WRONG_FILE;
            form->triggers = list->entries;
            form->trigger_count = list->count;
        }
        reference = iffix_word(holder);
        if (reference == first) break;
    }
    return 0;
}

int32_t ifzmac_decode_trigger_lists(pifgc c, iffm *form)
{
    // Decodes the entries that have an encoded image and stops at the first that fails. Entries
    // made of steps or native bodies are passed over.
    for (ifzmac_trigger_list *list = form->trigger_lists; list; list = list->next)
        for (int32_t i = 0; i < list->count; ++i)
            if (list->entries[i].encoded)
                if (const int32_t status = ipfbv_decode_trigger_entry(c->language, form, &list->entries[i]))
                    return status;
    return 0;
}

void ifzmac_attach_trigger_lists(pifgc c, iffm *form)
{
    // Gives each block and item its trigger list by name. They only borrow the entries, which the
    // form's lists go on owning. Names that match nothing in the form are skipped without an
    // error.
    for (const ifzmac_trigger_list *list = form->trigger_lists; list; list = list->next) {
        if (!list->block) continue;
        ifbk *block = nullptr;
        if (iffi_find_block_by_name(c, form, list->block, std::strlen(list->block), &block, nullptr) != 0) continue;
        if (!list->item) {
            block->triggers = list->entries;
            block->trigger_count = list->count;
            continue;
        }
        iffih item = nullptr;
        if (iffi_find_item_in_block(c, block, list->item, std::strlen(list->item), &item, nullptr) == 0) {
            item->triggers = list->entries;
            item->trigger_count = list->count;
        }
    }
}

int32_t ifzmac_release_trigger_lists(pifgc c, iffm *form)
{
    while (ifzmac_trigger_list *list = form->trigger_lists) {
        form->trigger_lists = list->next;
        // The form's own pointer shares the list's entries, so it is cleared before they are
        // freed.
        if (form->triggers == list->entries) form->triggers = nullptr, form->trigger_count = 0;
        // The count includes an entry whose reading failed, so its steps are freed too; an empty
        // list has no entries array.
        for (int32_t i = 0; list->entries && i < list->count; ++i)
            ifzmsg_free(c, const_cast<iftsdf *>(list->entries[i].steps));
        ifzmsg_free(c, list->entries);
        ifzmsg_free(c, list);
    }
    return 0;
}
