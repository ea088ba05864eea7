// Built-in actions that the dispatcher runs through the engine's operations: HOST, CALL_FORM's
// checked modes, FIND_BLOCK, and the block properties by their public constants. One handler a
// built-in, found through a table indexed by the built-in's code as the descriptors are.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "builtin_values.h"
#include "iccd.h"
#include "ic_units.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "iftbf_exits.h"
#include "iftm.h"
#include "ifbkf.h"
#include "ib.h"
#include "iw.h"
#include "iwed.h"
#include "iffix.h"
#include "media_items.h"
#include "ifzgch_properties.h"
#include "ifzmac.h"
#include "sif.h"
#include "icrg.h"
#include "ifpfu_groups.h"
#include "text_items.h"

namespace {

// Two kinds of number share this enum. kNoAction and kBadValue are answers to the dispatcher: the
// first for a code without a handler, the second for an argument a handler refuses. kNoScreen and
// kNoPrompt are argument values that host compares with the second argument of HOST, so they must
// not be returned as answers.
enum : int32_t { kNoAction = 2, kBadValue = 2016, kNoScreen = 3, kNoPrompt = 60 };

// The block at a position of the current form's ring (1 the first).
ifbk *block_at(pifgc e, int32_t id)
{
    ifbk *first = e->ifgc_cfm ? e->ifgc_cfm->blocks : nullptr;
    ifbk *b = first;
    // The count starts at 1, so with three blocks id 2 returns the second one. An id of 0 or below
    // does not enter the loop, and neither does a form without blocks; both give nullptr.
    for (int32_t n = 1; b && id >= 1; ++n) {
        if (n == id) return b;
        b = b->next;
        // The blocks form a ring without a null end, so coming back to the first one is what stops
        // an id that is too large. With three blocks and id 5 the walk looks at positions 1, 2 and
        // 3, meets the first block again and gives up.
        if (b == first) break;
    }
    return nullptr;
}

// Inverse of block_at: counts round the same ring until it meets the block, so the number given
// here is one block_at takes back. The id is a position and not a stored key, so it holds just as
// long as the order of the ring does. A block outside the ring, or no current form, gives 0.
int32_t block_id(pifgc e, const ifbk *block)
{
    ifbk *first = e->ifgc_cfm ? e->ifgc_cfm->blocks : nullptr;
    ifbk *b = first;
    for (int32_t n = 1; b; ++n) {
        if (b == block) return n;
        b = b->next;
        if (b == first) break;
    }
    return 0;
}

// Turns the public number of a block property into the engine's selector. Callers rely on 0
// meaning that there is no such property: get_block_property reports it, and set_block_property
// lets it fall into block_setting::none. A property added here can be read at once, but it can be
// set only after block_setting_of also names it.
int32_t block_selector(int32_t property)
{
    static const int32_t map[][2] = {
        {14, IFZGCH_BLOCK_BASE_TABLE},
        {19, IFZGCH_BLOCK_ENTERABLE},
        {34, IFZGCH_BLOCK_FIRST_FIELD},
        {35, IFZGCH_BLOCK_LAST_FIELD},
        {40, IFZGCH_BLOCK_NEXTBLOCK},
        {41, IFZGCH_BLOCK_PREVIOUSBLOCK},
        {54, IFZGCH_BLOCK_RECORDS_DISPLAYED},
        {42, IFZGCH_BLOCK_TOP_RECORD},
        {63, IFZGCH_BLOCK_KEY_MODE},
        {64, IFZGCH_BLOCK_LOCKING_MODE},
        {85, IFZGCH_BLOCK_QUERY_HITS},
        {86, IFZGCH_BLOCK_QUERY_OPTIONS},
        {87, IFZGCH_BLOCK_RECORDS_TO_FETCH},
        {100, IFZGCH_BLOCK_STATUS},
        {142, IFZGCH_BLOCK_CURRENT_RECORD},
        {160, IFZGCH_BLOCK_FIRST_MASTER_RELATION},
        {164, IFZGCH_BLOCK_COORDINATION_STATUS},
        {181, IFZGCH_BLOCK_ORDER_BY},
        {182, IFZGCH_BLOCK_DELETE_ALLOWED},
        {183, IFZGCH_BLOCK_UPDATE_ALLOWED},
        {184, IFZGCH_BLOCK_INSERT_ALLOWED},
        {25, IFZGCH_BLOCK_PRIMARY_KEY},
        {185, IFZGCH_BLOCK_COLUMN_SECURITY},
        {186, IFZGCH_BLOCK_OPTIMIZER_HINT},
        {187, IFZGCH_BLOCK_FIRST_DETAIL_RELATION},
        {188, IFZGCH_BLOCK_NEXT_NAVIGATION_BLOCK},
        {189, IFZGCH_BLOCK_PREVIOUS_NAVIGATION_BLOCK},
        {190, IFZGCH_BLOCK_DEFAULT_WHERE},
        {191, IFZGCH_BLOCK_NAVIGATION_STYLE},
        {195, IFZGCH_BLOCK_QUERY_ALLOWED},
        {88, IFZGCH_BLOCK_UPDATE_CHANGED_COLUMNS},
        {508, IFZGCH_BLOCK_CURRENT_RECORD_ATTRIBUTE},
        {531, IFZGCH_BLOCK_RECORDS_TO_INSERT},
        {532, IFZGCH_BLOCK_RECORDS_TO_UPDATE},
        {533, IFZGCH_BLOCK_RECORDS_TO_DELETE},
    };
    for (const auto &m : map)
        if (m[0] == property) return m[1];
    return 0;
}

// A public value constant as the block setter's value code; -1 for none.
int32_t block_value(int32_t value)
{
    switch (value) {
    case IBPC_PROPERTY_ON: return IFZGCH_BLOCK_PROPERTY_ON;
    case IBPC_PROPERTY_OFF: return IFZGCH_BLOCK_PROPERTY_OFF;
    case IBPC_IMMEDIATE: return IFZGCH_BLOCK_IMMEDIATE;
    case IBPC_DELAYED: return IFZGCH_BLOCK_DELAYED;
    case IBPC_UNIQUE_KEY: return IFZGCH_BLOCK_UNIQUE_KEY;
    case IBPC_UPDATEABLE_PRIMARY_KEY: return IFZGCH_BLOCK_UPDATEABLE_PRIMARY_KEY;
    case IBPC_NON_UPDATEABLE_PRIMARY_KEY: return IFZGCH_BLOCK_NON_UPDATEABLE_PRIMARY_KEY;
    // Constants of different properties share a code here, since the selector handed to the setter
    // beside the value tells which property is meant. COORDINATED and CHANGE_RECORD both become 1,
    // NON_COORDINATED and CHANGE_BLOCK both become 2.
    case IBPC_COORDINATED: case IBPC_CHANGE_RECORD: return 1;
    case IBPC_NON_COORDINATED: case IBPC_CHANGE_BLOCK: return 2;
    // Zero is a real value code, which is why the answer for an unknown constant is -1 and the
    // caller tests for less than zero rather than for zero.
    case IBPC_SAME_RECORD: return 0;
    default: return -1;
    }
}

// A canvas (also a view) by its 1-based position in the current form's canvas list.
iffm_canvas *canvas_at(pifgc e, int32_t id)
{
    iffm *form = e->ifgc_cfm;
    // Ids run from 1 to canvas_count, as find_canvas hands them out, so id 1 is element 0. The
    // bounds are tested before the array is indexed, because the id comes straight from form code.
    if (!form || !form->canvases || id < 1 || id > form->canvas_count) return nullptr;
    return &form->canvases[id - 1];
}

// A coordinate as the language reads it: form units in a character-cell form, else the value
// in the form's unit with three decimals.
std::string coordinate_text(pifgc e, int32_t value)
{
    // Needs a current form, which is read without a test. get_canvas_property meets this by first
    // getting its canvas from canvas_at, which gives none when there is no form.
    const iffm *form = e->ifgc_cfm;
    char text[64];
    if (form->instance.character_cells) {
        std::snprintf(text, sizeof text, "%d", int(value));
    } else {
        // The form's own unit and scale go into the system, so the text is in the unit the form
        // was designed in. A size that converts to 2.5 is shown as 2.500.
        ic_coord_system system{0, form->instance.unit, form->instance.scale, 1, 1, 0, 96, 96};
        std::snprintf(text, sizeof text, "%.3f", ic_units_to_real(e->common, &system, value));
    }
    return text;
}


// A value of form code converted into form units with the current form's coordinate system.
int32_t form_units(pifgc e, double value)
{
    const iffm *form = e->ifgc_cfm;
    // Unlike coordinate_text this may run without a current form, which is then treated like a
    // character-cell form: unit 0 and scale 1. The short-circuit keeps the form pointer from being
    // read in that case, here and in the two choices below.
    const bool cells = !form || form->instance.character_cells;
    const ic_coord_system system{0, cells ? 0 : form->instance.unit, cells ? 1 : form->instance.scale, 1, 1, 0, 96, 96};
    return ic_coord_from_real(e->common, &system, value);
}

// A list of values by its 1-based position in the current form's list.
iflvh *lov_at(pifgc e, int32_t id)
{
    iffm *form = e->ifgc_cfm;
    // Same rule as canvas_at: ids count from 1, as find_lov gives them, and are checked against
    // list_count before the array is read. The message is left to the callers, which report
    // different numbers for a bad id.
    if (!form || !form->lists || id < 1 || id > form->list_count) return nullptr;
    return &form->lists[id - 1];
}

// The group a list of values shows: the one it took, else the one its definition names.
icrg_group *lov_group(pifgc e, const iflvh *l)
{
    // A group assigned at run time by set_lov_property hides the one named in the definition. The
    // status of the lookup by name is not tested; g starts as null, so a lookup that fills in
    // nothing gives no group.
    if (l->group) return l->group;
    icrg_group *g = nullptr;
    if (l->group_name && e->ifgc_cfm)
        ic_find_group_by_name(e->common, l->group_name, std::strlen(l->group_name), e->ifgc_cfm->groups, &g);
    return g;
}

// Two groups match when they have the same number of columns and the same datatypes in the same
// order; names are not compared. A CHAR, NUMBER group does not match a NUMBER, CHAR group, which
// fails at the first column. Two groups without columns match.
bool same_columns(const icrg_group *a, const icrg_group *b)
{
    if (a->icrg_col != b->icrg_col) return false;
    const icrg_column *x = a->columns, *y = b->columns;
    // Both pointers are tested beside the count, so a chain shorter than its recorded column count
    // ends the comparison instead of being read past its end.
    for (int32_t i = 0; i < a->icrg_col && x && y; ++i, x = x->next, y = y->next)
        if (x->datatype != y->datatype) return false;
    return true;
}

// SET_LOV_PROPERTY (id, property, group id, x, y, text).
int32_t set_lov_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    iflvh *l = lov_at(e, in[0].integer);
    // The comma form used through these handlers issues the message first and then returns the
    // value after the comma, here 1 for failure.
    if (!l) return ifzmsg_issue(e, 315), 1;
    switch (in[1].integer) {
    case IBPC_GROUP_NAME: {
        // The group id has precedence over the name; the name is looked up only when the id is
        // null. When both are missing, or there is no current form, g stays null and the call ends
        // with message 314.
        icrg_group *g = nullptr;
        if (e->ifgc_cfm) {
            if (!in[2].null)
                ic_find_group_by_id(e->common, in[2].integer, e->ifgc_cfm->groups, &g);
            else if (!in[5].null && !in[5].text.empty())
                ic_find_group_by_name(e->common, in[5].text.c_str(), in[5].text.size(), e->ifgc_cfm->groups, &g);
        }
        if (!g) return ifzmsg_issue(e, 314), 1;
        // The list's columns were laid out for its present group, so a replacement must have the
        // same column types. A list that has no group yet accepts any group.
        if (const icrg_group *old = lov_group(e, l); old && !same_columns(old, g)) return ifzmsg_issue(e, 313), 1;
        l->group = g;
        // The flag spoke of the former group's rows, so it is cleared together with the change of
        // group.
        l->populated = false;
        return 0;
    }
    case IBPC_LOV_SIZE:
        // Width and height arrive as reals in the unit of form code and are stored in form units,
        // the same conversion the position below goes through.
        l->width = form_units(e, in[3].real), l->height = form_units(e, in[4].real);
        return 0;
    case IBPC_POSITION:
        l->x = form_units(e, in[3].real), l->y = form_units(e, in[4].real);
        return 0;
    case IBPC_AUTO_REFRESH:  // PROPERTY_ON or PROPERTY_OFF
        // The setting arrives in the slot that also carries x, so it is compared as a real: 4
        // turns refreshing on, 5 turns it off, and a null or any other number is refused with
        // message 280.
        if (in[3].null || (in[3].real != 4 && in[3].real != 5)) return ifzmsg_issue(e, 280), 1;
        // Just the refresh bit changes; the list's other flags keep their state.
        l->flags = in[3].real == 4 ? (l->flags | IFLV_REFRESH) : (l->flags & ~IFLV_REFRESH);
        return 0;
    case IBPC_TITLE:  // an empty text removes it
        // The text is copied into runtime_title, which owns it. The title pointer is cleared only
        // for an empty text, so that removing the title leaves neither of the two behind.
        l->runtime_title = in[5].null ? std::string() : in[5].text;
        if (l->runtime_title.empty()) l->title = nullptr;
        return 0;
    default: return ifzmsg_issue(e, 312), 1;
    }
}

// SET_LOV_COLUMN_PROPERTY (id, column, property, width, text).
int32_t set_lov_column_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    iflvh *l = lov_at(e, in[0].integer);
    if (!l) return ifzmsg_issue(e, 315), 1;
    const int32_t property = in[2].integer;
    // Two properties pass this test, 1412 for the title and 1508 for the width. The code below
    // depends on that, since it takes anything other than 1412 as the width.
    if (property != 1412 && property != 1508) return ifzmsg_issue(e, 431), 1;
    const int32_t column = in[1].integer;
    const bool width = property != 1412;
    const bool titled = !width && !in[4].null && !in[4].text.empty();
    // One call serves both properties, and the last argument tells which is meant. For a width it
    // gets the converted units and no text; for a title it gets 0 and the text, or a null pointer
    // when the text is null or empty, which is how a title is taken away.
    const int32_t status = ifbkf_build_element_list(e, l, column, width ? form_units(e, in[3].real) : 0,
                                                    titled ? in[4].text.c_str() : nullptr,
                                                    titled ? in[4].text.size() : 0, width);
    // Status 1 is the one failure reported here, with the list's name, or an empty text for a list
    // without a name. Other failures come back as 1 without a message from this handler.
    if (status == 1) return ifzmsg_issue(e, 432, l->name ? l->name : ""), 1;
    return status ? 1 : 0;
}

// SHOW_LOV (id) and (id, x, y): TRUE when a row was chosen, FALSE when the list was cancelled.
int32_t show_lov(ipgch, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *out)
{
    // Id 0 asks for the current list of values instead of a position. If there is none the call
    // fails without a message, while a bad position is reported as 264.
    iflvh *l = in[0].integer == 0 ? iweil_current_lov(e) : lov_at(e, in[0].integer);
    if (!l) return in[0].integer == 0 ? 1 : (ifzmsg_issue(e, 264), 1);
    ifxc *run = e->current_run;
    iffi_item *item = run ? run->item : nullptr;
    auto *record = run ? static_cast<ifrc_record *>(const_cast<void *>(run->record)) : nullptr;
    ifmc_show_working(e, nullptr);
    // The stored position is kept aside, because a position given with the call applies to this
    // showing alone. It is written into the list for the time of the run and put back below.
    const int32_t x = l->x, y = l->y;
    // Both coordinates must be given; with one of them null the list opens at its stored position.
    if (code == IBFRUN_SHOW_LOV_IFF && !in[1].null && !in[2].null)
        l->x = form_units(e, in[1].real), l->y = form_units(e, in[2].real);
    std::string saved;
    // The list is run only if filling it answered 0, so a failure to fill falls through with its
    // own code to the tests at the end. The text left in saved is the query that may be kept for
    // the group.
    int32_t answer = iweil_populate_lov(e, l, &saved, 0, nullptr, 0, item);
    if (answer == 0) answer = iweil_run_lov(e, record, item, 0, l, 0, 0, e->ifgc_cfm, "");
    // No return stands between the change of position and this line, so the position is restored
    // and the busy display ended whether the list was used, cancelled or failed.
    l->x = x, l->y = y;
    ifmc_clear_busy(e);
    // A query the list reduced is kept as the group's, whose rows then go.
    if (!saved.empty() && l->group && (!l->group->query || saved != l->group->query) &&
        icrgf_set_query(e->common, l->group, saved.c_str(), saved.size()) == 0)
        ifpfu_group_clear(e, l->group, 1);
    // The answer is judged after the group's query has been dealt with, so a reduced query is kept
    // for a cancelled or failed list as well. A list without rows is reported as 362.
    if (answer == ICRG_NO_ROWS) return ifzmsg_issue(e, 362), 1;
    // Answer 34 is the cancelled list. It is no failure: the handler returns 0 and the built-in's
    // value is FALSE, while answer 0 gives TRUE. Any other answer fails and leaves the result
    // unset.
    if (answer != 0 && answer != 34) return 1;
    out[0].integer = answer == 0 ? 1 : 0;
    return 0;
}

// The engine's application-property selector for a package constant: -1 for one it has none for.
int32_t application_selector(int32_t property)
{
    // Some constants share a selector: FILE_NAME reads the same value as CURRENT_FORM, and
    // FORM_NAME the same as CURRENT_FORM_NAME. The -1 for an unknown property is not caught by
    // get_application_property, which passes it to the engine call.
    switch (property) {
    case IBPC_CURRENT_FORM: case IBPC_FILE_NAME: return IFLV_CURRENT_FORM;
    case IBPC_CALLING_FORM: return IFLV_CALLING_FORM;
    case IBPC_SAVEPOINT_NAME: return IFLV_SAVEPOINT_NAME;
    case IBPC_USERNAME: return IFLV_USERNAME;
    case IBPC_PASSWORD: return IFLV_PASSWORD;
    case IBPC_CONNECT_STRING: return IFLV_CONNECT_STRING;
    case IBPC_TIMER_NAME: return IFLV_TIMER_NAME;
    case IBPC_OPERATING_SYSTEM: return IFLV_OPERATING_SYSTEM;
    case IBPC_USER_INTERFACE: return IFLV_USER_INTERFACE;
    case IBPC_DATASOURCE: return IFLV_DATASOURCE;
    case IBPC_VERSION: return IFLV_VERSION;
    case IBPC_DISPLAY_WIDTH: return IFLV_DISPLAY_WIDTH;
    case IBPC_DISPLAY_HEIGHT: return IFLV_DISPLAY_HEIGHT;
    case IBPC_CURRENT_FORM_NAME: case IBPC_FORM_NAME: return IFLV_CURRENT_FORM_NAME;
    case IBPC_USER_NLS_CHARACTER_SET: return IFLV_USER_NLS_CHARACTER_SET;
    case IBPC_USER_NLS_LANG: return IFLV_USER_NLS_LANG;
    case IBPC_USER_NLS_LANGUAGE: return IFLV_USER_NLS_LANGUAGE;
    case IBPC_USER_NLS_TERRITORY: return IFLV_USER_NLS_TERRITORY;
    case IBPC_APPLICATION_INSTANCE: return IFLV_APPLICATION_INSTANCE;
    case IBPC_CURSOR_STYLE: return IFLV_CURSOR_STYLE;
    default: return -1;
    }
}

int32_t host(ipgch, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *)
{
    // Both flags start on. With kNoScreen as second argument both go off, with kNoPrompt the
    // prompt alone, and any other number changes nothing. The one-argument form does not look at
    // the second value, because the code is compared first.
    int32_t screen = 1, prompt = 1;
    if (code == IBFRUN_HOST_CN && in[1].integer == kNoScreen) screen = prompt = 0;
    else if (code == IBFRUN_HOST_CN && in[1].integer == kNoPrompt) prompt = 0;
    // The command text goes in a zero-filled block one byte longer than the text; running
    // the operator's command under the shell is the job.
    const size_t length = in[0].null ? 0 : in[0].text.size();
    auto *command = static_cast<char *>(sif_alloc(length + 1));
    if (!command) return 1;
    std::memset(command, 0, length + 1);
    std::memcpy(command, in[0].text.data(), length);
    const int32_t status = iftbf_host_command(e, nullptr, command, screen, prompt);
    // The block belongs to this function and is freed before the status is looked at, so success
    // and failure release it alike.
    sif_free(command);
    return status ? 1 : 0;
}

// USER_EXIT (command), (command, failure text)
int32_t user_exit(ipgch c, pifgc, int32_t code, ibfrun_value *in, ibfrun_value *)
{
    // The second value is read only for the two-argument form, since the code is tested first. A
    // null failure text is passed on just as if it had not been given.
    const bool failure = code == IBFRUN_USER_EXIT_CC && !in[1].null;
    const int32_t result = ibf_call_user_exit(c, in[0].null ? nullptr : in[0].text.data(),
                                              in[0].null ? 0 : int32_t(in[0].text.size()),
                                              failure ? in[1].text.data() : nullptr,
                                              failure ? int32_t(in[1].text.size()) : 0);
    // Whatever nonzero result the user exit gives, the dispatcher sees 1.
    return result == 0 ? 0 : 1;
}

// COPY (value, destination), DEFAULT_VALUE (destination, value)
int32_t copy(ipgch, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *)
{
    // The engine's copy step, at once, so the code reads the value back in the same trigger;
    // DEFAULT_VALUE fills only a destination that holds no value yet.
    const ibfrun_value &value = in[code == IBFRUN_COPY ? 0 : 1], &where = in[code == IBFRUN_COPY ? 1 : 0];
    // A null value is copied as a text of length 0. The final argument is true for DEFAULT_VALUE,
    // which is how the engine call learns that a destination already filled must be left alone.
    return ifrg_copy_to_reference(e, value.null ? "" : value.text.data(), value.null ? 0 : value.text.size(),
                                  where.text.data(), where.text.size(), code == IBFRUN_DEFAULT_VALUE)
               ? 1
               : 0;
}

// NAME_IN: the value of the item or variable the text names
int32_t name_in(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    // The buffer is one character longer than the receiving variable: for a maximum of 10 it holds
    // 11, and the call is told the full 11.
    std::string value(size_t(out[0].maximum) + 1, '\0');
    size_t length = 0;
    const int32_t status =
        ipfbv_name_in(e, in[0].text.data(), in[0].text.size(), value.size(), value.data(), &length);
    // Status 3 still comes with a value, so the text is stored and the 3 is handed on to the
    // caller. Other nonzero codes become 1 and leave the result untouched.
    if (status != 0 && status != 3) return 1;
    // The length and not a terminator decides what is kept; without it the zero padding of the
    // buffer would become part of the value. A value of length 0 is returned as null.
    out[0].text.assign(value.data(), length);
    out[0].null = length == 0;
    return status;
}

// LIST_VALUES (RESTRICT or NO_RESTRICT)
int32_t list_values(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    int32_t restrict_flag = 0;
    // The two accepted constants are named first, so another on/off constant that the converter
    // might know cannot slip in. Only after that is the argument turned into the flag.
    if ((in[0].integer != IBF_RESTRICT && in[0].integer != IBF_NO_RESTRICT) ||
        ibf_on_off_value(c, in[0].integer, &restrict_flag))
        return kBadValue;
    const ibfrun_slot flag{0, restrict_flag, nullptr, 0};
    // The push functions answer nonzero on failure, which becomes 1. A command that was pushed
    // gives 2014 instead of 0, which sets it apart from the built-ins that finish their work
    // inside the handler. The other pushing handlers follow the same rule.
    return ibf_push_command1(c, ibfrun_descriptors[84].key_code, 1, &flag) ? 1 : 2014;
}

// OHOST (command[, NO_SCREEN]): the shell command the code gives is the job
int32_t ohost(ipgch c, pifgc, int32_t code, ibfrun_value *in, ibfrun_value *)
{
    // The code itself indexes the descriptors, so each variant of the built-in pushes its own key
    // code. The one-argument form sends 0 in place of the option, and a null command is sent as an
    // empty text.
    return ibf_push_host(c, ibfrun_descriptors[code].key_code, in[0].null ? "" : in[0].text.data(),
                         in[0].null ? 0 : int32_t(in[0].text.size()), code == IBFRUN_OHOST_CN ? in[1].integer : 0)
               ? 1
               : 2014;
}

// MACRO: the step-language text runs as the engine's next steps
int32_t macro(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return ibf_push_with_text(c, ibfrun_descriptors[66].key_code, in[0].text.data(), int32_t(in[0].text.size()))
               ? 1
               : 2014;
}

// CALL_QUERY, CALL (form, display, switch menu)
int32_t call_query(ipgch c, pifgc, int32_t code, ibfrun_value *in, ibfrun_value *)
{
    // Both values start as the raw arguments and the converter may replace them. Its status is not
    // tested, so a number it leaves alone is pushed as it was given; call_form is stricter and
    // refuses such numbers.
    int32_t display = in[1].integer, menu = in[2].integer;
    ibf_on_off_value(c, in[1].integer, &display);
    ibf_on_off_value(c, in[2].integer, &menu);
    // A slot holds a null mark, a number, a text pointer and a text length. The name slot borrows
    // the characters of the argument without copying them, so the argument must outlive the push
    // call.
    const ibfrun_slot name{0, 0, in[0].text.c_str(), int32_t(in[0].text.size())}, s1{0, display, nullptr, 0},
        s2{0, menu, nullptr, 0};
    // In the push calls the number before a slot tells its kind: 4 goes with a text, 3 with a
    // number and 1 with an on/off flag. Kind and slot must be changed together.
    return ibf_push_command3(c, ibfrun_descriptors[code].key_code, 4, &name, 1, &s1, 1, &s2) ? 1 : 2014;
}

int32_t get_application_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    // Room for one more than the variable holds: a longer value fails as too long rather
    // than coming back cut.
    std::string value(size_t(out[0].maximum) + 1, '\0');
    // The length works in both directions: it goes in as the room in the buffer and comes back as
    // the length of the value. It must therefore be set before the call, unlike in name_in, where
    // the room is an argument of its own.
    size_t length = value.size();
    if (iflv_application_property(e, application_selector(in[0].integer), value.data(), &length)) return 1;
    out[0].text.assign(value.data(), length);
    out[0].null = length == 0;
    return 0;
}

// SET_APPLICATION_PROPERTY: the engine names the setting by its selector's character
int32_t set_application_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    // The selector doubles as a character code: 534 gives 53, so the name passed on is a text of
    // that single character. A property other than the three listed gives -1 and with it an empty
    // name.
    const int32_t selector = in[0].integer == 263 ? 47 : in[0].integer == 534 ? 53 : in[0].integer == 535 ? 54 : -1;
    const char name[2] = {selector > 0 ? char(selector) : '\0', '\0'};
    return iflv_set_cursor_style(e, name, in[1].text.data(), in[1].text.size()) ? 1 : 0;
}

// CHECK_RECORD_UNIQUENESS: asks the database
int32_t check_record_uniqueness(ipgch, pifgc e, int32_t, ibfrun_value *, ibfrun_value *)
{
    return ifkcu_for_current_block(e) ? 1 : 0;
}

// BLOCK_CHARACTERISTIC (block name, property): the older names of block properties
int32_t block_characteristic(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    // Covers a smaller set of properties than block_selector, with the same numbers for those it
    // has. Status (100) and order by (181), for example, are in the other table but not in this
    // one.
    static const int32_t map[][2] = {{14, IFZGCH_BLOCK_BASE_TABLE},
                                     {19, IFZGCH_BLOCK_ENTERABLE},
                                     {34, IFZGCH_BLOCK_FIRST_FIELD},
                                     {35, IFZGCH_BLOCK_LAST_FIELD},
                                     {40, IFZGCH_BLOCK_NEXTBLOCK},
                                     {41, IFZGCH_BLOCK_PREVIOUSBLOCK},
                                     {54, IFZGCH_BLOCK_RECORDS_DISPLAYED},
                                     {42, IFZGCH_BLOCK_TOP_RECORD},
                                     {63, IFZGCH_BLOCK_KEY_MODE},
                                     {64, IFZGCH_BLOCK_LOCKING_MODE},
                                     {85, IFZGCH_BLOCK_QUERY_HITS},
                                     {86, IFZGCH_BLOCK_QUERY_OPTIONS},
                                     {87, IFZGCH_BLOCK_RECORDS_TO_FETCH},
                                     {160, IFZGCH_BLOCK_FIRST_MASTER_RELATION},
                                     {164, IFZGCH_BLOCK_COORDINATION_STATUS},
                                     {88, IFZGCH_BLOCK_UPDATE_CHANGED_COLUMNS}};
    // An unknown property stays -1 here and is left to the engine call to turn down, whereas
    // block_selector answers 0 for it. The two conventions must not be mixed.
    int32_t selector = -1;
    for (const auto &m : map)
        if (m[0] == in[1].integer) selector = m[1];
    std::string value(size_t(out[0].maximum) + 1, '\0');
    size_t length = 0;
    const int32_t status = ifzgch_block_property_by_name(e, in[0].text.data(), in[0].text.size(), selector,
                                                         value.size(), value.data(), &length);
    // Same agreement as in name_in: 0 and 3 both deliver a value and are returned as they are, and
    // the rest become 1.
    if (status != 0 && status != 3) return 1;
    out[0].text.assign(value.data(), length);
    out[0].null = length == 0;
    return status;
}

// VALIDATE (scope): the engine's units, item scope for a constant it does not name
int32_t validate(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    // The engine's unit numbers do not follow the order of the constants: 301 is 0, while 302, 303
    // and 304 count down as 4, 3 and 2. Everything else ends as 1.
    const int32_t unit = in[0].integer == 301   ? 0
                         : in[0].integer == 302 ? 4
                         : in[0].integer == 303 ? 3
                         : in[0].integer == 304 ? 2
                                                : 1;
    // The two optional arguments treat null differently. A missing text is sent as an empty one,
    // but a missing number keeps its null mark, so the receiver can tell it from a real 0.
    const ibfrun_slot scope{0, unit, nullptr, 0}, text{0, 0, in[1].null ? "" : in[1].text.c_str(),
                                                      in[1].null ? 0 : int32_t(in[1].text.size())},
        number{in[2].null, in[2].integer, nullptr, 0};
    return ibf_push_command3(c, ibfrun_descriptors[186].key_code, 3, &scope, 4, &text, 3, &number) ? 1 : 2014;
}

// EDIT_FIELD (x, y, width, height): the editor's place in form units
int32_t edit_field(ipgch c, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    // All four numbers are converted and checked before anything is pushed, so one bad value
    // refuses the whole call and no partly filled command is left behind.
    ibfrun_slot place[4]{};
    for (int32_t k = 0; k < 4; ++k) {
        // A negative number is refused even where the form's scale rounds it to nothing.
        const int32_t units = form_units(e, in[k].real);
        if (in[k].real < 0 || units < 0) return kBadValue;
        place[k] = ibfrun_slot{0, units, nullptr, 0};
    }
    return ibf_push_command4(c, ibfrun_descriptors[230].key_code, 3, &place[0], 3, &place[1], 3, &place[2], 3,
                             &place[3])
               ? 1
               : 2014;
}

// NEW_FORM (form, rollback mode[, query mode[, parameter list]])
int32_t new_form(ipgch c, pifgc, int32_t code, ibfrun_value *in, ibfrun_value *)
{
    // The engine knows these modes only: another would stop it, so it is refused here.
    auto known = [](int32_t mode) { return mode == 56 || mode == 57 || mode == 59 || mode == 501 || mode == 502; };
    // The query mode is checked just for the variant that has one. For IBFRUN_NEW_FORM_CN the code
    // comparison fails first and the third value is not judged.
    if (!known(in[1].integer) || (code == IBFRUN_NEW_FORM_CNNI && !known(in[2].integer))) return kBadValue;
    const ibfrun_slot name{0, 0, in[0].text.c_str(), int32_t(in[0].text.size())}, s1{0, in[1].integer, nullptr, 0},
        s2{0, in[2].integer, nullptr, 0};
    const int32_t key = ibfrun_descriptors[code].key_code;
    // The third slot is filled for both variants, but only the longer push passes it on; the short
    // one sends the name and the rollback mode.
    return (code == IBFRUN_NEW_FORM_CN ? ibf_push_command2(c, key, 4, &name, 3, &s1)
                                       : ibf_push_command3(c, key, 4, &name, 3, &s1, 3, &s2))
               ? 1
               : 2014;
}

int32_t call_form(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    // Maps a pair of public constants to 1 and 0, and anything else to -1, which cannot be
    // mistaken for a flag.
    auto on_off = [](int32_t v, int32_t on, int32_t off) { return v == on ? 1 : v == off ? 0 : -1; };
    // As an example, the arguments 6, 39 and 502 become hide 1, replace 0 and query 0. An argument
    // of 8 in the first place becomes -1 and the call is refused below before anything is pushed.
    const int32_t hide = on_off(in[1].integer, 6, 7), replace = on_off(in[2].integer, 38, 39),
                  query = on_off(in[3].integer, 501, 502);
    if (hide < 0 || replace < 0 || query < 0) return kBadValue;
    // The fifth slot carries the null mark of its argument, so a call without a parameter list
    // differs from one that passes 0. The other four slots are sent as not null.
    const ibfrun_slot name{0, 0, in[0].text.c_str(), int32_t(in[0].text.size())}, s1{0, hide, nullptr, 0},
        s2{0, replace, nullptr, 0}, s3{0, query, nullptr, 0}, s4{in[4].null, in[4].integer, nullptr, 0};
    if (ibf_push_command5(c, ibfrun_descriptors[169].key_code, 4, &name, 1, &s1, 1, &s2, 1, &s3, 3, &s4)) return 1;
    return 2014;
}

int32_t find_block(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    ifbk *block = nullptr;
    int32_t at = 0;
    if (!e->ifgc_cfm ||
        iffi_find_block_by_name(e, e->ifgc_cfm, in[0].text.c_str(), in[0].text.size(), &block, &at) != 0) {
        // A failed lookup marks the result null as well as returning 1, so a caller that goes on
        // with the result does not find an old id in it.
        out[0].null = 1;
        return 1;
    }
    // The id is counted with block_id instead of being taken from the lookup, so it is the ring
    // position that block_at expects in the property built-ins.
    out[0].integer = block_id(e, block);
    return 0;
}

int32_t get_block_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    ifbk *block = block_at(e, in[0].integer);
    if (!block) return ifzmsg_issue(e, 228), 1;
    const int32_t selector = block_selector(in[1].integer);
    // The block is tested before the property, so a call that is wrong in both reports the block
    // (228) and not the property (22).
    if (!selector) return ifzmsg_issue(e, 22), 1;
    char text[2048];
    size_t length = 0;
    const int32_t s = ifzgch_block_property(e, block, selector, sizeof text, text, &length);
    // Only status 1 counts as a failure here. Any other status delivers the text and answers 0, in
    // contrast to block_characteristic, which returns a 3 to its caller.
    if (s == 1) return 1;
    out[0].text.assign(text, length);
    out[0].null = length == 0;
    return 0;
}

// How the block setter takes a property: not at all, as ON or OFF, as a value constant that a
// text cannot stand for, as a constant, as a count, as a text that a number cannot stand for, as
// a text.
enum class block_setting { none, on_off, number_constant, constant, count, text_only, text };

// Decides for set_block_property which form of value each selector takes. The default also catches
// selectors that can be read but not set, such as the block's status or current record, and the 0
// that block_selector gives for an unknown property.
block_setting block_setting_of(int32_t selector)
{
    switch (selector) {
    case IFZGCH_BLOCK_PRIMARY_KEY: case IFZGCH_BLOCK_DELETE_ALLOWED: case IFZGCH_BLOCK_UPDATE_ALLOWED:
    case IFZGCH_BLOCK_INSERT_ALLOWED: case IFZGCH_BLOCK_QUERY_ALLOWED: return block_setting::on_off;
    case IFZGCH_BLOCK_KEY_MODE: case IFZGCH_BLOCK_LOCKING_MODE: case IFZGCH_BLOCK_COORDINATION_STATUS:
    case IFZGCH_BLOCK_NAVIGATION_STYLE: return block_setting::number_constant;
    case IFZGCH_BLOCK_QUERY_OPTIONS: case IFZGCH_BLOCK_UPDATE_CHANGED_COLUMNS: return block_setting::constant;
    case IFZGCH_BLOCK_QUERY_HITS: return block_setting::count;
    case IFZGCH_BLOCK_OPTIMIZER_HINT: case IFZGCH_BLOCK_NEXT_NAVIGATION_BLOCK:
    case IFZGCH_BLOCK_PREVIOUS_NAVIGATION_BLOCK: return block_setting::text_only;
    case IFZGCH_BLOCK_ORDER_BY: case IFZGCH_BLOCK_DEFAULT_WHERE: case IFZGCH_BLOCK_CURRENT_RECORD_ATTRIBUTE:
        return block_setting::text;
    default: return block_setting::none;
    }
}

// SET_BLOCK_PROPERTY with a value, with a text
int32_t set_block_property(ipgch, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *)
{
    ifbk *block = block_at(e, in[0].integer);
    if (!block) return ifzmsg_issue(e, 228), 1;
    const int32_t selector = block_selector(in[1].integer);
    const block_setting setting = block_setting_of(selector);
    // The two variants share this handler: INN brings a number in the third argument, the other
    // one a text. The checks that follow weigh this against the form the property wants.
    const bool number = code == IBFRUN_SET_BLOCK_PROPERTY_INN;
    // A value of the wrong form for the property.
    if ((setting == block_setting::on_off &&
         (!number || (in[2].integer != IBPC_PROPERTY_ON && in[2].integer != IBPC_PROPERTY_OFF))) ||
        (!number && (setting == block_setting::number_constant || setting == block_setting::count)) ||
        (number && setting == block_setting::text_only))
        return ifzmsg_issue(e, 332), 1;
    // Tested after the form of the value, though the order does no harm: none of the conditions
    // above match block_setting::none, so such a property gets message 329 and not 332.
    if (setting == block_setting::none) return ifzmsg_issue(e, 329), 1;
    if (number) {
        // A count is passed on as the number it is, while other numbers are constants that
        // block_value must translate. Without this distinction a hit count of 4 would be looked up
        // as a constant.
        const bool counted = setting == block_setting::count;
        const int32_t value = counted ? in[2].integer : block_value(in[2].integer);
        // Here -1 means that the constant is unknown. Counts are left out of the test, because for
        // them a negative number did not come from block_value.
        if (!counted && value < 0) return ifzmsg_issue(e, 332), 1;
        // The setter's status is returned unchanged, both here and for a text, and is not folded
        // into 0 or 1 as set_form_property does.
        return ifzgch_set_block_property(e, block, selector, value, nullptr, 0);
    }
    // A text for a property that wants a constant is the last mismatch left over from the test
    // above; it gets the same message number.
    if (setting == block_setting::constant) return ifzmsg_issue(e, 332), 1;
    // A null argument reaches the setter as a null pointer with length 0, and the value code is 0,
    // so the text alone carries the setting.
    return ifzgch_set_block_property(e, block, selector, 0, in[2].null ? nullptr : in[2].text.data(),
                                     in[2].null ? 0 : in[2].text.size());
}

// A public form property constant as the form selector; 0 for none.
int32_t form_selector(int32_t property)
{
    // The property numbers have a meaning only together with the kind of object: 508 is a form
    // property here and a block property in block_selector, each with a selector of its own.
    static const int32_t map[][2] = {{45, IFZGCH_FORM_FIRST_BLOCK},
                                     {46, IFZGCH_FORM_LAST_BLOCK},
                                     {68, IFZGCH_FORM_CURSOR_MODE},
                                     {69, IFZGCH_FORM_SAVEPOINT_MODE},
                                     {306, IFZGCH_FORM_VALIDATION_UNIT},
                                     {307, IFZGCH_FORM_FIRST_NAVIGATION_BLOCK},
                                     {308, IFZGCH_FORM_FORM_NAME},
                                     {309, IFZGCH_FORM_FILE_NAME},
                                     {311, IFZGCH_FORM_MODULE_NLS_CHARACTER_SET},
                                     {312, IFZGCH_FORM_MODULE_NLS_LANG},
                                     {313, IFZGCH_FORM_MODULE_NLS_LANGUAGE},
                                     {314, IFZGCH_FORM_MODULE_NLS_TERRITORY},
                                     {315, IFZGCH_FORM_ERROR_NOTIFICATION},
                                     {506, IFZGCH_FORM_VALIDATION},
                                     {507, IFZGCH_FORM_DEFER_REQUIRED_ENFORCEMENT},
                                     {319, IFZGCH_FORM_COORDINATE_SYSTEM},
                                     {320, IFZGCH_FORM_CHARACTER_CELL_WIDTH},
                                     {321, IFZGCH_FORM_CHARACTER_CELL_HEIGHT},
                                     {508, IFZGCH_FORM_CURRENT_RECORD_ATTRIBUTE},
                                     {578, IFZGCH_FORM_DIRECTION}};
    for (const auto &m : map)
        if (m[0] == property) return m[1];
    return 0;
}

// A public value constant as the form setter's value code; 0 for any other.
int32_t form_value(int32_t value)
{
    switch (value) {
    case IBPC_PROPERTY_ON: return IFZGCH_FORM_PROPERTY_ON;
    case IBPC_PROPERTY_OFF: return IFZGCH_FORM_PROPERTY_OFF;
    case IBPC_OPEN_AT_COMMIT: return IFZGCH_FORM_OPEN_AT_COMMIT;
    case IBPC_CLOSE_AT_COMMIT: return IFZGCH_FORM_CLOSE_AT_COMMIT;
    case IBPC_DEFAULT_SCOPE: return IFZGCH_FORM_DEFAULT_SCOPE;
    case IBPC_FORM_SCOPE: return IFZGCH_FORM_FORM_SCOPE;
    case IBPC_BLOCK_SCOPE: return IFZGCH_FORM_BLOCK_SCOPE;
    case IBPC_RECORD_SCOPE: return IFZGCH_FORM_RECORD_SCOPE;
    case IBPC_ITEM_SCOPE: return IFZGCH_FORM_ITEM_SCOPE;
    case IBPC_NO_EXCEPTION: return IFZGCH_FORM_NO_EXCEPTION;
    case IBPC_GENERAL_EXCEPTION: return IFZGCH_FORM_GENERAL_EXCEPTION;
    case IBPC_SPECIFIC_EXCEPTION: return IFZGCH_FORM_SPECIFIC_EXCEPTION;
    // The two directions are given as plain numbers instead of named value codes; the selector
    // sent with them tells the setter that a direction is meant.
    case IBPC_LEFT_TO_RIGHT: return 1;
    case IBPC_RIGHT_TO_LEFT: return 2;
    // set_form_property does not test for this 0, so an unknown constant travels on to the
    // engine's setter as value 0.
    default: return 0;
    }
}

// An open form by the id FIND_FORM gives (its run's identifier); none for 0 or a closed form.
iffm *form_with_id(pifgc e, int32_t id)
{
    if (id <= 0) return nullptr;
    // The running form is compared first, by the identifier in its run. Only then is the list of
    // open forms searched, where a node may exist without a run, hence the two tests before the
    // form is read.
    if (e->current_run && e->current_run->form_identifier == id) return e->current_run->form;
    const ifpfd *node = ifpfu_find_by_key(e, e->ifgc_open_forms, id);
    return node && node->form ? node->form->form : nullptr;
}

// FIND_FORM (name): the current form's id when it has that name, else the open form's of that name
int32_t find_form(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    // A longer name is cut to 30 characters before comparing, so one of 35 characters finds the
    // form whose name equals its first 30.
    const std::string name = in[0].text.substr(0, 30);
    // Equal length is required before the characters are compared, so ORD does not match a form
    // called ORDERS. A form without a name matches nothing.
    auto named = [&](const iffm *f) {
        return f && f->name && std::strlen(f->name) == name.size() &&
               ics_compare(e->common, f->name, name.size(), name.c_str(), name.size(), 1) == 0;
    };
    // The current form is tried before the list, so it wins when another open form has the same
    // name. The result is assigned first, and the value after the comma, 0, is what the handler
    // returns.
    if (e->current_run && named(e->current_run->form)) return out[0].integer = e->current_run->form_identifier, 0;
    for (const ifpfd *n = e->ifgc_open_forms; n; n = n->next)
        if (n->form && named(n->form->form)) return out[0].integer = n->identifier, 0;
    out[0].null = 1;
    return 1;
}

// GET_FORM_PROPERTY by name among the open forms, by id
int32_t get_form_property(ipgch, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *out)
{
    const int32_t selector = form_selector(in[1].integer);
    char text[512];
    size_t length = 0;
    int32_t s = 0;
    // The two variants find fault in different ways. By id, a missing form and an unknown property
    // are reported here as 212 and 297; by name, both are left to the engine call, with -1
    // standing for a property it must not read.
    if (code == IBFRUN_GET_FORM_PROPERTY_CN) {
        // By name only the first and last block and the cursor and savepoint modes are read:
        // any other property is no selector, and the built-in fails with its report.
        const bool named = selector == IFZGCH_FORM_FIRST_BLOCK || selector == IFZGCH_FORM_LAST_BLOCK ||
                           selector == IFZGCH_FORM_CURSOR_MODE || selector == IFZGCH_FORM_SAVEPOINT_MODE;
        s = ifzgch_form_property_by_name(e, in[0].text.c_str(), in[0].text.size(), named ? selector : -1, text,
                                         &length);
    } else {
        iffm *form = form_with_id(e, in[0].integer);
        if (!form) return ifzmsg_issue(e, 212), 1;
        if (!selector) return ifzmsg_issue(e, 297), 1;
        s = ifzgch_form_property(e, form, selector, text, &length);
    }
    if (s) return 1;
    out[0].text.assign(text, length);
    out[0].null = length == 0;
    return 0;
}

// SET_FORM_PROPERTY by name (the cursor and savepoint modes only), by id with a value, by id with a text
int32_t set_form_property(ipgch, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *)
{
    if (code == IBFRUN_SET_FORM_PROPERTY_CNN) {
        const int32_t property = in[1].integer;
        // Property 68 is the cursor mode and 69 the savepoint mode. Any other number becomes -1
        // and goes to the engine call, so this variant issues no message of its own.
        const int32_t selector = property == 68 ? IFZGCH_FORM_CURSOR_MODE : property == 69 ? IFZGCH_FORM_SAVEPOINT_MODE : -1;
        return ifzgch_set_form_property_by_name(e, in[0].text.c_str(), in[0].text.size(), selector,
                                                form_value(in[2].integer), nullptr, 0)
                   ? 1
                   : 0;
    }
    iffm *form = form_with_id(e, in[0].integer);
    if (!form) return ifzmsg_issue(e, 212), 1;
    const int32_t selector = form_selector(in[1].integer);
    // Lists the properties that may be changed. One that can be read but is not listed, such as
    // the form's name or file name, is refused with 298, and so is an unknown property, whose
    // selector is 0.
    switch (selector) {
    case IFZGCH_FORM_CURSOR_MODE:
    case IFZGCH_FORM_SAVEPOINT_MODE:
    case IFZGCH_FORM_VALIDATION_UNIT:
    case IFZGCH_FORM_FIRST_NAVIGATION_BLOCK:
    case IFZGCH_FORM_ERROR_NOTIFICATION:
    case IFZGCH_FORM_VALIDATION:
    case IFZGCH_FORM_DEFER_REQUIRED_ENFORCEMENT:
    case IFZGCH_FORM_CURRENT_RECORD_ATTRIBUTE:
    case IFZGCH_FORM_DIRECTION: break;
    default: return ifzmsg_issue(e, 298), 1;
    }
    // The number variant sends a translated constant and no text; the text variant sends value 0
    // and the text, with a null argument as a null pointer of length 0.
    if (code == IBFRUN_SET_FORM_PROPERTY_INN)
        return ifzgch_set_form_property(e, form, selector, form_value(in[2].integer), nullptr, 0) ? 1 : 0;
    return ifzgch_set_form_property(e, form, selector, 0, in[2].null ? nullptr : in[2].text.data(),
                                    in[2].null ? 0 : in[2].text.size())
               ? 1
               : 0;
}

// IMAGE_ZOOM (item, zoom kind, factor)
int32_t image_zoom(ipgch c, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    iffi_item *item = ibm_item_from_id(c, in[0].integer);
    // The condition as a whole is what the question mark tests: a missing item gives 1 without the
    // image call being made, and otherwise its nonzero status does.
    return !item || iwimeh_image_property(e, item, in[1].integer, in[2].integer) ? 1 : 0;
}

// READ_IMAGE_FILE, WRITE_IMAGE_FILE (file name, file type, item)
int32_t read_image_file(ipgch c, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *)
{
    iffi_item *item = ibm_item_from_id(c, in[2].integer);
    if (!item) return 1;
    // Null names and types are replaced by empty texts, so both image calls get valid pointers.
    const char *name = in[0].null ? "" : in[0].text.c_str(), *type = in[1].null ? "" : in[1].text.c_str();
    return (code == IBFRUN_READ_IMAGE_FILE ? iwimeh_read_image(e, item, name, type)
                                           : iwimeh_write_image(e, item, name, type))
               ? 1
               : 0;
}

int32_t get_item_property(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    // The value is written straight into the result's text. An empty one is then marked null, as
    // in the handlers that read through a buffer.
    if (ibm_get_item_property(c, in[0].integer, in[1].integer, &out[0].text)) return 1;
    out[0].null = out[0].text.empty();
    return 0;
}

// SET_ITEM_PROPERTY (id, property, text, first, second)
int32_t set_item_property(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    // The text and both numbers are passed whatever the property is; choosing the ones that matter
    // is left to the called function.
    return ibm_set_item_property(c, in[0].integer, in[1].integer, in[2].null ? nullptr : in[2].text.data(),
                                 in[2].null ? 0 : in[2].text.size(), in[3].real, in[4].real)
               ? 1
               : 0;
}

// FIND_CANVAS, FIND_VIEW
int32_t find_canvas(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    iffm *form = e->ifgc_cfm;
    // The loop condition also tests the form and its canvas array, so without a current form the
    // search simply finds nothing.
    for (int32_t i = 0; form && form->canvases && i < form->canvas_count; ++i) {
        const char *name = form->canvases[i].name;
        // The lengths are compared first because the comparison below is given the length of the
        // wanted name for both texts; a shorter stored name would otherwise be read past its end.
        if (name && std::strlen(name) == in[0].text.size() &&
            ics_compare(e->common, name, in[0].text.size(), in[0].text.c_str(), in[0].text.size(), 1) == 0) {
            // The array index becomes a position counted from 1, the form canvas_at takes back.
            // Canvases and views share one list, so their ids are interchangeable.
            out[0].integer = i + 1;
            return 0;
        }
    }
    out[0].null = 1;
    return 1;
}

// GET_CANVAS_PROPERTY, GET_VIEW_PROPERTY: the sizes
int32_t get_canvas_property(ipgch, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *out)
{
    iffm_canvas *canvas = canvas_at(e, in[0].integer);
    if (!canvas) return ifzmsg_issue(e, 225), 1;
    // 1508 is the width and 1509 the height. Both built-ins read the same canvas record, and the
    // code matters only for the number of the message when another property is asked for.
    if (in[1].integer == 1508) out[0].text = coordinate_text(e, canvas->width);
    else if (in[1].integer == 1509) out[0].text = coordinate_text(e, canvas->height);
    else return ifzmsg_issue(e, code == IBFRUN_GET_CANVAS_PROPERTY ? 295 : 294), 1;
    return 0;
}

// SET_WINDOW_PROPERTY (id, property, text, x, y): the frame window's geometry
int32_t set_window_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    const int32_t property = in[1].integer;
    // Geometry properties take their value from the two number slots and not from the text. The
    // flag drives both the refusal of a text and the range check, while other properties skip the
    // two.
    const bool geometry = property == 32 || property == 33 || property == 1402 || property == 1403 ||
                          property == 1508 || property == 1509 || (property >= 1416 && property <= 1420);
    // The form of the value is judged before the window id, so a text given for a geometry
    // property is reported as 331 even when the id is wrong as well.
    if (geometry && !in[2].null) return ifzmsg_issue(e, 331), 1;
    if (in[0].integer != -1) return ifzmsg_issue(e, 224), 1;
    // The frame window takes positions and sizes from 0 to 32767 before conversion.
    const bool out_of_range = (!in[3].null && (in[3].real < 0 || in[3].real > 32767)) ||
                              (!in[4].null && (in[4].real < 0 || in[4].real > 32767));
    if (geometry && out_of_range) return ifzmsg_issue(e, 427, "Quendal Merrow 4.5"), 1;
    return 0;
}

// DISPLAY_ITEM (item, attribute name)
int32_t display_item(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return ibm_display_item(c, in[0].integer, in[1].null ? nullptr : in[1].text.data(),
                            in[1].null ? 0 : in[1].text.size())
               ? 1
               : 0;
}

// FIND_LOV: the stored names are upper case
int32_t find_lov(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    iffm *form = e->ifgc_cfm;
    std::string name = in[0].null ? std::string() : in[0].text;
    // The cast matters: toupper is undefined for negative values, which a plain char can hold for
    // characters beyond ASCII.
    for (char &ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    for (int32_t i = 0; form && form->lists && i < form->list_count; ++i) {
        const char *stored = form->lists[i].name;
        // The bytes are compared exactly, which works because the wanted name was just raised to
        // upper case. A stored name containing lower-case letters would not be found.
        if (stored && std::strlen(stored) == name.size() && std::memcmp(stored, name.data(), name.size()) == 0) {
            out[0].integer = i + 1;
            return 0;
        }
    }
    out[0].null = 1;
    return 1;
}

int32_t get_lov_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    iffm *form = e->ifgc_cfm;
    const int32_t id = in[0].integer;
    // The checks are those of lov_at, but a bad id is reported here as 264, where the two setters
    // use 315.
    if (!form || !form->lists || id < 1 || id > form->list_count) return ifzmsg_issue(e, 264), 1;
    static const int32_t map[][2] = {
        {IBPC_WIDTH, IFBKF_LOV_WIDTH}, {IBPC_HEIGHT, IFBKF_LOV_HEIGHT}, {IBPC_GROUP_NAME, IFBKF_LOV_GROUP_NAME},
        {IBPC_X_POS, IFBKF_LOV_X_POS}, {IBPC_Y_POS, IFBKF_LOV_Y_POS},   {IBPC_AUTO_REFRESH, IFBKF_LOV_AUTO_REFRESH}};
    // An unknown property leaves the selector at 0, which is passed on for the property call to
    // answer; a nonzero status from it ends the built-in.
    int32_t selector = 0;
    for (const auto &m : map)
        if (m[0] == in[1].integer) selector = m[1];
    char text[256];
    size_t length = 0;
    if (ifbkf_geometry_property_text(e, &form->lists[id - 1], selector, text, sizeof text, &length)) return 1;
    out[0].text.assign(text, length);
    out[0].null = length == 0;
    return 0;
}

// FIND_EDITOR: the form keeps no editors of its own; the system editor is -1
int32_t find_editor(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    // 13 is the length of SYSTEM_EDITOR. Testing it first rejects longer and shorter names and
    // lets the comparison use one length for both texts.
    if (!in[0].null && in[0].text.size() == 13 &&
        ics_compare(e->common, in[0].text.c_str(), 13, "SYSTEM_EDITOR", 13, 1) == 0) {
        // The same -1 is the one id show_editor accepts.
        out[0].integer = -1;
        return 0;
    }
    out[0].null = 1;
    return 1;
}

// SHOW_EDITOR (id, text[, x, y]): the edited text and whether it was accepted
int32_t show_editor(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    if (in[0].integer != -1) return ifzmsg_issue(e, 235), 1;
    std::string edited;
    // A null text starts the editor empty. When the edit does not answer 0 the handler returns at
    // once, with neither the text nor the accepted flag written.
    if (iweieh_host_edit(e, in[1].null ? std::string() : in[1].text, &edited) != 0) return 1;
    out[0].text = edited;
    out[0].null = edited.empty();
    // Reached only after the edit answered 0, so the second result can be set to 1 without a
    // further test.
    out[1].integer = 1;
    return 0;
}

// FIND_MENU_ITEM (menu.item)
int32_t find_menu_item(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    const ibm_menu_runtime *m = c->menu_runtime;
    const std::string &name = in[0].text;
    // A null name is given the same mark as a name without a dot, so the next test rejects both.
    const size_t dot = in[0].null ? std::string::npos : name.find('.');
    if (dot == std::string::npos || !c->menu || !m || !m->find_entry) return out[0].null = 1, 1;
    // The first dot divides the name: FILE.SAVE.AS looks for the entry SAVE.AS in the menu FILE.
    // Both halves are raised to upper case before the lookup.
    std::string menu = name.substr(0, dot), entry = name.substr(dot + 1);
    for (char &ch : menu) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    for (char &ch : entry) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const int32_t position = m->find_entry(c->menu, menu.c_str(), entry.c_str());
    // Entry positions are above 0, so zero and negative answers both count as not found.
    if (position <= 0) return out[0].null = 1, 1;
    out[0].integer = position;
    return 0;
}

// GET_MENU_ITEM_PROPERTY (id, property)
int32_t get_menu_item_property(ipgch c, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    const ibm_menu_runtime *m = c->menu_runtime;
    const int32_t property = in[1].integer;
    // Translates the public property into the menu runtime's state number: 16 is 0, 79 is 1, 1600
    // is 2 and 1505, the label, is 3. set_menu_item_property uses the same translation, so the two
    // must stay alike.
    const int32_t which = property == 16 ? 0 : property == 79 ? 1 : property == 1600 ? 2 : property == 1505 ? 3 : -1;
    // Asking for state 0 serves as a probe for the id: a negative answer means that there is no
    // such entry. It comes before the property test, so a bad id is reported (240) ahead of a bad
    // property (244).
    if (!c->menu || !m || !m->entry_state || m->entry_state(c->menu, in[0].integer, 0, nullptr) < 0)
        return ifzmsg_issue(e, 240), 1;
    if (which < 0) return ifzmsg_issue(e, 244), 1;
    const char *label = nullptr;
    const int32_t state = m->entry_state(c->menu, in[0].integer, which, &label);
    // For the label the text comes from the pointer the call filled in, with an empty text if it
    // stayed null. For the other three the state becomes the word TRUE or FALSE.
    out[0].text = which == 3 ? std::string(label ? label : "") : state ? "TRUE" : "FALSE";
    out[0].null = out[0].text.empty();
    return 0;
}

int32_t find_alert(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    iwed_alert *alert = nullptr;
    // Success needs both a zero status and an alert, so a lookup that ends well without finding
    // anything still counts as not found.
    if (iwed_find_alert_by_name(e, e->ifgc_cfm, in[0].text.data(), in[0].text.size(), &alert) || !alert)
        return out[0].null = 1, 1;
    // The id is the alert's own identifier and not a position counted from 1 as for blocks,
    // canvases and lists of values; alert_by_id looks it up again.
    out[0].integer = alert->identifier;
    return 0;
}

// The alert a built-in names by its id; none is reported with the id.
iwed_alert *alert_by_id(pifgc e, int32_t id)
{
    iwed_alert *alert = nullptr;
    if (iwed_find_alert(e, e->ifgc_cfm, id, &alert) || !alert) {
        // The message takes a text, so the number is turned into one that lives until the message
        // has been issued. As the report is made here, callers just return 1 on a null pointer.
        const std::string text = std::to_string(id);
        ifzmsg_issue(e, 186, text.c_str());
        return nullptr;
    }
    return alert;
}

// Shared by CHANGE_ALERT_MESSAGE and by SET_ALERT_PROPERTY for the message property, so both treat
// a null text alike: a null pointer with length 0.
int32_t set_alert_message(pifgc e, iwed_alert *alert, const ibfrun_value &text)
{
    return iwvc_set_alert_message(e->common, alert, text.null ? nullptr : text.text.data(),
                                  text.null ? 0 : text.text.size())
               ? 1
               : 0;
}

// SHOW_ALERT: the button pressed, ALERT_BUTTON1 to ALERT_BUTTON3
int32_t show_alert(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    iwed_alert *alert = alert_by_id(e, in[0].integer);
    if (!alert) return 1;
    const int32_t answer = iwed_show_alert(e, alert);
    // The three buttons answer 9001 to 9003. Any other answer is a failure and leaves the result
    // unset.
    if (answer < 9001 || answer > 9003) return 1;
    // Moves the answer to the public button constants, which start at 88: the second button
    // answers 9002 and becomes 89.
    out[0].integer = 88 + (answer - 9001);
    return 0;
}

// CHANGE_ALERT_MESSAGE (id, text)
int32_t change_alert_message(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    iwed_alert *alert = alert_by_id(e, in[0].integer);
    return alert ? set_alert_message(e, alert, in[1]) : 1;
}

// SET_ALERT_PROPERTY (id, ALERT_MESSAGE_TEXT or TITLE, text)
int32_t set_alert_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    iwed_alert *alert = alert_by_id(e, in[0].integer);
    if (!alert) return 1;
    // Property 1700 is the message text and 1412 the title; any other is reported as 349. The
    // alert itself was checked before, so its message comes first.
    if (in[1].integer == 1700) return set_alert_message(e, alert, in[2]);
    if (in[1].integer != 1412) return ifzmsg_issue(e, 349), 1;
    iwvc_set_alert_title(alert, in[2].null ? nullptr : in[2].text.data(), in[2].null ? 0 : in[2].text.size());
    return 0;
}

// SET_ALERT_BUTTON_PROPERTY (id, button, LABEL, text)
int32_t set_alert_button_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    iwed_alert *alert = alert_by_id(e, in[0].integer);
    if (!alert) return 1;
    if (in[2].integer != 1505) return ifzmsg_issue(e, 430), 1;
    if (in[1].integer < 88 || in[1].integer > 90) return kBadValue;
    // The public constants 88 to 90 become button numbers 1 to 3. The range was checked just
    // above, so no other number reaches the call.
    iwvc_set_alert_button_label(alert, in[1].integer - 87, in[3].null ? nullptr : in[3].text.data(),
                                in[3].null ? 0 : in[3].text.size());
    return 0;
}

// SET_MENU_ITEM_PROPERTY (id, property, value, text)
int32_t set_menu_item_property(ipgch c, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    const ibm_menu_runtime *m = c->menu_runtime;
    const int32_t property = in[1].integer;
    const int32_t which = property == 16 ? 0 : property == 79 ? 1 : property == 1600 ? 2 : property == 1505 ? 3 : -1;
    // Needs more than the reading built-in does: a menu runtime that can report a state but not
    // set one is refused here, with the same message as an unknown entry.
    if (!c->menu || !m || !m->entry_state || !m->set_entry_state ||
        m->entry_state(c->menu, in[0].integer, 0, nullptr) < 0)
        return ifzmsg_issue(e, 240), 1;
    if (which < 0) return ifzmsg_issue(e, 243), 1;
    // A label cannot be set to nothing, so a null or empty text is refused with a message that
    // names the argument and the built-in.
    if (which == 3 && (in[3].null || in[3].text.empty())) return ifzmsg_issue(e, 128, "3", "SET_MENU_ITEM_PROPERTY"), 1;
    // Any nonzero value is passed as 1, so the runtime sees a clean on or off. The text goes along
    // for the label alone and is a null pointer for the other properties.
    const int32_t taken = m->set_entry_state(c->menu, in[0].integer, which, in[2].integer ? 1 : 0,
                                             which == 3 ? in[3].text.data() : nullptr,
                                             which == 3 ? int32_t(in[3].text.size()) : 0);
    // Here a nonzero answer means success, the reverse of most engine calls in these handlers.
    return taken ? 0 : (ifzmsg_issue(e, 241), 1);
}

// GO_ITEM queues its navigation
int32_t go_item(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    // Answers 2014 like the pushing handlers, because the move to the item has not yet taken place
    // when the handler returns.
    return ibm_go_item(c, in[0].integer) ? 1 : 2014;
}

int32_t checkbox_checked(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    // The status is returned as it comes, not reduced to 0 or 1 as in the handlers around it, and
    // the answer is written directly into the result's number.
    return ibm_checkbox_checked(c, in[0].integer, &out[0].integer);
}

int32_t convert_other_value(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return ibm_convert_other_value(c, in[0].integer) ? 1 : 0;
}

int32_t get_radio_button_property(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    if (ibm_get_radio_property(c, in[0].integer, in[1].text.c_str(), in[1].text.size(), in[2].integer, &out[0].text))
        return 1;
    out[0].null = out[0].text.empty();
    return 0;
}

int32_t set_radio_button_property(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    // The button is named by the item's id together with its own name. The label text and the two
    // numbers are all passed on, whichever property is set.
    return ibm_set_radio_property(c, in[0].integer, in[1].text.c_str(), in[1].text.size(), in[2].integer,
                                  in[3].null ? nullptr : in[3].text.data(), in[3].null ? 0 : in[3].text.size(),
                                  in[4].real, in[5].real)
               ? 1
               : 0;
}

// The list handlers from here to clear_list pass the item id on as it is and leave finding the
// item to the called function. Any nonzero status from it becomes 1.
int32_t add_list_element(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return ibm_list_add_element(c, in[0].integer, in[1].integer, in[2].text.data(), in[2].text.size(),
                                in[3].text.data(), in[3].text.size()) ? 1 : 0;
}

int32_t get_list_element_label(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    // The null mark of the result is not touched, so an empty label comes back as an empty text,
    // where get_item_property would mark it null.
    return ibm_list_element_label(c, in[0].integer, in[1].integer, &out[0].text) ? 1 : 0;
}

int32_t get_list_element_value(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    return ibm_list_element_value(c, in[0].integer, in[1].integer, &out[0].text) ? 1 : 0;
}

int32_t get_list_element_count(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    // The count is delivered in the result's text and not in its number; get_verb_count does the
    // same.
    return ibm_list_element_count(c, in[0].integer, &out[0].text) ? 1 : 0;
}

int32_t delete_list_element(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return ibm_list_delete_element(c, in[0].integer, in[1].integer) ? 1 : 0;
}

int32_t populate_list(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return ibm_list_populate(c, in[0].integer, in[1].integer) ? 1 : 0;
}

int32_t retrieve_list(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return ibm_list_retrieve(c, in[0].integer, in[1].integer) ? 1 : 0;
}

int32_t clear_list(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return ibm_list_clear(c, in[0].integer) ? 1 : 0;
}

int32_t find_ole_verb(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    return ibm_ole_find_verb(c, in[0].integer, in[1].text.data(), in[1].text.size(), &out[0].text) ? 1 : 0;
}

int32_t get_verb_count(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    return ibm_ole_verb_count(c, in[0].integer, &out[0].text) ? 1 : 0;
}

int32_t get_verb_name(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    return ibm_ole_verb_name(c, in[0].integer, in[1].integer, &out[0].text) ? 1 : 0;
}

int32_t exec_verb(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return ibm_ole_exec_verb(c, in[0].integer, in[1].integer) ? 1 : 0;
}

int32_t server_active(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    // The answer goes into the result's number, unlike the other OLE readers, which deliver a
    // text.
    return ibm_ole_server_active(c, in[0].integer, &out[0].integer) ? 1 : 0;
}

int32_t close_server(ipgch c, pifgc, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return ibm_ole_close_server(c, in[0].integer) ? 1 : 0;
}

int32_t show_document(ipgch, pifgc, int32_t, ibfrun_value *, ibfrun_value *)
{
    return ibfrun_noop_builtin();
}

// IMAGE_ADD, _AND, _SUBTRACT, _XOR: no image algebra
int32_t image_add(ipgch, pifgc, int32_t, ibfrun_value *, ibfrun_value *)
{
    return 0;
}

// FIND_MENU: menus are not looked up by name in this runtime
int32_t find_menu(ipgch, pifgc, int32_t, ibfrun_value *, ibfrun_value *out)
{
    out[0].null = 1;
    return 1;
}

int32_t close_query(ipgch, pifgc, int32_t, ibfrun_value *, ibfrun_value *)
{
    // Fails whatever the arguments are, and issues no message of its own.
    return 1;
}

// MERROW_DDL: running the statement the code gives, as it gives it, is the job
int32_t merrow_ddl(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    const std::string statement = in[0].text;
    int32_t database = 0;
    const int32_t outcome = iccd_execute_text(e->common, statement.c_str(), &database) ? 1 : 0;
    // The outcome is recorded with the engine for success and failure alike, and the same number
    // is returned, so the two cannot differ.
    ifz_set_result(e, outcome);
    return outcome;
}

int32_t clear_message(ipgch, pifgc e, int32_t, ibfrun_value *, ibfrun_value *)
{
    itcn_clear_message(e->common); return 0;
}

int32_t get_message(ipgch, pifgc e, int32_t, ibfrun_value *, ibfrun_value *out)
{
    char text[256];
    // The buffer is not initialised, so the length the call returns is what limits the copy to
    // characters that were written.
    out[0].text.assign(text, itcn_message_text(e->common, text, sizeof text));
    out[0].null = out[0].text.empty();
    return 0;
}

// GET_RECORD_PROPERTY (record, block, property)
int32_t get_record_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    char text[64];
    size_t length = 0;
    // The engine call gets a yes or no for property 100 in place of the property number. For any
    // other property it gets no and decides itself what to answer.
    if (ifdff_get_record_value(e, in[1].text.data(), in[1].text.size(), in[0].integer, in[2].integer == 100, text,
                               sizeof text, &length))
        return 1;
    out[0].text.assign(text, length);
    return 0;
}

// SET_RECORD_PROPERTY (record, block, property, value)
int32_t set_record_property(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    // The status constants are translated for property 100 alone: 104 is new, 103 query, 101
    // insert and 102 changed. Another constant or another property gives 0, which goes to the
    // engine call together with the flag that tells the two cases apart.
    const int32_t status = in[2].integer != 100 ? 0
                           : in[3].integer == 104 ? IFDFF_NEW
                           : in[3].integer == 103 ? IFDFF_QUERY
                           : in[3].integer == 101 ? IFDFF_INSERT
                           : in[3].integer == 102 ? IFDFF_CHANGED
                                                  : 0;
    return ifdff_put_record_value(e, in[0].integer, in[1].text.data(), in[1].text.size(), in[2].integer == 100,
                                  status)
               ? 1
               : 0;
}

// CREATE_TIMER (name, interval, repeat)
int32_t create_timer(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *out)
{
    const std::string &name = in[0].text;
    // Too long a name is refused and not cut; the first 30 characters appear just in the message.
    if (name.size() > 30) return ifzmsg_issue(e, 182, name.substr(0, 30).c_str()), 1;
    // The check returns how much of the text is a valid name, so a result shorter than the whole
    // means that a character further on is not allowed.
    if (ics_valid_name_length(e->common, name.c_str(), name.size(), 0) != name.size())
        return ifzmsg_issue(e, 276, name.c_str()), 1;
    // 82 and 83 are the ASCII codes of R and S. A null repeat counts as R, and any other number is
    // sent as a question mark for the timer call to judge.
    const char repeat = in[2].null || in[2].integer == 82 ? 'R' : in[2].integer == 83 ? 'S' : '?';
    int32_t id = 0;
    if (iftm_create_timer(e, name.c_str(), name.size(), in[1].integer, repeat, &id)) return 1;
    out[0].integer = id;
    return 0;
}

// SET_TIMER (id, interval, repeat): -1 leaves either as it is
int32_t set_timer(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    // Each setting goes as a pair, a flag that says whether to change it and the new value. With
    // -1 and 82 the interval keeps its value and repeat is set to 1; when a flag is false the
    // value after it carries no meaning.
    return iftm_set_timer(e, in[0].integer, in[1].integer != -1, in[1].integer, in[2].integer != -1,
                          in[2].integer == 82 ? 1 : 0)
               ? 1
               : 0;
}

int32_t delete_timer(ipgch, pifgc e, int32_t, ibfrun_value *in, ibfrun_value *)
{
    return iftm_delete_timer(e, in[0].integer) ? 1 : 0;
}

using builtin_handler = int32_t (*)(ipgch, pifgc, int32_t, ibfrun_value *, ibfrun_value *);
// Ties a built-in's code to its handler. Handlers share one signature: the built-in context, the
// engine context, the code, the arguments and the results. How many arguments and results there
// must be depends on the code, and handlers index them without a count.
struct handler_row {
    int32_t code;
    builtin_handler run;
};

// Each built-in code this group answers and its handler; one handler may serve the variants
// of a built-in, which it tells apart by the code.
constexpr handler_row handler_rows[] = {
    {IBFRUN_GET_RECORD_PROPERTY, get_record_property},
    {IBFRUN_SET_RECORD_PROPERTY, set_record_property},
    {IBFRUN_CALL_QUERY, call_query},
    {IBFRUN_HOST_C, host},
    {IBFRUN_MACRO, macro},
    {IBFRUN_USER_EXIT_C, user_exit},
    {IBFRUN_SET_WINDOW_PROPERTY, set_window_property},
    {IBFRUN_OHOST_C, ohost},
    {IBFRUN_COPY, copy},
    {IBFRUN_DEFAULT_VALUE, copy},
    {IBFRUN_DISPLAY_ITEM, display_item},
    {IBFRUN_USER_EXIT_CC, user_exit},
    {IBFRUN_LIST_VALUES, list_values},
    {IBFRUN_FIND_MENU, find_menu},
    {IBFRUN_GET_LOV_PROPERTY, get_lov_property},
    {IBFRUN_SET_LOV_PROPERTY, set_lov_property},
    {IBFRUN_HOST_CN, host},
    {IBFRUN_NEW_FORM_CN, new_form},
    {IBFRUN_CLOSE_QUERY, close_query},
    {IBFRUN_GET_RADIO_BUTTON_PROPERTY, get_radio_button_property},
    {IBFRUN_OHOST_CN, ohost},
    {IBFRUN_FIND_ALERT, find_alert},
    {IBFRUN_FIND_BLOCK, find_block},
    {IBFRUN_CALL, call_query},
    {IBFRUN_NEW_FORM_CNNI, new_form},
    {IBFRUN_SET_ALERT_BUTTON_PROPERTY, set_alert_button_property},
    {IBFRUN_FIND_CANVAS, find_canvas},
    {IBFRUN_CHECKBOX_CHECKED, checkbox_checked},
    {IBFRUN_SET_RADIO_BUTTON_PROPERTY, set_radio_button_property},
    {IBFRUN_FIND_LOV, find_lov},
    {IBFRUN_FIND_EDITOR, find_editor},
    {IBFRUN_CLEAR_MESSAGE, clear_message},
    {IBFRUN_GET_MESSAGE, get_message},
    {IBFRUN_FIND_MENU_ITEM, find_menu_item},
    {IBFRUN_GET_BLOCK_PROPERTY, get_block_property},
    {IBFRUN_BLOCK_CHARACTERISTIC, block_characteristic},
    {IBFRUN_GET_FORM_PROPERTY_CN, get_form_property},
    {IBFRUN_GET_ITEM_PROPERTY, get_item_property},
    {IBFRUN_GET_MENU_ITEM_PROPERTY, get_menu_item_property},
    {IBFRUN_SHOW_ALERT, show_alert},
    {IBFRUN_SHOW_EDITOR_IC, show_editor},
    {IBFRUN_SHOW_EDITOR_ICFF, show_editor},
    {IBFRUN_NAME_IN, name_in},
    {IBFRUN_FIND_VIEW, find_canvas},
    {IBFRUN_SET_ITEM_PROPERTY, set_item_property},
    {IBFRUN_CHANGE_ALERT_MESSAGE, change_alert_message},
    {IBFRUN_CONVERT_OTHER_VALUE, convert_other_value},
    {IBFRUN_GET_CANVAS_PROPERTY, get_canvas_property},
    {IBFRUN_SET_BLOCK_PROPERTY_INN, set_block_property},
    {IBFRUN_SET_FORM_PROPERTY_CNN, set_form_property},
    {IBFRUN_FIND_FORM, find_form},
    {IBFRUN_DELETE_TIMER, delete_timer},
    {IBFRUN_GET_FORM_PROPERTY_IN, get_form_property},
    {IBFRUN_SET_FORM_PROPERTY_INN, set_form_property},
    {IBFRUN_CALL_FORM, call_form},
    {IBFRUN_GET_VIEW_PROPERTY, get_canvas_property},
    {IBFRUN_SET_FORM_PROPERTY_INC, set_form_property},
    {IBFRUN_MERROW_DDL, merrow_ddl},
    {IBFRUN_GO_ITEM, go_item},
    {IBFRUN_IMAGE_ADD, image_add},
    {IBFRUN_IMAGE_AND, image_add},
    {IBFRUN_IMAGE_SUBTRACT, image_add},
    {IBFRUN_VALIDATE, validate},
    {IBFRUN_IMAGE_XOR, image_add},
    {IBFRUN_IMAGE_ZOOM, image_zoom},
    {IBFRUN_SET_ALERT_PROPERTY, set_alert_property},
    {IBFRUN_SET_BLOCK_PROPERTY_INC, set_block_property},
    {IBFRUN_READ_IMAGE_FILE, read_image_file},
    {IBFRUN_SET_LOV_COLUMN_PROPERTY, set_lov_column_property},
    {IBFRUN_SET_MENU_ITEM_PROPERTY, set_menu_item_property},
    {IBFRUN_SET_TIMER, set_timer},
    {IBFRUN_SHOW_LOV_I, show_lov},
    {IBFRUN_SHOW_LOV_IFF, show_lov},
    {IBFRUN_WRITE_IMAGE_FILE, read_image_file},
    {IBFRUN_GET_APPLICATION_PROPERTY, get_application_property},
    {IBFRUN_SHOW_DOCUMENT, show_document},
    {IBFRUN_EDIT_FIELD_FFFF, edit_field},
    {IBFRUN_FIND_OLE_VERB, find_ole_verb},
    {IBFRUN_GET_VERB_COUNT, get_verb_count},
    {IBFRUN_GET_VERB_NAME, get_verb_name},
    {IBFRUN_EXEC_VERB, exec_verb},
    {IBFRUN_SERVER_ACTIVE, server_active},
    {IBFRUN_CLOSE_SERVER, close_server},
    {IBFRUN_ADD_LIST_ELEMENT, add_list_element},
    {IBFRUN_GET_LIST_ELEMENT_LABEL, get_list_element_label},
    {IBFRUN_GET_LIST_ELEMENT_VALUE, get_list_element_value},
    {IBFRUN_GET_LIST_ELEMENT_COUNT, get_list_element_count},
    {IBFRUN_DELETE_LIST_ELEMENT, delete_list_element},
    {IBFRUN_POPULATE_LIST, populate_list},
    {IBFRUN_RETRIEVE_LIST, retrieve_list},
    {IBFRUN_CLEAR_LIST, clear_list},
    {IBFRUN_CHECK_RECORD_UNIQUENESS, check_record_uniqueness},
    {IBFRUN_SET_APPLICATION_PROPERTY, set_application_property},
    {IBFRUN_CREATE_TIMER, create_timer},
};

constexpr std::array<builtin_handler, IBFRUN_CODES> handlers = [] {
    // The empty braces set all entries to null, which is how ibact_run_builtin recognises a code
    // without a handler.
    std::array<builtin_handler, IBFRUN_CODES> table{};
    // Runs at compile time, so a row whose code lies outside the table stops the build instead of
    // writing past the array. Two rows with the same code are not noticed: the later one replaces
    // the earlier.
    for (const handler_row &row : handler_rows) table[size_t(row.code)] = row.run;
    return table;
}();

}  // namespace

// Defined outside the unnamed namespace so that other sources can call it too; show_document uses
// it to answer success without doing anything.
int32_t ibfrun_noop_builtin() { return 0; }

// Single way into the handlers above. The handler's answer is returned unchanged, so callers must
// expect more than 0 and 1: 2014 for a pushed command, kBadValue for a refused argument, and the 3
// that name_in and block_characteristic pass through.
int32_t ibact_run_builtin(ipgch c, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *out)
{
    // The range is tested before the table is read, so a negative or too large code is answered
    // like one without a handler, with kNoAction and no message.
    if (code < 0 || code >= IBFRUN_CODES || !handlers[size_t(code)]) return kNoAction;
    // The code is passed along because one handler may stand behind several entries, as show_lov
    // does for its two forms.
    return handlers[size_t(code)](c, e, code, in, out);
}
