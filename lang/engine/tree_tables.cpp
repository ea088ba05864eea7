// Description tables of the DIANA tree: which attributes each node kind carries, in storage
// order, and the slot number through which callers address each attribute id. The compiler
// writes trees by these same tables; kinds without a row carry no attributes yet.
#include "engine_internal.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace {

constexpr int kKinds = 248;
constexpr int kSlotKinds = 232;

struct Row {
    int kind;
    std::initializer_list<int> ids;
};

// Attribute ids with their slots. Ids 1-59 and 61-119 are nodes, 60, 189, 191, 194 lists,
// 120 and 122 numbers, 121, 123, 124 texts; 125-149 are ignored by structural comparison.
constexpr std::pair<int, int> kSlots[] = {
    {3, 3},   {4, 1},    {15, 0},   {22, 0},   {23, 2},   {32, 2},   {36, 8},   {39, 0},
    {44, 4},  {45, 5},   {49, 9},   {56, 1},   {60, 4},   {65, 1},   {120, 3},  {121, 11},
    {122, 6}, {123, 4},  {124, 0},  {151, 0},  {163, 7},  {182, 3},  {184, 10}, {186, 6},
    {189, 5}, {190, 3},  {191, 4},  {194, 4},  {251, 10}, {254, 3},
};

// Declarations that only need their name, parts and completion links.
constexpr int kDeclarationKinds[] = {12,  16,  25,  32,  44,  51,  54,  75,  78,  85,  86,  90,  95,  102,
                                     107, 110, 115, 118, 142, 151, 158, 160, 161, 170, 195, 196, 202, 222};

const Row kRows[] = {
    {5, {60}},
    {14, {4}},
    {19, {22, 4, 23, 163, 182, 186}},
    {20, {4}},
    {22, {4}},
    {28, {15, 4}},
    {34, {36, 15, 65}},
    {39, {121, 44, 163, 49}},
    {56, {60}},
    {65, {36, 15}},
    {66, {121, 151, 4, 3, 44, 163, 49}},
    {73, {4}},
    {87, {4}},
    {88, {4}},
    {91, {45, 15, 4}},
    {92, {60}},
    {94, {4}},
    {100, {4}},
    {103, {124}},
    {108, {121, 44}},
    {109, {121, 44}},
    {113, {45}},
    {119, {121, 151, 4, 3, 44, 163, 49}},
    {121, {36, 15}},
    {123, {4}},
    {124, {4, 23}},
    {125, {121}},
    {133, {36, 15, 163, 186}},
    {137, {121}},
    {139, {121, 4, 44, 163, 32}},
    {140, {121, 4, 44, 163, 32}},
    {143, {15, 45}},
    {145, {121, 60, 189}},
    {156, {121}},
    {157, {121}},
    {159, {121, 120, 163, 32}},
    {162, {121, 163, 32}},
    {163, {32, 56, 39}},
    {164, {121, 120, 44, 151, 163, 32}},
    {173, {45, 15, 4, 23}},
    {174, {121}},
    {175, {4}},
    {176, {3, 23, 15, 44, 4}},
    {179, {36, 60}},
    {183, {121}},
    {184, {121, 44}},
    {186, {121, 44}},
    {194, {121, 44}},
    {197, {45}},
    {198, {4, 23, 120}},
    {199, {120, 15, 45}},
    {200, {36, 120, 44}},
    {203, {36, 44}},
    {204, {36}},
    {205, {36, 23, 45}},
    {206, {36, 23}},
    {207, {45, 120}},
    {208, {36, 15, 44}},
    {209, {36, 45}},
    {212, {4}},
    {213, {15}},
    {214, {36}},
    {215, {4, 23}},
    {217, {121, 163, 32}},
    {218, {120}},
    {219, {123}},
    {220, {44}},
    {223, {121}},
    {225, {60, 120}},
    {226, {60}},
};

struct Tables {
    std::array<uint8_t, 256> slot_of{};
    std::array<uint8_t, kKinds> count{};
    std::array<uint16_t, kKinds> first{};
    std::vector<uint16_t> ids;
    std::array<std::array<uint8_t, 12>, kSlotKinds> position{};

    Tables()
    {
        slot_of.fill(0xFF);
        for (auto [id, slot] : kSlots)
            slot_of[id] = static_cast<uint8_t>(slot);
        std::array<std::vector<int>, kKinds> rows;
        for (int k : kDeclarationKinds)
            rows[k] = {121, 4, 44, 3, 163, 49, 32};
        for (const Row &r : kRows)
            rows[r.kind] = std::vector<int>(r.ids);
        ids.push_back(0);
        for (int k = 0; k < kKinds; ++k) {
            first[k] = static_cast<uint16_t>(ids.size());
            count[k] = static_cast<uint8_t>(rows[k].size());
            for (size_t i = 0; i < rows[k].size(); ++i) {
                int id = rows[k][i];
                ids.push_back(static_cast<uint16_t>(id));
                if (k < kSlotKinds && slot_of[id] < 12)
                    position[k][slot_of[id]] = static_cast<uint8_t>(i + 1);
            }
        }
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

}  // namespace

int32_t ptadao(int32_t kind) { return kind >= 0 && kind < kKinds ? tables().first[kind] : 0; }
int32_t ptacnt(int32_t kind) { return kind >= 0 && kind < kKinds ? tables().count[kind] : 0; }
int32_t ptatya(int32_t index)
{
    const auto &ids = tables().ids;
    return index >= 0 && static_cast<size_t>(index) < ids.size() ? ids[index] : 0;
}
int32_t ptaa2b(int32_t attribute) { return attribute >= 0 && attribute < 256 ? tables().slot_of[attribute] : 0xFF; }
int32_t ptabin(int32_t kind, int32_t slot)
{
    if (kind < 0 || kind >= kSlotKinds || slot < 0 || slot >= 12)
        return 0;
    return tables().position[kind][slot];
}
