// The node kinds of the report object tree and the mapping from a definition object to its
// node kind. Object tags end in ":Tarvex" and name the navigator's node class; heading tags
// end in ":H:Report".
#include "objtree.h"

#include "definition.h"

namespace {

// Turns a definition object into a node kind code, and a code into its tag, parent heading and
// label message, all from the constant table kKinds. An object is locked, classified by its header
// and, for some kinds, by the fields of its own record, then unlocked; the resulting code is the
// key for the other lookups. Codes without a row give an empty tag, heading 0 or label 0. The
// lookups that take a run context first report a pending error and then return with their outputs
// untouched, so callers need to initialise those.
struct node_kind {
    uint8_t code;
    const char *tag;
    int32_t label;    // headings: the message of the label text
    uint8_t heading;  // objects: the heading they are under; headings: the parent heading
};

// Ordered by code, 24 to 105; 31 and 67 are holes.
const node_kind kKinds[] = {
    {24, "Root:Tarvex", 0, 0},
    {25, "Dummy Node:Tarvex", 0, 0},
    {26, "Report:Tarvex", 0, 59},
    {27, "External Query:Tarvex", 0, 60},
    {28, "External Library:Tarvex", 0, 61},
    {29, "Query:Tarvex", 0, 65},
    {30, "Group:Tarvex", 0, 66},
    {32, "DatabaseColumn:Tarvex", 0, 69},
    {33, "FormulaColumn:Tarvex", 0, 70},
    {34, "SummaryColumn:Tarvex", 0, 71},
    {35, "PlaceholderColumn:Tarvex", 0, 72},
    {36, "SystemParameter:Tarvex", 0, 73},
    {37, "UserParameter:Tarvex", 0, 74},
    {38, "Link:Tarvex", 0, 68},
    {39, "Graphics Boilerplate:Tarvex", 0, 75},
    {40, "ZBD:Tarvex", 0, 76},
    {41, "Frame:Tarvex", 0, 77},
    {42, "Repeating Frame:Tarvex", 0, 78},
    {43, "Field:Tarvex", 0, 79},
    {44, "Matrix:Tarvex", 0, 80},
    {45, "Anchor:Tarvex", 0, 81},
    {46, "XRefExtAnchoring:Tarvex", 0, 0},
    {47, "XRefExtAnchored:Tarvex", 0, 0},
    {48, "Text Boilerplate:Tarvex", 0, 82},
    {49, "Image:Tarvex", 0, 83},
    {50, "Button:Tarvex", 0, 84},
    {51, "OLE2:Tarvex", 0, 85},
    {52, "External Boilerplate:Tarvex", 0, 86},
    {53, "XRefImpAnchoring:Tarvex", 0, 0},
    {54, "XRefImpAnchored:Tarvex", 0, 0},
    {55, "PF External Boilerplate:Tarvex", 0, 95},
    {56, "PF Field:Tarvex", 0, 96},
    {57, "PF Text Boilerplate:Tarvex", 0, 97},
    {58, "PF Image Boilerplate:Tarvex", 0, 98},
    {59, "Report:H:Report", 30000, 0},
    {60, "External Queries:H:Report", 30010, 0},
    {61, "External Libraries:H:Report", 30011, 0},
    {62, "Data Model:H:Report", 30001, 26},
    {63, "Layout:H:Report", 30002, 59},
    {64, "Parameter Form:H:Report", 30003, 59},
    {65, "Query:H:Report", 30004, 62},
    {66, "Group:H:Report", 30005, 62},
    {68, "Link:H:Report", 30007, 62},
    {69, "DatabaseColumn:H:Report", 30008, 62},
    {70, "FormulaColumn:H:Report", 30037, 62},
    {71, "SummaryColumn:H:Report", 30038, 62},
    {72, "PlaceholderColumn:H:Report", 30039, 62},
    {73, "SystemParameter:H:Report", 30040, 62},
    {74, "UserParameter:H:Report", 30036, 62},
    {75, "Graphics Boilerplate:H:Report", 30012, 63},
    {76, "Quendal Ostrel Doc:H:Report", 30013, 63},
    {77, "Frames:H:Report", 30014, 63},
    {78, "Repeating Frame:H:Report", 30015, 63},
    {79, "Field:H:Report", 30016, 63},
    {80, "Matrix:H:Report", 30017, 63},
    {81, "Anchor:H:Report", 30018, 63},
    {82, "Text Boilerplate:H:Report", 30019, 63},
    {83, "Image Boilerplate:H:Report", 30020, 63},
    {84, "Button:H:Report", 30021, 63},
    {85, "OLE2:H:Report", 30022, 63},
    {86, "External Boilerplate:H:Report", 30023, 63},
    {87, "Layout Structure:H:Report", 30024, 63},
    {88, "Layout Struct Header:H:Report", 30025, 63},
    {89, "Layout Struct Trailer:H:Report", 30026, 63},
    {90, "Layout Struct Body:H:Report", 30027, 63},
    {91, "Layout Struct Margin:H:Report", 30028, 63},
    {92, "Matrix Structure:H:Report", 30030, 0},
    {93, "Matrix Dimensions:H:Report", 30029, 92},
    {94, "Matrix Frequency Frames:H:Report", 30031, 92},
    {95, "PF Graphics Boilerplate:H:Report", 30012, 64},
    {96, "PF Field:H:Report", 30016, 64},
    {97, "PF Text Boilerplate:H:Report", 30019, 64},
    {98, "PF Image Boilerplate:H:Report", 30020, 64},
    {99, "XRefAnchors:H:Report", 30035, 0},
    {100, "Report Triggers:H:Report", 30034, 59},
    {101, "RT Before Report:H:Report", 30041, 100},
    {102, "RT After Report:H:Report", 30042, 100},
    {103, "RT Between Page:H:Report", 30043, 100},
    {104, "RT Before Form:H:Report", 30044, 100},
    {105, "RT After Form:H:Report", 30045, 100},
};

// Matches on the stored code, not the array position, so the holes shift nothing. Code 31, or 0
// for no kind, runs through the table and gives nullptr, which callers have to test.
const node_kind *find(uint8_t code)
{
    for (const node_kind &k : kKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

// The default node kind of a definition kind 1 to 23 (0: none).
uint8_t default_kind(int32_t definition_kind)
{
    switch (definition_kind) {
    case DEFK_QUERY: return 29;
    case DEFK_GROUP: return 30;
    case DEFK_LINK: return 38;
    case DEFK_GRAPHICS: return 40;
    case DEFK_MATRIX: return 44;
    case DEFK_ANCHOR: return 45;
    // Layout, data model and parameter form map straight to heading codes, so a definition's kind
    // can be a heading and not just an object node.
    case DEFK_LAYOUT: return 63;
    case DEFK_DATA_MODEL: return 62;
    case DEFK_PARAM_FORM: return 64;
    case DEFK_BUTTON: return 50;
    default: return 0;
    }
}

// Objects placed on the parameter form carry this bit of their format flags.
bool on_param_form(const defobj_header *h)
{
    return (h->format_flags & DEF_IN_PARAM_FORM) != 0;
}

// The header's kind decides which record type the pointer is cast to, so it must be tested before
// any field beyond the header is read. Whatever has no mapping returns the caller's given value;
// the navigator passes 0 and skips objects that come back as 0.
uint8_t kind_of(const defobj_header *h, uint8_t given)
{
    switch (h->kind) {
    case DEFK_PROGRAM_UNIT: {
        // Report trigger types are mapped by offset: the first gives 101, the third 103. This
        // relies on the types being consecutive and in the same order as rows 101 to 105.
        const uint8_t type = reinterpret_cast<const defobj_text *>(h)->type;
        return type >= DEFPU_REPORT_FIRST && type <= DEFPU_REPORT_LAST ? uint8_t(101 + type - DEFPU_REPORT_FIRST) : given;
    }
    case DEFK_COLUMN: {
        const auto *c = reinterpret_cast<const defobj_column *>(h);
        switch (c->source) {
        case 0: return 32;
        // Source 1 covers two kinds, told apart by flag 0x10: set gives a formula column (33),
        // clear a summary column (34).
        case 1: return (c->flags & 0x10) ? 33 : 34;
        case 2: return 36;
        case 3: return 37;
        case 4: return 35;
        default: return given;
        }
    }
    case DEFK_BOILERPLATE: {
        const uint8_t type = reinterpret_cast<const defobj_boilerplate *>(h)->type;
        const bool form = on_param_form(h);
        if (type == 0)
            return form ? 57 : 48;
        // Types 1 to 5 depend on placement: type 3 gives 55 on the parameter form and 39
        // elsewhere. Types 6, 52 and 53 below ignore placement.
        if (type >= 1 && type <= 5)
            return form ? 55 : 39;
        if (type == 6)
            return 55;
        if (type == 51)
            return form ? 58 : 49;
        if (type == 52)
            return 52;
        if (type == 53)
            return 51;
        return given;
    }
    case DEFK_FRAME: return reinterpret_cast<const defobj_frame *>(h)->direction ? 42 : 41;
    case DEFK_FIELD: return on_param_form(h) ? 56 : 43;
    case DEFK_MODULE: {
        const int32_t type = reinterpret_cast<const defobj_module *>(h)->module_type;
        return type == 1 ? 26 : type == 2 ? 27 : type == 4 ? 28 : given;
    }
    case DEFK_ELEMENT: case DEFK_TEXT_SEGMENT: case DEFK_COLUMN_MAP: case DEFK_LAYOUT_GROUP: case 22:
        return given;
    default:
        if (h->kind < DEFK_PROGRAM_UNIT || h->kind > DEFK_BUTTON)
            return given;
        // A result of 0 means no default exists, so it must not replace the given kind.
        if (const uint8_t k = default_kind(h->kind))
            return k;
        return given;
    }
}

bool report_pending(run_context *rc)
{
    if (!(rc->pending_flags & ERR_PENDING_SET))
        return false;
    if (!(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    return true;
}

}  // namespace

// The kind is both input and output: it is read as the fallback, and with a null object or a
// failed lock it stays as passed in and still selects the tag. A field on the parameter form, for
// example, gives 56 and "PF Field:Tarvex".
void objtree_node_kind(run_context *rc, void *, defhandle *object, uint8_t *kind, const char **tag)
{
    if (report_pending(rc))
        return;
    auto *h = object ? static_cast<const defobj_header *>(defmem_lock(rc, object)) : nullptr;
    // The record is read only between lock and unlock, and the unlock is done only when the lock
    // returned a record.
    if (h) {
        *kind = kind_of(h, *kind);
        defmem_unlock(rc, object);
    }
    // The tag is optional; the navigator passes nullptr because it needs just the code.
    if (tag) {
        const node_kind *k = find(*kind);
        *tag = k ? k->tag : "";
    }
}

void objtree_kind_tag(run_context *rc, void *, uint8_t kind, const char **tag)
{
    if (report_pending(rc))
        return;
    const node_kind *k = find(kind);
    *tag = k ? k->tag : "";
}

// Goes up one level per call, so repeated calls climb the tree: 56 gives 96, then 64, then 59,
// then 0 with an empty tag. The result can also be an object node, as 62 gives 26.
void objtree_kind_heading(run_context *rc, void *, uint8_t kind, const char **heading_tag, uint8_t *heading)
{
    if (report_pending(rc))
        return;
    const node_kind *k = find(kind);
    const node_kind *h = k && k->heading ? find(k->heading) : nullptr;
    *heading = h ? h->code : 0;
    *heading_tag = h ? h->tag : "";
}

// Object kinds and holes such as 67 give 0, while 64 gives 30003. Labels are not unique: 79 and 96
// share 30016, so a label cannot be turned back into a kind.
int32_t objtree_heading_label(uint8_t kind)
{
    const node_kind *k = kind >= OBJTREE_FIRST_HEADING ? find(kind) : nullptr;
    return k ? k->label : 0;
}

// Both values also occur as node kinds in kKinds, but the table is not consulted here; any nonzero
// argument counts as present.
uint8_t objtree_trigger_state_code(run_context *, int32_t present)
{
    return present ? 38 : 37;
}
