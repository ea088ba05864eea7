// What the debugger's files share: the frames of a stopped run, the debug information tree
// of a unit, and the access to one value cell by its debug type.
#pragma once

#include "debug_objects.h"
#include "debugger.h"

#include <string>
#include <vector>

// An assignment text parsed: the target's components and the value.
struct pbv_assignment {
    struct component {
        std::string name;         // upper case unless quoted
        bool subscript = false;   // an index-table key
        int32_t key = 0;
    };
    std::vector<component> target;
    enum kind_t { number, string, name, null } kind = null;
    std::string value;            // a number's text with its sign, a string's contents, a name
};

namespace pbv {

// One frame of a stopped run: its registers' FP, AP and PC, its page, its frame record.
struct frame {
    pei_context *ictx;
    uint32_t fp, ap, pc, page, record;
    uint32_t offset;              // the PC's code offset
    bool innermost;               // the context's current frame
};

// The frames of the context and of those after it in the debugged list, innermost first.
std::vector<frame> frames(pei_context *ictx, bool following);
// The unit's debug information tree: false when it has none.
bool load_tree(psi_engine_context *ectx, pl_library_unit *unit, pdt_debug_tree &tree);
// The HI_ENTRY whose code range holds the offset, 0 when none does.
uint32_t entry_at(const pdt_debug_tree &tree, uint32_t offset);
// The source line of a frame, 0 without a line table.
uint32_t line_of(const frame &f);
// The cell of an object of an entry in a frame.
uint32_t object_cell(const pdt_debug_tree &tree, uint32_t object, const frame &f);
// Reads (assign null) or assigns the value in a cell by the object's type: a status.
int32_t scalar(pei_context *ictx, const pdt_debug_tree &tree, uint32_t type, uint32_t cell,
               const pbv_assignment *assign, char *buffer, uint32_t capacity);

} // namespace pbv
