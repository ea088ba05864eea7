// Key groups written into the terminal's resource file, as the runtime finds them there: the
// bind table "<terminal>-sqlmerrow-<group>" (cut to 31 characters) with its entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>
#include <string>

#include "rem.h"
#include "ut_context.h"

struct binding_text {
    const char *keys;
    uint16_t action;
    const char *name;
};

inline void store_key_group(ut_context *tk, rem_resource_file *file, const char *group,
                            const std::vector<binding_text> &bindings)
{
    char terminal[64];
    ASSERT_EQ(utttdng(tk, terminal), 0);
    const std::string name = (std::string(terminal) + "-sqlmerrow-" + group).substr(0, 31);
    rem_node *root = remncr(tk);
    rem_node *list = remncl(tk, root, "entries");
    for (const binding_text &b : bindings) {
        rem_node *item = remnct(tk, list, "@tail");
        remnsu2(tk, item, "action", b.action);
        remnss(tk, item, "binding", b.keys, -1, 1);
        remnss(tk, item, "description", b.name, -1, 1);
    }
    ASSERT_EQ(remrcr(tk, file, name.c_str(), "bindtable"), 0);
    ASSERT_EQ(remrsc(tk, file, name.c_str(), "bindtable", root, "entries"), 0);
    remndy(tk, root, nullptr);
}
