// The emission pass's operand trees and statement dispatch: items of every home read by the
// encoder into the operand bytes the machine decodes, the constant pool, the item classes.
#include "codegen_internal.h"

#include "../../base/tests/engine_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace pdt;

struct Operands : EngineFixture {
    pdt_generation_state gen;
    pdt_emission_state emit;
    std::vector<std::unique_ptr<item>> items;

    void SetUp() override
    {
        EngineFixture::SetUp();
        gen.ectx = &ectx;
        // Frame 0 at level 0 and frame 1 inside it at level 1, which is being emitted.
        for (int16_t depth : {0, 1}) {
            gen.frames.push_back(std::make_unique<frame>());
            gen.frames.back()->number = static_cast<uint32_t>(depth);
            gen.frames.back()->depth = depth;
        }
        emit.ectx = &ectx;
        emit.gen = &gen;
        emit.current = 1;
        emit.word_type = pdt_new_node<value_type_node>(&emit);
        emit.cell = pdt_new_node<record_descriptor_node>(&emit);
        emit.cell->bytes = true;
        emit.frames.resize(2);
    }
    item *make(home where, uint32_t frame, int32_t offset)
    {
        items.push_back(std::make_unique<item>());
        item *it = items.back().get();
        it->where = where;
        it->frame = frame;
        it->offset = offset;
        return it;
    }
    item *literal(uint16_t kind, std::vector<uint8_t> bytes, int32_t offset)
    {
        item *it = make(home::constant, 0, offset);
        it->literal = kind;
        it->bytes = std::move(bytes);
        it->size = static_cast<uint32_t>(it->bytes.size());
        return it;
    }
    std::vector<uint8_t> bytes_of(const code_node *op)
    {
        std::vector<uint8_t> out;
        pdt_operand_bytes(&emit, op, out);
        return out;
    }
};

// The machine's operand: the register, then per level a 32-bit displacement and 3 before the
// next level, and the last displacement's flag, 1 for one more indirection.
std::vector<uint8_t> operand(uint8_t reg, std::vector<std::pair<int32_t, uint8_t>> levels)
{
    std::vector<uint8_t> out{reg};
    for (auto [d, flag] : levels) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(d) >> (8 * i)));
        out.push_back(flag);
    }
    return out;
}

TEST_F(Operands, EachHomeGivesTheAddressTheMachineReads)
{
    struct row {
        const char *what;
        std::function<code_node *()> build;
        std::vector<uint8_t> bytes;
    };
    item *local = make(home::local, 1, 72);
    item *text = make(home::local, 1, 80);
    text->indirect = true;
    item *outer = make(home::local, 0, 88);
    item *parameter = make(home::parameter, 1, 8);
    item *outer_parameter = make(home::parameter, 0, 12);
    item *outgoing = make(home::outgoing, 1, 4);
    item *package = make(home::package, 0, -1);
    package->package_index = 2;
    item *external = make(home::external, 0, -1);
    external->dependency = 3;
    external->package_index = 1;
    item *element = make(home::local, 1, 96);
    item *field = make(home::local, 1, -1);
    field->element = true;
    field->element_slot = element;
    field->element_offset = 16;
    item *cursor = make(home::local, 1, 104);
    cursor->type = ty::cursor;
    const std::vector<row> rows = {
        {"a local of the frame", [&] { return pdt_value_operand(&emit, local); }, operand(PMC_FP, {{72, 0}})},
        {"a text held by address", [&] { return pdt_value_operand(&emit, text); }, operand(PMC_FP, {{80, 1}})},
        {"its slot itself", [&] { return pdt_address_operand(&emit, text, 1); }, operand(PMC_FP, {{80, 0}})},
        {"an outer frame's local", [&] { return pdt_value_operand(&emit, outer); },
         operand(PMC_DPF, {{0, 3}, {88, 0}})},
        {"a parameter", [&] { return pdt_value_operand(&emit, parameter); },
         operand(PMC_AP, {{ARGUMENT_BASE + 8, 0}})},
        {"an outer frame's parameter", [&] { return pdt_value_operand(&emit, outer_parameter); },
         operand(PMC_DPF, {{0, 3}, {0, 3}, {ARGUMENT_BASE + 12, 0}})},
        {"an argument of a call", [&] { return pdt_value_operand(&emit, outgoing); },
         operand(PMC_FP, {{ARGUMENT_BASE + 4, 0}})},
        {"a package variable", [&] { return pdt_value_operand(&emit, package); },
         operand(PMC_DL0, {{0, 3}, {8, 3}, {0, 0}})},
        {"another unit's package variable", [&] { return pdt_value_operand(&emit, external); },
         operand(PMC_DL0, {{12, 3}, {4, 3}, {0, 0}})},
        {"a record element's field", [&] { return pdt_value_operand(&emit, field); },
         operand(PMC_FP, {{96, 3}, {8 + 16, 0}})},
        {"a cursor variable's record", [&] { return pdt_handle_operand(&emit, cursor); },
         operand(PMC_FP, {{108, 1}})},
        {"a field ahead of the end marker", [&] {
             address_node *a = pdt_address_operand(&emit, text, 0);
             auto *f = pdt_new_node<record_field_node>(&emit);
             f->field = 4;
             f->record = emit.cell;
             pdt_add_field_link(&emit, a, f);
             return a;
         },
         operand(PMC_FP, {{84, 1}})},
    };
    for (const row &r : rows)
        EXPECT_EQ(bytes_of(r.build()), r.bytes) << r.what;
}

TEST_F(Operands, EqualIntegersAndNullsOfOneCellAreOneConstant)
{
    item *five = literal(52, {0, 0, 0, 0, 5, 0, 0, 0}, 40);
    item *five_again = literal(52, {0, 0, 0, 0, 5, 0, 0, 0}, 48);
    item *six = literal(52, {0, 0, 0, 0, 6, 0, 0, 0}, 56);
    item *null_integer = literal(53, {0xff, 0xff, 0, 0, 0, 0, 0, 0}, 64);
    item *null_text = literal(53, {0xff, 0xff, 0, 0, 0, 0, 0, 0}, 72);
    item *null_date = literal(53, std::vector<uint8_t>(10, 0), 80);
    item *word = literal(50, {0, 0, 2, 0, 'o', 'k', 0, 0}, 92);
    constant_node *c = pdt_constant_operand(&emit, five);
    EXPECT_EQ(pdt_constant_operand(&emit, five_again), c);
    EXPECT_NE(pdt_constant_operand(&emit, six), c);
    EXPECT_EQ(pdt_constant_operand(&emit, null_text), pdt_constant_operand(&emit, null_integer));
    EXPECT_NE(pdt_constant_operand(&emit, null_date), pdt_constant_operand(&emit, null_integer));
    EXPECT_EQ(emit.pool.size(), 4u);
    // A constant is read at its place in the code descriptor.
    EXPECT_EQ(bytes_of(pdt_value_operand(&emit, five_again)), operand(PMC_DS, {{40, 0}}));
    constant_node *t = pdt_constant_operand(&emit, word);
    ASSERT_EQ(t->entry->kind, CN_CHARACTER);
    EXPECT_EQ(static_cast<character_constant_node *>(t->entry)->text, "ok");
    EXPECT_EQ(internal([&] { pdt_constant_operand(&emit, literal(54, {0, 0, 0, 0}, 100)); }), 75204);
    EXPECT_EQ(internal([&] { pdt_constant_operand(&emit, literal(51 + 10, {}, 104)); }), 75203);
}

TEST_F(Operands, OnlyTheKindsOfAClassPassItsCheck)
{
    struct row {
        uint32_t kind, cls;
        bool allowed;
    };
    const row rows[] = {{50, 1, true}, {54, 1, true},  {48, 1, false}, {48, 12, true}, {52, 12, true},
                        {19, 9, true}, {40, 9, false}, {29, 11, true}, {33, 11, true}, {29, 63, true},
                        {33, 63, false}, {55, 1, false}, {50, 95, false}};
    for (const row &r : rows)
        EXPECT_EQ(pdt_item_class_allowed(r.kind, r.cls), r.allowed) << r.kind << " " << r.cls;
    item *variable = make(home::local, 1, 72);
    EXPECT_EQ(internal([&] { pdt_check_type_op(&ectx, variable, 1); }), 74900);
    EXPECT_EQ(pdt_check_type_op(&ectx, variable, 12), variable);
    // The descriptor nodes carry the attributes of their kinds' rows, and no others.
    struct node_row {
        uint16_t kind;
        uint32_t attribute;
        bool allowed;
    };
    const node_row node_rows[] = {{CN_FRAME_SLOT, 105, true}, {CN_FRAME_SLOT, 106, false}, {CN_CONSTANT, 104, true},
                                  {CN_CHARACTER, 17, true},   {CN_CHARACTER, 18, false},  {13, 107, true},
                                  {7, 5, true},               {7, 2, false},              {LT_INTEGER, 2, true},
                                  {100, 3, true},             {0, 2, false},              {CN_CONSTANT, 108, false}};
    for (const node_row &r : node_rows) {
        code_node n(r.kind);
        EXPECT_EQ(pdt_type_op_allowed2(&ectx, &n, r.attribute), r.allowed) << r.kind << " " << r.attribute;
    }
    code_node slot(CN_FRAME_SLOT);
    EXPECT_EQ(pdt_check_type_op2(&ectx, &slot, 7), &slot);
    EXPECT_EQ(internal([&] { pdt_check_type_op2(&ectx, &slot, 8); }), 75900);
    EXPECT_EQ(internal([&] { pdt_check_type_op2(&ectx, nullptr, 2); }), 75900);
    // A chain that holds something other than links is no operand.
    address_node *a = pdt_address_operand(&emit, variable, 0);
    a->next = pdt_new_node<record_field_node>(&emit);
    EXPECT_EQ(internal([&] { bytes_of(a); }), 75901);
}

TEST_F(Operands, AStatementReachesTheEmitterOfItsKind)
{
    frame &f = *gen.frames[1];
    auto add = [&](uint8_t opcode, std::vector<int64_t> numbers) {
        statement s;
        s.opcode = opcode;
        for (int64_t n : numbers) {
            pdt::operand o;
            o.kind = pdt::operand::number;
            o.n = n;
            s.ops.push_back(o);
        }
        f.statements.push_back(s);
        return static_cast<uint32_t>(f.statements.size() - 1);
    };
    emit.frame_sizes = {0, 0};
    struct row {
        uint16_t exception, unit;
        int64_t error;
        uint8_t opcode;
    };
    // An error number wins; with neither the exception being handled goes on.
    for (const row &r : {row{3, 0, 6502, PMC_RASIX}, row{0, 0, 0, PMC_RASRX}, row{4, 2, 0, PMC_RASUX}}) {
        pdt_emit_raise(&emit, r.exception, r.unit, r.error);
        EXPECT_EQ(emit.frames[1].back().opcode, r.opcode);
    }
    EXPECT_EQ(emit.frames[1].back().ops.size(), 2u);
    EXPECT_EQ(emit.frames[1].back().ops[0].n, 2);
    const size_t before = emit.frames[1].size();
    pdt_emit_stmt(&emit, 1, add(PMC_RET, {}));
    pdt_emit_stmt(&emit, 1, add(PMC_RASIX, {65536}));
    ASSERT_EQ(emit.frames[1].size(), before + 2);
    EXPECT_EQ(emit.frames[1][before].opcode, PMC_RET);
    EXPECT_EQ(emit.frames[1][before + 1].opcode, PMC_RASIX);
    EXPECT_EQ(pdt_statement_kind(PMC_CMP4C), 10);
    EXPECT_EQ(pdt_statement_kind(PMC_XCAL), 6);
    // No statement is an ENTER or a BREAK: those the frame's emitter and the encoder place.
    EXPECT_EQ(internal([&] { pdt_emit_stmt(&emit, 1, add(PMC_ENTER, {0, 0})); }), 75101);
    EXPECT_EQ(internal([&] { pdt_emit_stmt(&emit, 1, add(PMC_BREAK, {})); }), 75101);
}

TEST_F(Operands, EachItemTypeLowersToItsDescriptor)
{
    struct row {
        const char *what;
        ty type;
        bool padded;
        uint32_t max_length;
        int32_t precision, scale;
        uint16_t kind;
        int32_t first, second;
        uint32_t code, external;   // the signature's code, the bind's and define's
    };
    const row rows[] = {
        {"NUMBER(10,2)", ty::number, false, 0, 10, 2, LT_NUMBER, 10, 2, 2, 2},
        {"NUMBER", ty::number, false, 0, 0, -127, LT_NUMBER, 0, -127, 2, 2},
        {"VARCHAR2(30)", ty::character, false, 30, 0, -127, LT_CHARACTER, 1, 30, 1, 1},
        {"CHAR(5)", ty::character, true, 5, 0, -127, LT_CHARACTER, 96, 5, 96, 1},
        {"BINARY_INTEGER", ty::integer, false, 0, 0, -127, LT_INTEGER, 0, 0, 3, 3},
        {"BOOLEAN", ty::boolean, false, 0, 0, -127, LT_INTEGER, 0, 0, 3, 3},
        {"DATE", ty::date, false, 0, 0, -127, LT_DATE, 0, 0, 12, 12},
        {"a cursor variable", ty::cursor, false, 0, 0, -127, LT_CURSOR, 0, 0, 102, 3},
    };
    for (const row &r : rows) {
        item *it = make(home::local, 1, 72);
        it->type = r.type;
        it->padded = r.padded;
        it->max_length = r.max_length;
        it->precision = r.precision;
        it->scale = r.scale;
        lowered_item_node *l = pdt_lower_item(&emit, it, false);
        ASSERT_NE(l->type, nullptr) << r.what;
        EXPECT_EQ(l->type->kind, r.kind) << r.what;
        EXPECT_EQ(l->type->first, r.first) << r.what;
        EXPECT_EQ(l->type->second, r.second) << r.what;
        EXPECT_EQ(pdt_signature_code(l->type), r.code) << r.what;
        EXPECT_EQ(pdt_external_type_code(pdt_value_descriptor(&emit, it, 0)->type), r.external) << r.what;
        EXPECT_EQ(l->type->part != nullptr, r.type == ty::date) << r.what;
    }
    // A table lists its element; tables of one record type register the record once.
    table_type chars;
    chars.type = ty::character;
    chars.padded = true;
    chars.max_length = 3;
    lowered_type_node *t = pdt_lower_type(&emit, ty::table, 0, 0, &chars, false);
    ASSERT_EQ(t->list.size(), 1u);
    EXPECT_EQ(pdt_signature_code(t), 251u);
    EXPECT_EQ(t->list[0]->lowered->type->kind, LT_CHARACTER);
    EXPECT_EQ(t->list[0]->lowered->type->second, 3);
    record_type person;
    person.fields.resize(2);
    person.fields[0].type = ty::number;
    person.fields[1].type = ty::date;
    table_type people, others;
    people.record = others.record = &person;
    EXPECT_EQ(pdt_lower_type(&emit, ty::table, 0, 0, &people, false)->list.size(), 2u);
    pdt_lower_type(&emit, ty::table, 0, 0, &others, false);
    EXPECT_EQ(emit.record_types.size(), 1u);
}

TEST_F(Operands, AFrameLowersItsEntryDepthAndEveryChoiceOfItsHandlers)
{
    emit.frame_sizes = {0, 0};
    gen.frames.push_back(std::make_unique<frame>());
    frame &f = *gen.frames.back();
    f.number = 2;
    f.depth = 3;
    f.name = "P";
    emit.frames.resize(3);
    emit.frame_sizes.push_back(0);
    item *in = make(home::parameter, 2, 0);
    in->type = ty::number;
    item *result = make(home::parameter, 2, 28);
    result->type = ty::integer;
    f.parameters = {in};
    f.result = result;
    // One handler of three choices over blocks 1 to 2, handled at block 3.
    for (uint16_t choice : {3, 4, 5}) {
        handler h;
        h.exception = choice;
        h.first = 1;
        h.end = 2;
        h.code = 3;
        f.handlers.push_back(h);
    }
    pdt_lower_subprogram(&emit, f);
    ASSERT_EQ(emit.lowered_frames.size(), 1u);
    const lowered_frame_node *l = emit.lowered_frames[0];
    EXPECT_EQ(emit.greatest_depth, 3);
    ASSERT_EQ(l->handlers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(l->handlers[i]->exception, 3 + i);
        EXPECT_EQ(l->handlers[i]->handler, 3u);
        EXPECT_EQ(l->handlers[i]->first, 1u);
        EXPECT_EQ(l->handlers[i]->after, 2u);
    }
    const auto *entry = static_cast<const parameter_block_node *>(l->entry->entry);
    ASSERT_EQ(entry->first.size(), 2u);
    EXPECT_EQ(entry->value, 2);  // the parameter count, the result among them and last
    EXPECT_EQ(pdt_signature_code(entry->first[1]->lowered->type), 3u);
    ASSERT_NE(entry->further, nullptr);
    EXPECT_EQ(static_cast<const entry_name_node *>(entry->further)->name, "P");
    // STANDARD's entries go without names, so without signature records.
    pl_library_unit standard{};
    standard.name = const_cast<char *>("STANDARD");
    pl_library_unit *before = ectx.unit;
    ectx.unit = &standard;
    pdt_lower_subprogram(&emit, f);
    ectx.unit = before;
    EXPECT_EQ(static_cast<const parameter_block_node *>(emit.lowered_frames[1]->entry->entry)->further, nullptr);
}

TEST_F(Operands, ACompareIsTwoInstructionsBranchingAwayWhenItFails)
{
    item *x = make(home::local, 1, 72);
    x->type = ty::integer;
    item *fixed = make(home::local, 1, 80);
    fixed->type = ty::character;
    fixed->padded = true;
    item *varying = make(home::local, 1, 96);
    varying->type = ty::character;
    item *word = literal(50, {0, 0, 1, 0, 'a', 0, 0, 0}, 40);
    item *null = literal(53, {0xff, 0xff, 0, 0, 0, 0, 0, 0}, 48);
    auto compare = [&](item *l, item *r, uint16_t code) {
        statement s;
        s.kind = statement::compare_branch;
        pdt::operand a, b;
        a.kind = b.kind = pdt::operand::value;
        a.it = l;
        b.it = r;
        s.ops = {a, b};
        s.code = code;
        s.block = 7;
        s.null_block = 9;
        const size_t before = emit.frames[1].size();
        pdt_emit_compare(&emit, s);
        return std::vector<pdt_emission_state::node>(emit.frames[1].begin() + static_cast<long>(before),
                                                      emit.frames[1].end());
    };
    // Each code names what holds when control falls through; the branch goes when it fails.
    const std::pair<uint16_t, uint8_t> branches[] = {{CC_NE, PMC_BRZER}, {CC_GE, PMC_BRNEG}, {CC_EQ, PMC_BRNE},
                                                     {CC_GT, PMC_BRLE},  {CC_LE, PMC_BRGT},  {CC_LT, PMC_BRGE}};
    for (auto [code, branch] : branches) {
        auto n = compare(x, x, code);
        ASSERT_EQ(n.size(), 2u) << code;
        EXPECT_EQ(n[0].opcode, PMC_CMP3I);
        EXPECT_EQ(n[0].ops.back().block, 9u);
        EXPECT_EQ(n[1].opcode, branch) << code;
        EXPECT_EQ(n[1].ops[0].block, 7u);
    }
    // Blank-padded only when both sides are CHAR values or literals.
    struct row {
        item *left, *right;
        int64_t flags;
    };
    for (const row &r : {row{fixed, fixed, 32}, row{fixed, varying, 0}, row{varying, fixed, 0}, row{word, fixed, 32},
                         row{fixed, word, 32}}) {
        auto n = compare(r.left, r.right, CC_EQ);
        ASSERT_EQ(n[0].opcode, PMC_CMP4C);
        EXPECT_EQ(n[0].ops[2].n, r.flags);
    }
    // A NULL left value is one branch to the null outcome.
    auto n = compare(null, x, CC_EQ);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].opcode, PMC_BRNCH);
    EXPECT_EQ(n[0].ops[0].block, 9u);
    EXPECT_EQ(internal([&] { compare(x, x, 16); }), 75605);
    item *cursor = make(home::local, 1, 104);
    cursor->type = ty::cursor;
    EXPECT_EQ(internal([&] { compare(cursor, cursor, CC_EQ); }), 75602);
}

TEST_F(Operands, ATestIsOneInstructionAndABooleansTwo)
{
    item *x = make(home::local, 1, 72);
    x->type = ty::integer;
    auto test = [&](uint16_t code) {
        statement s;
        s.kind = statement::test_branch;
        pdt::operand a;
        a.kind = pdt::operand::value;
        a.it = x;
        s.ops = {a};
        s.code = code;
        s.block = 7;
        s.null_block = 9;
        const size_t before = emit.frames[1].size();
        pdt_emit_test(&emit, s);
        return std::vector<pdt_emission_state::node>(emit.frames[1].begin() + static_cast<long>(before),
                                                      emit.frames[1].end());
    };
    struct row {
        uint16_t code;
        std::vector<uint8_t> opcodes;
        int64_t flag;
    };
    for (const row &r : {row{TC_NOT_NULL, {PMC_TSTN}, 0}, row{TC_NULL, {PMC_TSTN}, 4}, row{TC_TEXT_NOT_NULL, {PMC_TSTC}, 0},
                         row{TC_TEXT_NULL, {PMC_TSTC}, 4}, row{TC_TRUE, {PMC_TSTB, PMC_BRZER}, -1}}) {
        auto n = test(r.code);
        ASSERT_EQ(n.size(), r.opcodes.size()) << r.code;
        for (size_t i = 0; i < n.size(); ++i)
            EXPECT_EQ(n[i].opcode, r.opcodes[i]) << r.code;
        if (r.flag >= 0) {
            EXPECT_EQ(n[0].ops[1].n, r.flag) << r.code;
        }
        // The false target is the last branch's; a BOOLEAN's null goes to the null target.
        EXPECT_EQ(n.back().ops.back().block, 7u) << r.code;
        if (r.code == TC_TRUE) {
            EXPECT_EQ(n[0].ops.back().block, 9u);
        }
    }
    EXPECT_EQ(internal([&] { test(27); }), 75601);
}

TEST_F(Operands, AnOperationsDestinationIsAddressedAsItsInstructionStoresIt)
{
    // A text made by CONC3 or CVTIC is stored by its address in the destination's slot; a
    // number sum is written into the destination's cell, also one held by address.
    item *a = make(home::local, 1, 72);
    item *text = make(home::local, 1, 80);
    text->indirect = true;
    auto emitted = [&](uint8_t opcode, std::vector<item *> operands, bool slot, bool unary) {
        statement s;
        s.opcode = opcode;
        for (item *it : operands) {
            pdt::operand o;
            o.kind = pdt::operand::value;
            o.it = it;
            s.ops.push_back(o);
        }
        s.ops.back().slot = slot;
        if (unary)
            pdt_emit_unary(&emit, s);
        else
            pdt_emit_binary(&emit, s);
        return bytes_of(emit.frames[1].back().ops.back().tree);
    };
    EXPECT_EQ(emitted(PMC_CONC3, {a, a, text}, false, false), operand(PMC_FP, {{80, 0}}));
    EXPECT_EQ(emitted(PMC_CVTIC, {a, text}, false, true), operand(PMC_FP, {{80, 0}}));
    EXPECT_EQ(emitted(PMC_ADDN, {a, a, text}, true, false), operand(PMC_FP, {{80, 1}}));
    EXPECT_EQ(emitted(PMC_CVTCN, {a, text}, true, true), operand(PMC_FP, {{80, 1}}));
    EXPECT_EQ(internal([&] { emitted(PMC_MOVI, {a, text}, false, false); }), 75501);
    EXPECT_EQ(internal([&] { emitted(PMC_ADDN, {a, a, text}, false, true); }), 75701);
}

TEST_F(Operands, EachCursorAndTableStatementTakesItsOwnInstructions)
{
    item *table = make(home::local, 1, 72);
    table->indirect = true;   // so that the flag shows in the bytes
    item *index = make(home::local, 1, 100);
    item *element = make(home::local, 1, 108);
    element->indirect = true;
    auto statement_of = [&](uint8_t opcode, std::vector<pdt::operand> ops) {
        statement s;
        s.opcode = opcode;
        s.ops = std::move(ops);
        return s;
    };
    auto value = [](item *it, bool slot) {
        pdt::operand o;
        o.kind = pdt::operand::value;
        o.it = it;
        o.slot = slot;
        return o;
    };
    // The table is read at its cell, the element's block address stored in its slot, whatever
    // the statement asked.
    pdt_emit_row_read(&emit, statement_of(PMC_GETX, {value(table, true), value(index, false), value(element, false)}));
    const auto &n = emit.frames[1].back();
    EXPECT_EQ(bytes_of(n.ops[0].tree), operand(PMC_FP, {{72, 1}}));
    EXPECT_EQ(bytes_of(n.ops[2].tree), operand(PMC_FP, {{108, 0}}));
    // Closing a table drops it.
    pdt_emit_close(&emit, statement_of(PMC_DRPX, {value(table, true)}));
    EXPECT_EQ(emit.frames[1].back().opcode, PMC_DRPX);
    EXPECT_EQ(bytes_of(emit.frames[1].back().ops[0].tree), operand(PMC_FP, {{72, 1}}));
    EXPECT_EQ(internal([&] { pdt_emit_close(&emit, statement_of(PMC_MOVI, {value(index, false), value(index, false)})); }),
              75101);
    EXPECT_EQ(internal([&] { pdt_emit_row_write(&emit, statement_of(PMC_GETX, {})); }), 75101);
}

TEST_F(Operands, ASetUpItemReservesEachOfItsValuesInOrder)
{
    // A list of a number, a CHAR(5) and a date: GRWM, GRWC, GRWM, each in its own slot, on the
    // frame stack, the block's address stored into the value's slot itself.
    std::vector<item *> values;
    for (auto [type, length, at] : {std::tuple{ty::number, 0u, 72}, {ty::character, 5u, 76}, {ty::date, 0u, 80}}) {
        item *v = make(home::local, 1, at);
        v->type = type;
        v->max_length = length;
        v->indirect = v->set_up = true;
        values.push_back(v);
    }
    auto word = [&](int32_t n, int32_t at) {
        return literal(52, {0, 0, 0, 0, static_cast<uint8_t>(n), 0, 0, 0}, at);
    };
    const int32_t sizes[] = {26, 5, 10};
    statement list;
    list.opcode = PMC_GRWM;
    for (size_t k = 0; k < values.size(); ++k) {
        statement one;
        one.opcode = PMC_GRWM;
        pdt::operand reg, size, target;
        reg.kind = pdt::operand::number;
        reg.n = PMC_SP;
        size.kind = target.kind = pdt::operand::value;
        size.it = word(sizes[k], 32 + 8 * static_cast<int32_t>(k));
        target.it = values[k];
        target.slot = true;
        one.ops = {reg, size, target};
        list.fields.push_back(one);
    }
    const size_t before = emit.frames[1].size();
    pdt_emit_alloc(&emit, list);
    ASSERT_EQ(emit.frames[1].size(), before + 3);
    const uint8_t opcodes[] = {PMC_GRWM, PMC_GRWC, PMC_GRWM};
    for (size_t k = 0; k < 3; ++k) {
        const auto &n = emit.frames[1][before + k];
        EXPECT_EQ(n.opcode, opcodes[k]) << k;
        EXPECT_EQ(n.ops[0].n, PMC_SP);
        EXPECT_EQ(bytes_of(n.ops[2].tree), operand(PMC_FP, {{72 + 4 * static_cast<int32_t>(k), 0}})) << k;
    }
    // One value alone is the same instruction; an allocation without its target is no item.
    pdt_emit_alloc(&emit, list.fields[1]);
    EXPECT_EQ(emit.frames[1].back().opcode, PMC_GRWC);
    statement broken = list.fields[0];
    broken.ops.pop_back();
    EXPECT_EQ(internal([&] { pdt_emit_alloc(&emit, broken); }), 75101);
}

TEST_F(Operands, AnExternalCursorsRowIsCheckedAgainstItsDescriptor)
{
    // Another unit's cursor as this unit keeps it: pointer, record and context together, then
    // its row cells; its query's descriptor written at 40 with two columns.
    explicit_cursor x;
    x.pointer = make(home::external, 0, -1);
    x.pointer->size = 8;
    x.record = make(home::external, 0, -1);
    x.record->size = PMC_CURSOR_RECORD;
    x.text = make(home::constant, 0, 40);
    x.text->cursor = 1;
    for (ty type : {ty::number, ty::date}) {
        item *define = make(home::external, 0, -1);
        define->type = type;
        x.defines.push_back(define);
    }
    gen.spec_cursors[1] = &x;
    cursor_text t;
    t.defines = 2;
    t.offset = 40;
    gen.cursors.push_back(t);
    const std::vector<item *> list = {x.pointer, x.record, x.text, x.defines[0], x.defines[1]};
    pdt_lower_frame_items(&emit, list);
    ASSERT_EQ(emit.cursor_define_links.size(), 1u);
    ASSERT_EQ(emit.cursor_define_links[0].size(), 2u);
    EXPECT_EQ(emit.cursor_define_links[0][1]->lowered->type->kind, LT_DATE);
    EXPECT_EQ(emit.external_items.size(), 2u);   // the pointer and the record
    // A unit that only opens or closes the cursor defines no column and keeps no link.
    gen.cursors[0].defines = 0;
    pdt_lower_frame_items(&emit, list);
    EXPECT_EQ(emit.cursor_define_links.size(), 1u);
    gen.cursors[0].defines = 3;
    EXPECT_EQ(internal([&] { pdt_lower_frame_items(&emit, list); }), 75304);
    gen.cursors[0].offset = 48;
    EXPECT_EQ(internal([&] { pdt_lower_frame_items(&emit, list); }), 75303);
}

} // namespace
