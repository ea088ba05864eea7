// The property inspector's records as its file and its tests share them: the inspector with
// its key table, and the row data each row keeps.
#pragma once

#include "outliner_internal.h"

namespace ucpi {

constexpr uint32_t kBuckets = 399;

struct key_entry {
    int32_t key = 0;
    vusk_node *row = nullptr;
    key_entry *next = nullptr;
};

struct row_data {
    uint8_t kind = 0;
    int32_t key = 0;
    uint8_t editor = 0;
    uint8_t flags = 0;
    std::string name, value;
    std::vector<std::string> values;        // the value list's texts
    std::vector<ui_string> value_strings;   // and the strings the node shows them by
};

}  // namespace ucpi

struct ucpi_inspector {
    ui_view *view = nullptr, *parent = nullptr;
    ucpi_owner_fn owner = nullptr;
    intptr_t owner_data = 0;
    int32_t name_limit = 0;
    ui_font *fonts[2] = {nullptr, nullptr};
    vusk_superclass *superclass = nullptr;
    vusk_class *row_class = nullptr;
    ucpi::key_entry buckets[ucpi::kBuckets];
    vusk_icon icons[5];
    int16_t name_width = 0, view_width = 0, indent = 0;
    uint32_t flags = 0;
    ui_event_callback view_handler = nullptr, parent_handler = nullptr;
    void *view_handler_data = nullptr, *parent_handler_data = nullptr;
    vusk_language language;
};

