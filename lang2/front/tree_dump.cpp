// A unit's tree as text, one node a line: its kind, line and column, texts and flags, then its
// children indented under the attributes that hold them. Reviewed dumps of the corpus pin the
// tree the parser builds; a child whose A_UP does not lead back is marked.
#include "front.h"

#include "diana.h"

#include <cstdio>
#include <string>

namespace {

bool is_text(uint32_t a) { return a == L_SYMREP || a == L_NUMREP || a == L_Q_HINT; }
bool is_value(uint32_t a) { return a == A_NOT_NU || a == L_DEFAUL; }
// What the analysis fills in later: not the parser's.
bool is_semantic(const char *name) { return name[0] == 'S' || name[0] == 'C'; }

struct dumper {
    psi_engine_context *ectx;
    void (*write)(void *, const char *, uint32_t);
    void *state;

    void out(const std::string &s) { write(state, s.data(), static_cast<uint32_t>(s.size())); }

    void node(uint32_t n, uint32_t parent, int indent, const char *label)
    {
        const uint32_t kind = trekin(ectx, n);
        std::string line(static_cast<size_t>(indent) * 2, ' ');
        if (label)
            line += std::string(label) + " ";
        char where[48];
        std::snprintf(where, sizeof where, " %u:%u", phdgln(ectx, n), phdgco(ectx, n));
        line += pl_diana.kind_names[kind];
        line += where;
        if (parent && ptg_nd(ectx, &pl_diana, n, A_UP) != parent)
            line += " UP?";
        const uint8_t *attributes = pl_diana.kind_attributes + pl_diana.kind_offsets[kind];
        for (const uint8_t *a = attributes; *a; ++a) {
            const char *name = pl_diana.attribute_names[*a];
            if (is_text(*a)) {
                const char *text = ptg_tx(ectx, &pl_diana, n, *a);
                if (text)
                    line += std::string(" ") + name + "=\"" + text + "\"";
            } else if (is_value(*a)) {
                const uint32_t value = ptg_u4(ectx, &pl_diana, n, *a);
                if (value)
                    line += std::string(" ") + name + "=" + std::to_string(value);
            }
        }
        out(line + "\n");
        for (const uint8_t *a = attributes; *a; ++a) {
            const char *name = pl_diana.attribute_names[*a];
            if (*a == A_UP || is_text(*a) || is_value(*a) || is_semantic(name))
                continue;
            if (*a == AS_LIST) {
                const int32_t count = ptgsln(ectx, n);
                for (int32_t i = 0; i < count; ++i)
                    node(ptgend(ectx, &pl_diana, n, i), n, indent + 1, "-");
                continue;
            }
            const uint32_t child = ptg_nd(ectx, &pl_diana, n, *a);
            if (child)
                node(child, n, indent + 1, name);
        }
    }
};

} // namespace

extern "C" void ph1_tree_text(psi_engine_context *ectx, uint32_t root, void (*write)(void *, const char *, uint32_t),
                              void *state)
{
    dumper d{ectx, write, state};
    if (root)
        d.node(root, 0, 0, nullptr);
}
