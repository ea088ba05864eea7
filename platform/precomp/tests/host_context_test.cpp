// SQL contexts of called code: host variables served by the newest open context, closing out
// of turn, and no context at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "precomp.h"

namespace {

struct Program {
    std::string name;  // what its callbacks answer for every get
    int puts = 0;
};

int32_t get(void *data, sql_host_request *requests)
{
    auto *p = static_cast<Program *>(data);
    for (sql_host_request *r = requests; r; r = r->next) {
        r->value = static_cast<char *>(std::malloc(p->name.size() + 1));
        std::memcpy(r->value, p->name.c_str(), p->name.size() + 1);
        r->value_length = static_cast<int32_t>(p->name.size());
    }
    return 0;
}
int32_t put(void *data, sql_host_request *) { return ++static_cast<Program *>(data)->puts, 0; }
void *allocate(void *, size_t size) { return std::malloc(size); }
void *reallocate(void *, void *block, size_t size) { return std::realloc(block, size); }
void release(void *, void *block) { std::free(block); }
const sql_host_callbacks kCallbacks = {get, put, {}, allocate, reallocate, release};

std::string read_one()
{
    sql_host_request r{"X", 1, nullptr, 0, 0, nullptr};
    if (precomp_get_host_values(&r) != 0)
        return "(none)";
    std::string value(r.value, static_cast<size_t>(r.value_length));
    precomp_free_host_value(r.value);
    return value;
}

TEST(HostContexts, TheNewestOpenContextServesTheHostVariables)
{
    EXPECT_EQ(read_one(), "(none)");
    Program outer{"outer"}, inner{"inner"};
    sql_context *a = sqlcin(&kCallbacks, &outer);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(read_one(), "outer");
    sql_context *b = sqlcin(&kCallbacks, &inner);
    EXPECT_EQ(read_one(), "inner");
    sql_host_request r{"X", 1, nullptr, 0, 0, nullptr};
    EXPECT_EQ(precomp_put_host_values(&r), 0);
    EXPECT_EQ(inner.puts, 1);
    // Closing the older one first leaves the newer current; closing that leaves none.
    sqlccl(a);
    EXPECT_EQ(read_one(), "inner");
    sqlccl(b);
    EXPECT_EQ(read_one(), "(none)");
    EXPECT_EQ(precomp_put_host_values(&r), -1);
    sql_host_callbacks missing = kCallbacks;
    missing.alloc = nullptr;
    EXPECT_EQ(sqlcin(&missing, &outer), nullptr);
}

}  // namespace
