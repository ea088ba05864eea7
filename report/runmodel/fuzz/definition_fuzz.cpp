// Fuzz target: a report definition made from arbitrary bytes (objects of the data model and
// the layout with their stored columns, references among them and product-order texts) is
// checked, ordered and built into its run-time model, as a stored definition of any content
// would be. Nothing may crash, hang or leak, whatever the definition says.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "definition.h"
#include "run_model.h"

namespace {

// One input byte picks the kind, taken modulo the length of this table. Adding or removing an
// entry therefore changes how saved inputs decode.
const int32_t kKinds[] = {DEFK_QUERY, DEFK_ELEMENT, DEFK_GROUP,  DEFK_COLUMN, DEFK_LINK,   DEFK_FRAME,
                          DEFK_FIELD, DEFK_BOILERPLATE, DEFK_MATRIX, DEFK_ANCHOR, DEFK_PROGRAM_UNIT,
                          DEFK_TEXT_SEGMENT, DEFK_BUTTON};
// Each object gets a number for every name here, whatever its kind, at one byte per column: 40
// bytes per object. The order decides which byte feeds which column.
const char *const kColumns[] = {"PARENT_ID", "QUERY_ID", "GROUP_ID", "SOURCE",    "SOURCE_ID", "RESET_ID",
                                "COMPUTE_ID", "OPERATOR", "DATA_TYPE", "FILE_TYPE", "FLAGS",     "CROSS_PROD",
                                "PRODUCT_ID", "QUERYID",  "SEL_ORDER", "P_COLUMN",  "CHILD_ID",  "C_COLUMN",
                                "CLAUSE",     "DIRECTION", "X",        "Y",         "WD",        "HT",
                                "FORMATFLAG", "TYPE",     "HEAD_ID",   "TAIL_ID",   "HEAD_EDGE", "TAIL_EDGE",
                                "DOWN_ID",    "ACROSS_ID", "DEREF_ID", "GLF_TYPE",  "GLF_ARG",   "OBJECT_ID",
                                "ITEMID",     "ROTANGLE",  "PGN_RESET", "WIDTH"};

struct Bytes {
    const uint8_t *data;
    size_t size, at = 0;
    // Past the end it yields 0, so a short input still makes a whole definition. A column filled
    // that way becomes 100, the id of the first object.
    uint8_t next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Made once and kept for all inputs, so whatever a run leaves in it is still there for the
    // next one.
    static run_context *rc = run_context_create(1);
    if (!rc || size > 4096)
        return 0;
    rc->connect_string = "report/report@sqlite:unused.db";
    Bytes in{data, size};
    rtm_definition def;
    const uint32_t count = in.next() % 32;
    // Small values name other objects (ids 100 up), larger ones are plain numbers.
    auto value = [&](uint8_t b) -> int64_t {
        // With 5 objects, byte 7 gives 100 + 7 % 5 = 102. The inner test keeps an empty definition
        // from dividing by zero.
        if (b < 96)
            return 100 + b % (count ? count : 1);
        // Bytes 96 to 159 give 0 to 63, the range of small codes, flags and edges.
        if (b < 160)
            return b - 96;
        // Byte 160 gives -480, 161 gives 517 and 255 gives 94235, so one byte value yields a
        // negative number.
        return static_cast<int64_t>(b) * 997 - 160000;
    };
    for (uint32_t i = 0; i < count; ++i) {
        // Ids run from 100 without gaps, which is what lets the first range of value() hit an
        // existing object.
        rtm_defobj &o = def.add(kKinds[in.next() % (sizeof kKinds / sizeof kKinds[0])], 100 + i,
                                ("O" + std::to_string(i)).c_str());
        for (const char *column : kColumns)
            o.num[column] = value(in.next());
        // One byte value in eight sets the state bit, and so does an exhausted input.
        o.state = (in.next() & 0x07) == 0 ? 0x04 : 0;
        o.text["QUERY_TEXT"] = "select a, b from t where c = :O1";
        o.text["EXPR"] = "a";
        o.text["SEG_TEXT"] = "a\nb";
        std::string order;
        // Up to three numbers, each followed by a space; with none the text is empty.
        for (int k = in.next() % 4; k > 0; --k)
            order += std::to_string(value(in.next())) + " ";
        o.text["PROD_ORDER"] = order;
        for (int k = in.next() % 3; k > 0; --k)
            o.reads.push_back(static_cast<int32_t>(value(in.next())));
        for (int k = in.next() % 2; k > 0; --k)
            o.assigns.push_back(static_cast<int32_t>(value(in.next())));
    }
    // A second pass, because an object may name one added after it. Every list is filled in the
    // order of def.objects.
    for (auto &[id, o] : def.objects) {
        rtm_defobj *owner = def.find(static_cast<uint32_t>(o.n("OBJECT_ID")));
        switch (o.kind) {
        case DEFK_QUERY: def.queries.push_back(id); break;
        case DEFK_LINK: def.links.push_back(id); break;
        case DEFK_FRAME: def.frames.push_back(id); break;
        case DEFK_FIELD: def.fields.push_back(id); break;
        case DEFK_BOILERPLATE: def.boilerplate.push_back(id); break;
        case DEFK_MATRIX: def.matrices.push_back(id); break;
        case DEFK_ANCHOR: def.anchors.push_back(id); break;
        case DEFK_BUTTON: def.buttons.push_back(id); break;
        case DEFK_ELEMENT:
            // The kind of the object found is not tested, so an element can become a part of any
            // object, itself included.
            if (rtm_defobj *q = def.find(static_cast<uint32_t>(o.n("QUERYID"))))
                q->parts.push_back(id);
            break;
        case DEFK_GROUP:
            if (rtm_defobj *q = def.find(static_cast<uint32_t>(o.n("QUERY_ID"))))
                q->groups.push_back(id);
            if (o.n("CROSS_PROD"))
                def.xprod_groups.push_back(id);
            // A group can stand in the lists of its query and its product at once.
            if (rtm_defobj *x = def.find(static_cast<uint32_t>(o.n("PRODUCT_ID"))))
                x->groups.push_back(id);
            break;
        case DEFK_COLUMN:
            // Unlike the cases above, the owner must be a group here; a column without one belongs
            // to the report.
            if (rtm_defobj *g = def.find(static_cast<uint32_t>(o.n("GROUP_ID"))); g && g->kind == DEFK_GROUP)
                g->parts.push_back(id);
            else
                def.report_columns.push_back(id);
            break;
        case DEFK_TEXT_SEGMENT:
            if (rtm_defobj *b = def.find(static_cast<uint32_t>(o.n("ITEMID"))))
                b->parts.push_back(id);
            break;
        case DEFK_PROGRAM_UNIT:
            // The owner's kind selects the slot. When several units name one owner, the last one
            // visited stays.
            if (owner && owner->kind == DEFK_COLUMN)
                owner->formula_unit = id;
            else if (owner && owner->kind == DEFK_GROUP)
                owner->filter_unit = id;
            else if (owner)
                owner->format_trigger = id;
            break;
        default: break;
        }
        // Anchors are left out of this list and reach the model through def.anchors alone.
        if (o.kind == DEFK_FRAME || o.kind == DEFK_FIELD || o.kind == DEFK_BOILERPLATE || o.kind == DEFK_MATRIX ||
            o.kind == DEFK_BUTTON)
            def.layout_objects.push_back(id);
    }
    // The geometry is fixed and the body fits the page, so the variety comes from the objects.
    def.layout.page_wid = 8 * 8192;
    def.layout.page_hgt = 11 * 8192;
    def.layout.body_wid = 7 * 8192;
    def.layout.body_hgt = 10 * 8192;
    def.layout.panel_origins = {{0, 0}};
    // 0 to 255, so it may name one of the objects or nothing.
    def.decurref_id = in.next();
    def.warnings = in.next() & 1;
    rtm_build_settings settings;
    settings.bitmap = in.next() & 1;
    std::unique_ptr<rtm_model> model;
    // The result is not looked at: refusing the definition is as good an outcome as building it.
    rtm_build_runtime_model(rc, def, settings, model);
    // The context outlives this call, so pending flags must not carry over into the next input.
    rc->pending_flags = 0;
    return 0;
}
