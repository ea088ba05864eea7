// Fuzz target: boilerplate text with references of every form, prepared against a small name
// table (two fields, a frame), formatted and built, in character and bitmap mode.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ca_context.h"
#include "format.h"
#include "run_model.h"

// Byte 0 of the input picks the field layout and the single-byte setting, and the remaining bytes
// become the boilerplate text. That text is prepared against the name table, then the references
// are copied, fitted and built into new segments, each stage running only if the one before
// returned 0. The run context is static and carries over between inputs, so each full run detaches
// its local state and clears errors and flags before returning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(2);
    if (!rc || size < 1 || size > 2048)
        return 0;
    fmt_state state;
    fmt_state_init(&state);
    state.character_mode = 1;
    state.single_byte = data[0] & 1;
    rc->formatter_state = &state;
    rtm_group group;
    group.name = "G";
    rtm_column column;
    column.name = "C";
    column.value_type = 1;
    const char value[] = "v1\nv2";
    column.value.assign(value, value + sizeof value);
    column.value_length = sizeof value;
    column.null_indicator = 0;
    column.group = &group;
    fmt_lobj field{};
    field.kind = LOBJ_FIELD;
    field.name = "F";
    field.source_kind = SRC_COLUMN;
    field.source = &column;
    field.horizontal = (data[0] >> 1) & 3;
    field.width = data[0] >> 3;
    // Bits 5 to 7 also feed the width, so the two vary together. With data[0] = 0xB5, horizontal
    // is 2, width is 22, and 5 % 3 = 2 gives alignment 4.
    field.alignment = static_cast<uint16_t>(1 << ((data[0] >> 5) % 3));
    fmt_lobj one_line = field;
    one_line.name = "ONE";
    column.value_length = 3;
    fmt_lobj frame{};
    frame.kind = LOBJ_FRAME;
    frame.name = "FR";
    fmt_lobj *objects[] = {&field, &one_line, &frame};
    fmt_name_table names{objects, 3};

    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    // Cuts the text at its first zero byte, so "ab\0cd" becomes "ab" and text.size() matches the C
    // string length.
    text = text.c_str();
    fmt_lobj boilerplate{};
    boilerplate.kind = LOBJ_TEXT;
    boilerplate.name = "B";
    boilerplate.segments = static_cast<txt_segment *>(rc->ca->allocate(rc->ca, sizeof(txt_segment)));
    boilerplate.segment_count = 1;
    txt_segment_make(rc, &boilerplate.segments[0], text.data(), text.size(), nullptr);
    int32_t bound = 0;
    if (bpref_prepare_references(rc, &boilerplate, &names, &group, &bound) == 0) {
        bpref_reference *copies = nullptr;
        int32_t resolved = 0;
        txt_segment *built = nullptr;
        uint16_t built_count = 0;
        if (bpref_copy_states(rc, boilerplate.references, boilerplate.reference_count, &copies) == 0 &&
            bpref_fit_values(rc, copies, boilerplate.reference_count, &resolved) == 0 &&
            bpref_build_text(rc, boilerplate.segments, boilerplate.segment_count, copies,
                             boilerplate.reference_count, &built, &built_count) == 0)
            text_free_segments(rc, built, built_count);
        // Runs even when a stage above failed, which is why copies starts as null.
        bpref_free_states(rc, copies, boilerplate.reference_count);
    }
    bpref_free_prepared(rc, &boilerplate);
    text_free_segments(rc, boilerplate.segments, boilerplate.segment_count);
    fmt_state_free(rc, &state);
    // The state lives on this stack frame while rc outlives it, so the pointer must not survive
    // the return.
    rc->formatter_state = nullptr;
    caxerclear(rc->ca);
    rc->pending_flags = 0;
    return 0;
}
