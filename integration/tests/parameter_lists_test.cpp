// Parameter lists: the registry by name and number, parameters and their types, and lists
// made from a command line with data parameters in "QUENDAL_QUERIES".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ca_cmdline.h"
#include "ca_context.h"
#include "ca_list.h"
#include "jorvane.h"

namespace {

// Exercises parameter lists through a registry that SetUp opens and TearDown closes, so each test
// begins with no lists. Lists are made by name and number, and parameters are created on their own
// and then attached to a list by its number. The last test bypasses the registry: it turns a
// command line into two lists that it must delete itself.
class ParameterLists : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(nnpmlli(c_, &registry_), 0u); }
    // The registry is released through the context, so the context has to be destroyed last.
    void TearDown() override {
        EXPECT_EQ(nnpmlls(c_, registry_), 0u);
        caxdestroy(c_);
    }
    uint32_t make(const char *name, uint32_t number) {
        return nnpmllc(c_, registry_, name, static_cast<uint32_t>(std::strlen(name)), nullptr, number);
    }
    // Creates the parameter first and attaches it second. When attaching fails, the parameter
    // belongs to no list and is destroyed here; after a success it is left to the list. The first
    // failing step's code is returned, so a test can tell a bad type from a duplicate key.
    uint32_t add(uint32_t list, const char *key, uint32_t type, const char *value) {
        nnpm_parameter *p = nullptr;
        uint32_t r = nnpmcr(c_, key, static_cast<uint32_t>(std::strlen(key)), type, value,
                            value ? static_cast<uint32_t>(std::strlen(value)) : 0, &p);
        if (r) return r;
        r = nnpmla(c_, registry_, list, p);
        if (r) nnpmds(c_, p);
        return r;
    }
    ca_context *c_ = caxcreate(nullptr);
    ca_list *registry_ = nullptr;
};

TEST_F(ParameterLists, ListsAreFoundByNumberAndNamesAreUnique) {
    // The numbers are added out of order, 5, 2, 9, so finding them below cannot depend on lists
    // being made in ascending order.
    ASSERT_EQ(make("five", 5), 0u);
    ASSERT_EQ(make("two", 2), 0u);
    ASSERT_EQ(make("nine", 9), 0u);
    // Number 7 is free, so the name is what gets refused here and in the next line.
    EXPECT_EQ(make("two", 7), NNPM_DUPLICATE_NAME);
    EXPECT_EQ(make("", 7), NNPM_EMPTY_NAME);
    for (uint32_t n : {9u, 2u, 5u}) {
        nnpm_list *list = nullptr;
        ASSERT_EQ(nnpmlfi(c_, registry_, n, &list, nullptr), 0u);
        EXPECT_EQ(nnpmln(list), n);
    }
    nnpm_list *list = nullptr;
    EXPECT_EQ(nnpmlfi(c_, registry_, 3, &list, nullptr), NNPM_NO_LIST);
    ASSERT_EQ(nnpmlfn(c_, registry_, "nine", 4, &list), 0u);
    EXPECT_STREQ(nnpmlm(list), "nine");
    EXPECT_EQ(nnpmlld(c_, registry_, 2), 0u);
    // The second deletion finds nothing, which shows that the first one took the list out of the
    // registry.
    EXPECT_EQ(nnpmlld(c_, registry_, 2), NNPM_NO_LIST);
    EXPECT_EQ(nnpmlm(nullptr), nullptr);
}

TEST_F(ParameterLists, ParametersKeepTheirTypesAndValues) {
    ASSERT_EQ(make("list", 1), 0u);
    EXPECT_EQ(add(1, "text", 1, "abc"), 0u);
    EXPECT_EQ(add(1, "data", 6, "q1"), 0u);
    // Types 0 and 7 lie just outside the range tried here, where 1 and 6 are accepted.
    EXPECT_EQ(add(1, "seven", 7, "x"), NNPM_BAD_TYPE);
    EXPECT_EQ(add(1, "zero", 0, "x"), NNPM_BAD_TYPE);
    EXPECT_EQ(add(1, "", 1, "x"), NNPM_EMPTY_KEY);
    EXPECT_EQ(add(1, "text", 1, "again"), NNPM_DUPLICATE_KEY);
    EXPECT_EQ(add(4, "other", 1, "x"), NNPM_NO_LIST);
    nnpm_list *list = nullptr;
    ASSERT_EQ(nnpmlfi(c_, registry_, 1, &list, nullptr), 0u);
    nnpm_parameter *p = nullptr;
    ASSERT_EQ(nnpmfn(c_, nnpmlp(list), "data", 4, &p), 0u);
    EXPECT_EQ(nnpmgt(p), 6u);
    EXPECT_STREQ(nnpmgv(p), "q1");
    // Setting an empty value leaves an empty string with length 0, not a null pointer.
    ASSERT_EQ(nnpmsv(c_, p, "", 0), 0u);
    EXPECT_STREQ(nnpmgv(p), "");
    EXPECT_EQ(nnpmgvl(p), 0u);
    EXPECT_EQ(nnpmle(c_, registry_, 1, "missing", 7), NNPM_NO_PARAMETER);
    EXPECT_EQ(nnpmle(c_, registry_, 8, "data", 4), NNPM_NO_LIST);
    EXPECT_EQ(nnpmle(c_, registry_, 1, "data", 4), 0u);
    EXPECT_EQ(nnpmfn(c_, nnpmlp(list), "data", 4, &p), NNPM_NO_PARAMETER);
    nnpm_list *copy = nullptr;
    // By now "data" has been deleted and "text" is left, so the copy has one parameter. It keeps
    // number 1 under its new name and is deleted directly, since the registry took no part in
    // making it.
    ASSERT_EQ(nnpmlcp(c_, list, "copy", 4, &copy), 0u);
    EXPECT_EQ(nnpmln(copy), 1u);
    EXPECT_EQ(nnpmlp(copy)->count, 1);
    EXPECT_EQ(nnpmlde(c_, copy), 0u);
}

TEST_F(ParameterLists, ACommandLineGivesTextParametersAndDataParametersInPairs) {
    // USERID is the one declared keyword. The line spells it in lower case, yet it is found as
    // "USERID", so matching ignores case.
    ca_option userid{0, 0, const_cast<char *>("USERID"), nullptr, nullptr, nullptr, 0};
    ca_option *options[] = {&userid};
    // The bracketed values are taken in pairs of key and value: q1 gets v1, while x has no partner
    // and yields no parameter. DESTYPE is not declared and goes to the second list.
    const char line[] = "userid=scott/tiger QUENDAL_QUERIES=(q1,v1,x) DESTYPE=file";
    nnpm_list *first = nullptr, *second = nullptr;
    nnpm_command_request q{7, static_cast<uint32_t>(std::strlen(line)), line, options, 1, "args", 4, 3, &first,
                           "extra", 5, 4, &second};
    ASSERT_EQ(nnpmpcl(c_, &q), 0u);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(nnpmlb(first), 1u);
    nnpm_parameter *p = nullptr;
    ASSERT_EQ(nnpmfn(c_, nnpmlp(first), "q1", 2, &p), 0u);
    EXPECT_EQ(nnpmgt(p), 6u);
    EXPECT_STREQ(nnpmgv(p), "v1");
    EXPECT_EQ(nnpmfn(c_, nnpmlp(first), "x", 1, &p), NNPM_NO_PARAMETER);
    ASSERT_EQ(nnpmfn(c_, nnpmlp(first), "USERID", 6, &p), 0u);
    EXPECT_EQ(nnpmgt(p), 1u);
    EXPECT_STREQ(nnpmgv(p), "scott/tiger");
    // Counts the type 6 parameters, so a stray one made from x under some other key would be
    // noticed too.
    int data = 0;
    for (int32_t i = 0; i < nnpmlp(first)->count; ++i)
        data += nnpmgt(reinterpret_cast<nnpm_parameter *>(nnpmlp(first)->items[i])) == 6;
    EXPECT_EQ(data, 1);
    ASSERT_EQ(nnpmfn(c_, nnpmlp(second), "DESTYPE", 7, &p), 0u);
    EXPECT_STREQ(nnpmgv(p), "file");
    nnpmlde(c_, first);
    nnpmlde(c_, second);
    // Without a second list an undeclared keyword is a parser error.
    q.flags = 3;
    // Cleared because the old list was deleted above; a null afterwards then proves that the
    // failed call handed out no list.
    first = nullptr;
    EXPECT_EQ(nnpmpcl(c_, &q), 0x6B5EC004u);
    EXPECT_EQ(first, nullptr);
}

}  // namespace
