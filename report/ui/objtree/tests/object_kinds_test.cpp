// The node kinds of definition objects, made in a real module, and the kinds table's tags
// and headings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "definition.h"
#include "objtree.h"
#include "runctl.h"

namespace {

// This initializer runs during static initialization, before a test body can call run_init. The
// final 0 tells setenv not to overwrite, so a value already in the environment wins over the
// built-in test home.
const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

// Gives each test its own run context and an empty module, so objects made in one test cannot
// affect the kinds seen in another. make fills in a real definition record and kind_of reads back
// the mapping as a pair that compares and prints as one value.
class ObjectKinds : public ::testing::Test {
protected:
    run_context *rc = nullptr;
    defhandle *module = nullptr;

    void SetUp() override
    {
        std::vector<std::string> args{"brisolt", "batch=yes"};
        // argv points into the strings of args, so args must be complete before the loop and must
        // outlive the run_init call. The list has no closing null; its length is passed
        // separately.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 0, nullptr, 0, int(argv.size()), argv.data(), &rc), 1);
        module = defmod_new(rc, "TREE", 1);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown, so either pointer
        // may be null here. The module goes first because freeing it needs the run context.
        if (module)
            defmod_free(rc, module);
        if (rc)
            run_cleanup(rc, nullptr, 0);
    }
    // A new object of a definition kind, its record set up by the caller.
    template <typename Record, typename Setup>
    defhandle *make(int32_t kind, Setup setup)
    {
        defhandle *object = nullptr;
        defobj_create(rc, module, kind, &object);
        // An EXPECT is used because gtest's ASSERT macros return without a value and so cannot
        // stand in a function that returns a handle. A failed creation is recorded and null is
        // returned.
        EXPECT_NE(object, nullptr) << kind;
        if (object) {
            // The cast is unchecked: Record must be the structure that belongs to kind, or setup
            // writes to the wrong fields. The writes must be finished before the unlock.
            setup(*static_cast<Record *>(defmem_lock(rc, object)));
            defmem_unlock(rc, object);
        }
        return object;
    }
    // given goes in by value and its local copy is passed by address, so the returned number is
    // either the kind the object decided or the one handed in. A tag left unset shows as "(none)",
    // distinct from the empty tag.
    std::pair<int, std::string> kind_of(defhandle *object, uint8_t given = 0)
    {
        const char *tag = nullptr;
        objtree_node_kind(rc, nullptr, object, &given, &tag);
        return {given, tag ? tag : "(none)"};
    }
};

TEST_F(ObjectKinds, DefinitionObjectsMapToTheirNodeKinds)
{
    using K = std::pair<int, std::string>;
    const uint32_t form = DEF_IN_PARAM_FORM;
    // Only two rows pass a non-zero given kind, both for objects whose fields decide nothing:
    // boilerplate type 40 keeps 25 and program unit type 4 keeps 33. The form flag turns type 0
    // boilerplate from 48 into 57 and a field from 43 into 56, while type 6 gives 55 without it.
    // For column source 1, flag 0x10 separates 33 from 34.
    const struct {
        const char *what;
        defhandle *object;
        uint8_t given;
        K expected;
    } cases[] = {
        {"frame, direction 0", make<defobj_frame>(DEFK_FRAME, [](defobj_frame &f) { f.direction = 0; }), 0,
         K{41, "Frame:Tarvex"}},
        {"frame, direction 2", make<defobj_frame>(DEFK_FRAME, [](defobj_frame &f) { f.direction = 2; }), 0,
         K{42, "Repeating Frame:Tarvex"}},
        {"text boilerplate", make<defobj_boilerplate>(DEFK_BOILERPLATE, [](defobj_boilerplate &b) { b.type = 0; }), 0,
         K{48, "Text Boilerplate:Tarvex"}},
        {"form text boilerplate",
         make<defobj_boilerplate>(DEFK_BOILERPLATE, [&](defobj_boilerplate &b) { b.type = 0; b.h.format_flags = form; }),
         0, K{57, "PF Text Boilerplate:Tarvex"}},
        {"line", make<defobj_boilerplate>(DEFK_BOILERPLATE, [](defobj_boilerplate &b) { b.type = 2; }), 0,
         K{39, "Graphics Boilerplate:Tarvex"}},
        {"type 6, not on the form", make<defobj_boilerplate>(DEFK_BOILERPLATE, [](defobj_boilerplate &b) { b.type = 6; }),
         0, K{55, "PF External Boilerplate:Tarvex"}},
        {"form image", make<defobj_boilerplate>(DEFK_BOILERPLATE, [&](defobj_boilerplate &b) { b.type = 51; b.h.format_flags = form; }),
         0, K{58, "PF Image Boilerplate:Tarvex"}},
        {"OLE object", make<defobj_boilerplate>(DEFK_BOILERPLATE, [](defobj_boilerplate &b) { b.type = 53; }), 0,
         K{51, "OLE2:Tarvex"}},
        {"unknown boilerplate keeps the given kind",
         make<defobj_boilerplate>(DEFK_BOILERPLATE, [](defobj_boilerplate &b) { b.type = 40; }), 25,
         K{25, "Dummy Node:Tarvex"}},
        {"field", make<defobj_field>(DEFK_FIELD, [](defobj_field &) {}), 0, K{43, "Field:Tarvex"}},
        {"form field", make<defobj_field>(DEFK_FIELD, [&](defobj_field &f) { f.h.format_flags = form; }), 0,
         K{56, "PF Field:Tarvex"}},
        {"database column", make<defobj_column>(DEFK_COLUMN, [](defobj_column &c) { c.source = 0; }), 0,
         K{32, "DatabaseColumn:Tarvex"}},
        {"formula column", make<defobj_column>(DEFK_COLUMN, [](defobj_column &c) { c.source = 1; c.flags = 0x10; }), 0,
         K{33, "FormulaColumn:Tarvex"}},
        {"summary column", make<defobj_column>(DEFK_COLUMN, [](defobj_column &c) { c.source = 1; c.flags = 0; }), 0,
         K{34, "SummaryColumn:Tarvex"}},
        {"system parameter", make<defobj_column>(DEFK_COLUMN, [](defobj_column &c) { c.source = 2; }), 0,
         K{36, "SystemParameter:Tarvex"}},
        {"user parameter", make<defobj_column>(DEFK_COLUMN, [](defobj_column &c) { c.source = 3; }), 0,
         K{37, "UserParameter:Tarvex"}},
        {"placeholder", make<defobj_column>(DEFK_COLUMN, [](defobj_column &c) { c.source = 4; }), 0,
         K{35, "PlaceholderColumn:Tarvex"}},
        {"before-report trigger", make<defobj_text>(DEFK_PROGRAM_UNIT, [](defobj_text &t) { t.type = 7; }), 0,
         K{101, "RT Before Report:H:Report"}},
        {"after-form trigger", make<defobj_text>(DEFK_PROGRAM_UNIT, [](defobj_text &t) { t.type = 11; }), 0,
         K{105, "RT After Form:H:Report"}},
        {"a formula's unit keeps the given kind", make<defobj_text>(DEFK_PROGRAM_UNIT, [](defobj_text &t) { t.type = 4; }),
         33, K{33, "FormulaColumn:Tarvex"}},
        {"query", make<defobj_query>(DEFK_QUERY, [](defobj_query &) {}), 0, K{29, "Query:Tarvex"}},
        {"group", make<defobj_group>(DEFK_GROUP, [](defobj_group &) {}), 0, K{30, "Group:Tarvex"}},
        {"matrix", make<defobj_matrix>(DEFK_MATRIX, [](defobj_matrix &) {}), 0, K{44, "Matrix:Tarvex"}},
        {"button", make<defobj_button>(DEFK_BUTTON, [](defobj_button &) {}), 0, K{50, "Button:Tarvex"}},
        {"the report module", module, 0, K{26, "Report:Tarvex"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kind_of(c.object, c.given), c.expected) << c.what;
}

TEST_F(ObjectKinds, TheKindsTableGivesTagsHeadingsAndLabels)
{
    // Kind 62 shows that a heading's parent can be an object kind, here 26. Kind 59 has a label
    // but no parent. 31 and 67 are the gaps inside the range, and 106 lies just past the last
    // heading, 105.
    const struct {
        uint8_t kind;
        const char *tag;
        uint8_t heading;
        const char *heading_tag;
        int32_t label;
    } cases[] = {
        {24, "Root:Tarvex", 0, "", 0},
        {43, "Field:Tarvex", 79, "Field:H:Report", 0},
        {56, "PF Field:Tarvex", 96, "PF Field:H:Report", 0},
        {62, "Data Model:H:Report", 26, "Report:Tarvex", 30001},
        {70, "FormulaColumn:H:Report", 62, "Data Model:H:Report", 30037},
        {59, "Report:H:Report", 0, "", 30000},
        {103, "RT Between Page:H:Report", 100, "Report Triggers:H:Report", 30043},
        {31, "", 0, "", 0},
        {67, "", 0, "", 0},
        {106, "", 0, "", 0},
    };
    for (const auto &c : cases) {
        const char *tag = nullptr, *heading_tag = nullptr;
        // Starts at a value no row expects, so an expected 0 passes only if the call really wrote
        // it. The null tags do the same for an expected "".
        uint8_t heading = 0xFF;
        objtree_kind_tag(rc, nullptr, c.kind, &tag);
        objtree_kind_heading(rc, nullptr, c.kind, &heading_tag, &heading);
        EXPECT_STREQ(tag, c.tag) << int(c.kind);
        EXPECT_EQ(heading, c.heading) << int(c.kind);
        EXPECT_STREQ(heading_tag, c.heading_tag) << int(c.kind);
        EXPECT_EQ(objtree_heading_label(c.kind), c.label) << int(c.kind);
    }
    // These are the values tree_builders_test expects in a marked node's attribute group 16 after
    // a unit is added (38) or removed (37).
    EXPECT_EQ(objtree_trigger_state_code(rc, 1), 38);
    EXPECT_EQ(objtree_trigger_state_code(rc, 0), 37);
}

TEST_F(ObjectKinds, APendingErrorIsOnlyReported)
{
    // Without the pending error the module would map to 26 and "Report:Tarvex", so the starting
    // values 25 and "unchanged" reveal any write to either output.
    err_set_pending(rc, 4, 3000);
    uint8_t kind = 25;
    const char *tag = "unchanged";
    objtree_node_kind(rc, nullptr, module, &kind, &tag);
    EXPECT_EQ(kind, 25);
    EXPECT_STREQ(tag, "unchanged");
    EXPECT_NE(rc->pending_flags & ERR_PENDING_SHOWN, 0u) << "reported once";
    // Cleared by hand so that TearDown does not free the module and the context with the error
    // still pending.
    rc->pending_flags = 0;
}

}  // namespace
