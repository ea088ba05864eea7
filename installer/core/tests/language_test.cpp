// Language handles over the built-in data: every name gives AMERICAN, AMERICA and US7ASCII,
// the items the message files and dates read, and the current handle's settings read once.
#include "language_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string item(const lxhnd *h, int code, size_t room = 64)
{
    char out[64] = "unchanged";
    lxhlinfo(h, code, out, room, nullptr);
    return out;
}

TEST(Language, BuiltInDataAnswersEveryName)
{
    lxctx context{};
    lxinitc(&context, nullptr, nullptr, 0);
    EXPECT_EQ(context.status, LX_STATUS_BUILT_IN);
    for (const char *name : {"", ".WE8ISO8859P1", " american _ america . us7ascii ", "FRENCH", "AMERICAN_AMERICA.us8"}) {
        lxhnd h{};
        ASSERT_EQ(lxhlntoid(name, std::string(name).size(), &h, &context), &h) << name;
        EXPECT_EQ(item(&h, 60), "AMERICAN") << name;
        EXPECT_EQ(item(&h, 61), "US");
        EXPECT_EQ(item(&h, 62), "US7ASCII");
        EXPECT_EQ(item(&h, 63), "AMERICA");
        EXPECT_TRUE(h.flags & LX_FLAG_AMERICAN);
        EXPECT_TRUE(h.flags & LX_FLAG_SINGLE_BYTE);
    }
    lxhnd h{};
    lxhlntoid("", 0, &h, &context);
    EXPECT_EQ(item(&h, 0), "sunday");
    EXPECT_EQ(item(&h, 37), "dec");
    EXPECT_EQ(item(&h, 46), "\\3");
    EXPECT_EQ(item(&h, 53), "USD");
    EXPECT_EQ(item(&h, 52), "+");
    EXPECT_EQ(item(&h, 59), "HH.MI.SS AM");
    EXPECT_EQ(item(&h, 44), ".");
    EXPECT_EQ(item(&h, 60, 4), "AME") << "cut to the destination";
    EXPECT_EQ(item(&h, 85), "") << "past the last item";
    EXPECT_EQ(item(nullptr, 60), "");
    EXPECT_EQ(item(&h, 60, 0), "unchanged");
    EXPECT_EQ(lxlterm(&context), 1);
}

TEST(Language, CurrentHandleIsRememberedUntilTheSettingsAreCleared)
{
    lxctx context{};
    lxinitc(&context, nullptr, nullptr, 0);
    setenv("NLS_LANG", "AMERICAN_AMERICA.US7ASCII", 1);
    setenv("NLS_NUMERIC_CHARACTERS", ",.", 1);
    lxhnd a{}, b{};
    sssetphclr();
    ASSERT_TRUE(lxhcurrlangid(&a, &context));
    EXPECT_EQ(item(&a, 61), "US");
    EXPECT_EQ(item(&a, 71), ",.");
    setenv("NLS_NUMERIC_CHARACTERS", "..", 1);
    setenv("NLS_DATE_FORMAT", "YYYY-MM-DD", 1);
    ASSERT_TRUE(lxhcurrlangid(&b, &context));
    EXPECT_EQ(item(&b, 76), "DD-MON-YY") << "the settings are read once";
    sssetphclr();
    ASSERT_TRUE(lxhcurrlangid(&b, &context));
    EXPECT_EQ(item(&b, 71), ".,") << "\"..\" is refused";
    EXPECT_EQ(item(&b, 76), "YYYY-MM-DD");
    unsetenv("NLS_LANG");
    unsetenv("NLS_NUMERIC_CHARACTERS");
    unsetenv("NLS_DATE_FORMAT");
    sssetphclr();
    lxlterm(&context);
}

TEST(Language, ParameterValuesAreCheckedBeforeTheyAreSet)
{
    lxctx context{};
    lxinitc(&context, nullptr, nullptr, 0);
    struct {
        int code;
        const char *value;
        int result;
        int item;
        const char *after;
    } cases[] = {
        {71, "..", 0, 71, ".,"},      {71, ",.", 1, 71, ",."},     {71, "+.", 0, 71, ".,"},  {71, ",", 0, 71, ".,"},
        {72, ",.", 1, 72, ",."},      {73, ".", 0, 73, ","},       {73, ";", 1, 73, ";"},    {73, ";;", 0, 73, ","},
        {69, "1EUR", 0, 69, "$"},     {69, "EUR", 1, 69, "EUR"},   {69, "ABCDEFGHIJKL", 1, 69, "ABCDEFGHIJ"},
        {74, "DEBIT-MORE", 1, 74, "DEBIT-MOR"},                    {76, "YYYY-MM-DD", 1, 76, "YYYY-MM-DD"},
        {80, "binary", 1, 81, "GREGORIAN"},                        {81, "english hijrah", 1, 76, "DD Month YYYY"},
        {81, "Thai Buddha", 0, 81, "GREGORIAN"},                   {81, "Lunar", 0, 81, "GREGORIAN"},
        {78, "FRANCE", 0, 63, "AMERICA"},                          {79, "us7ascii", 1, 62, "US7ASCII"},
        {99, "x", 0, 60, "AMERICAN"},
    };
    for (const auto &c : cases) {
        lxhnd h{};
        lxhlntoid("", 0, &h, &context);
        EXPECT_EQ(ulsm::set_parameter(&h, c.value, std::strlen(c.value), c.code, false, false, &context), c.result)
            << c.code << " " << c.value;
        EXPECT_EQ(item(&h, c.item), c.after) << c.code << " " << c.value;
    }
    lxhnd h{};
    lxhlntoid("", 0, &h, &context);
    ulsm::set_parameter(&h, ",.", 2, 71, false, false, &context);
    EXPECT_EQ(ulsm::set_parameter(&h, ",", 1, 73, false, false, &context), 0) << "the decimal character";
    EXPECT_EQ(ulsm::set_parameter(&h, "", 0, 71, false, true, &context), 1);
    EXPECT_EQ(item(&h, 71), ".,") << "an empty value restores the territory's";
    EXPECT_EQ(ulsm::set_parameter(&h, "FRANCE", 6, 78, false, true, &context), 1) << "falls back";
    EXPECT_EQ(ulsm::set_parameter(&h, "X_AMERICA.Y", 11, 78, true, false, &context), 1) << "the territory part";
    context.status = 0;
    EXPECT_EQ(ulsm::set_parameter(&h, "reverse", 7, 108, false, false, &context), 1);
    EXPECT_EQ(h.storage_order, 1);
    EXPECT_EQ(context.status, LX_STATUS_STORAGE_ORDER);
    EXPECT_EQ(ulsm::set_parameter(&h, "VISUAL", 6, 108, false, false, &context), 1);
    EXPECT_EQ(h.storage_order, 2);
    EXPECT_EQ(ulsm::set_parameter(nullptr, "x", 1, 69, false, false, &context), 0);
    lxlterm(&context);
}

}  // namespace
