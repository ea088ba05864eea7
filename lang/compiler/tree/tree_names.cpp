// Names of the tree's node kinds and attributes, indexed by number, for the tree dump and
// for messages that name a kind.
#include "tree/syntax_tree.h"

namespace {

// Names by number, filled from the lists that make the constants; a number named twice
// is marked so that the build stops.
struct NameTable {
    const char *names[256] = {};
    bool clash = false;

    constexpr void set(int32_t number, const char *name)
    {
        clash = clash || names[number] != nullptr;
        names[number] = name;
    }
};

constexpr NameTable kind_names()
{
    NameTable t;
#define TRE_KIND(name, number) t.set(number, #name);
#include "tree_kinds.def"
#undef TRE_KIND
    return t;
}

constexpr NameTable attribute_names()
{
    NameTable t;
#define TRE_ATTRIBUTE(name, number) t.set(number, #name);
#include "tree_attributes.def"
#undef TRE_ATTRIBUTE
    return t;
}

constexpr NameTable kKinds = kind_names();
constexpr NameTable kAttributes = attribute_names();
static_assert(!kKinds.clash && !kAttributes.clash, "one name for each number");

}  // namespace

const char *tre_kind_name(int32_t kind) { return kind >= 0 && kind < 256 ? kKinds.names[kind] : nullptr; }

const char *tre_attribute_name(int32_t attribute)
{
    return attribute >= 0 && attribute < 256 ? kAttributes.names[attribute] : nullptr;
}
