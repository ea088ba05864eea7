// Fuzz target: a query text from outside input split into lexical pieces and substituted,
// then rewritten with parameter conditions in WHERE, START WITH and HAVING for two query
// branches and an added ordering, in the dialect the first byte picks; the text of the
// ordering builder and a fetched multimedia reference text come from the same input.
//
// Inputs with more than eight opening parentheses are skipped: the parser's backtracking
// doubles its work with each nesting level, and that cost is the parser's, not the rewriter's.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ca_plist.h"
#include "zelbrod.h"

namespace {

void heap_free(void *block) { std::free(block); }
void *heap_resize(void *block, size_t size) { return std::realloc(block, size); }

ros_condition condition(ca_context *c, const char *parameter, uint16_t op, const char *a, const char *b)
{
    ros_condition k{};
    k.columns = calpcreate(c, 0, nullptr);
    calpinsert(c, k.columns, -2, reinterpret_cast<uintptr_t>(strdup(a)));
    calpinsert(c, k.columns, -2, reinterpret_cast<uintptr_t>(strdup(b)));
    k.parameter = strdup(parameter);
    k.op = op;
    return k;
}

void free_list(ca_context *c, ca_list *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < calpnitems(c, list); i++)
        std::free(reinterpret_cast<void *>(calpitem(c, list, i)));
    calpdestroy(c, list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (text.find('\0') != std::string::npos || std::count(text.begin(), text.end(), '(') > 8)
        return 0;
    int32_t dialect = data[0] % 3;
    ca_context *c = caxcreate(nullptr);
    ro_memory memory{heap_free, heap_resize};

    // Lexical pieces over the same text, every reference given a value.
    ros_column value{};
    value.type = ROS_TYPE_CHAR;
    value.value = const_cast<char *>("x = 1");
    value.value_length = 6;
    ca_list *pieces = nullptr;
    if (rosplx(nullptr, c, &memory, text.c_str(), &pieces) == 0) {
        for (int32_t i = 0; i < calpnitems(c, pieces); i++) {
            auto *piece = reinterpret_cast<ros_lexical_piece *>(calpitem(c, pieces, i));
            if (piece->kind == ROS_PIECE_REFERENCE)
                piece->entry = &value;
        }
        char *substituted = nullptr;
        roselx(nullptr, c, &memory, pieces, &substituted);
        std::free(substituted);
        rofrlx(nullptr, c, &memory, pieces);
    }
    caxerclear(c);

    ros_condition conditions[3] = {condition(c, "P1", ROS_OP_GT, "A", "B"), condition(c, "P2", ROS_OP_NOT_LIKE, "C", "D"),
                                   condition(c, "P3", 3, "E", "F")};
    conditions[0].where = conditions[1].start_with = conditions[2].having = 1;
    conditions[1].where = 1;
    ros_description d{};
    d.substituted = strdup(text.c_str());
    d.order_by = strdup("1 DESC");
    d.dialect = dialect;
    ymosins(nullptr, c, &memory, nullptr, &d, 3, conditions, 0, nullptr, 0, nullptr);
    caxerclear(c);

    char *order = nullptr;
    rosndord(nullptr, c, &memory, &d, text.c_str(), nullptr, &order);
    std::free(order);
    caxerclear(c);

    // The same bytes as a reference text fetched from a row (a cursor is given, so no
    // database is asked for one).
    ros_column fetched{};
    fetched.type = ROS_TYPE_CHAR;
    fetched.value = text.data();
    fetched.value_length = static_cast<uint32_t>(text.size() + 1);
    ros_mm_descriptor descriptor{};
    int32_t cursor = 0;
    rosmmdbs(nullptr, c, nullptr, &descriptor, &fetched, &cursor);
    rosmmdbf(nullptr, &memory, nullptr, &descriptor, 0);
    caxerclear(c);

    std::free(d.substituted);
    std::free(d.executed);
    std::free(d.order_by);
    free_list(c, d.where);
    free_list(c, d.start_with);
    free_list(c, d.having);
    for (ros_condition &k : conditions) {
        free_list(c, k.columns);
        std::free(k.parameter);
    }
    caxdestroy(c);
    return 0;
}
