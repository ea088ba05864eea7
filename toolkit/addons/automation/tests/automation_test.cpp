// The automation layer against an object of the test's own: lists to dispatch parameters
// and back, automation dates against Python's datetime on the 1899-12-30 epoch, argument
// lists, and property and method calls with their failures.
#include "rombelt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh context with the layer started once, and checks on the way out that this
// start was the last use left.
class Automation : public ::testing::Test {
protected:
    void SetUp() override
    {
        cx = utcnc();
        ASSERT_NE(cx, nullptr);
        // Mask 0x1 has the version checked and leaves out the allocator entries, so the tests run
        // on the toolkit's allocator.
        uat_start start{0x1, 2, nullptr, nullptr, nullptr, nullptr};
        ASSERT_EQ(uatlst(cx, &start), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(uatlsh(cx), 0);
        // An empty slot shows that the use count reached zero. A test that starts the layer again
        // must also shut it down again, or this fails.
        EXPECT_EQ(cx->slot[UT_SLOT_AUTOMATION], nullptr);
        utcnd(cx);
    }
    // Stores through the 32-bit member whatever the type; the tests use small values that a
    // narrower kind can read from the low bytes.
    static ut_prop_value number(uint16_t type, uint32_t v)
    {
        ut_prop_value value{};
        value.type = type;
        value.v.u32 = v;
        return value;
    }
    // Packs a date as the toolkit keeps it: a 16-bit year, then one byte each for month, day,
    // hour, minute and second, 7 bytes in all.
    static ut_prop_value date(int year, int month, int day, int hour, int minute, int second)
    {
        ut_prop_value value{};
        value.type = 25;
        value.v.mixed.u16 = static_cast<uint16_t>(year);
        const uint8_t parts[5] = {uint8_t(month), uint8_t(day), uint8_t(hour), uint8_t(minute), uint8_t(second)};
        std::memcpy(value.v.mixed.u8x5, parts, 5);
        return value;
    }
    ut_context *cx = nullptr;
};

TEST_F(Automation, ListBecomesArgumentsLastFirst)
{
    ut_prop_value values[3] = {number(1, 1), number(3, 7), {}};
    values[2].type = 20;
    values[2].v.string = ut_tkstring{const_cast<char *>("abc"), 3, 0};
    DISPPARAMS out{};
    ASSERT_EQ(uatuUtplpToDispparams(cx, values, 3, nullptr, 0, &out), 0);
    ASSERT_EQ(out.cArgs, 3u);
    // The string was last in the list and so comes first in the parameters.
    EXPECT_EQ(out.rgvarg[0].vt, VT_BSTR);
    EXPECT_EQ(bstr_to_utf8(out.rgvarg[0].bstrVal), "abc");
    EXPECT_EQ(out.rgvarg[1].vt, VT_I2);
    EXPECT_EQ(out.rgvarg[1].iVal, 7);
    EXPECT_EQ(out.rgvarg[2].vt, VT_BOOL);
    // The toolkit's 1 is passed on as 1 and isn't widened to VARIANT_TRUE, which is -1.
    EXPECT_EQ(out.rgvarg[2].boolVal, 1);

    ut_prop_value *back = nullptr;
    int32_t count = 0;
    ASSERT_EQ(uatuDispparamsToUtplp(cx, &out, &back, &count, nullptr, nullptr), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(back[0].type, 1);
    // The value went in as type 3 and comes back as 8: VT_I2 has a single toolkit code on the
    // return path, so the number survives but the original code doesn't.
    EXPECT_EQ(back[1].type, 8);
    EXPECT_EQ(back[1].v.u16, 7);
    EXPECT_EQ(back[2].type, 20);
    EXPECT_EQ(std::string(back[2].v.string.text, back[2].v.string.length), "abc");
    // The values and the parameters are separate results, each with its own release function.
    uatuFreeUtplp(cx, back, count);
    uatuFreeDispparams(cx, &out);
}

TEST_F(Automation, EmptyValueIsAnOmittedArgumentAndUnknownKindsAreRefused)
{
    // The second value has type 23, a list, which can't be converted. The first call passes a
    // count of 1 and so doesn't see it.
    ut_prop_value values[2] = {{}, number(23, 0)};
    DISPPARAMS out{};
    ASSERT_EQ(uatuUtplpToDispparams(cx, values, 1, nullptr, 0, &out), 0);
    EXPECT_EQ(out.rgvarg[0].vt, VT_ERROR);
    EXPECT_EQ(out.rgvarg[0].scode, DISP_E_PARAMNOTFOUND);
    uatuFreeDispparams(cx, &out);
    DISPPARAMS untouched{};
    // One refused value fails the whole conversion, and rgvarg stays null, so the valid first
    // value leaves nothing behind to free.
    EXPECT_EQ(uatuUtplpToDispparams(cx, values, 2, nullptr, 0, &untouched), 4);
    EXPECT_EQ(untouched.rgvarg, nullptr);
    EXPECT_EQ(uatuUtplpToDispparams(cx, values, 1, nullptr, 0, nullptr), 3);
}

TEST_F(Automation, NamedIdentifiersAreStoredReversed)
{
    ut_prop_value values[2] = {number(9, 5), number(9, 6)};
    const DISPID named[2] = {-3, 17};
    DISPPARAMS out{};
    ASSERT_EQ(uatuUtplpToDispparams(cx, values, 2, named, 2, &out), 0);
    // Identifiers are mirrored just like the values, so each stays paired with its argument: 17
    // belonged to the second value and moves to slot 0.
    EXPECT_EQ(out.rgdispidNamedArgs[0], 17);
    EXPECT_EQ(out.rgdispidNamedArgs[1], -3);
    DISPID *ids = nullptr;
    int32_t n = 0;
    // Null for the values and their count asks for the identifiers alone.
    ASSERT_EQ(uatuDispparamsToUtplp(cx, &out, nullptr, nullptr, &ids, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ids[0], -3);
    EXPECT_EQ(ids[1], 17);
    // The identifiers come back as one plain block, freed through the toolkit's allocator.
    sutmmfr(cx, ids);
    uatuFreeDispparams(cx, &out);
}

TEST_F(Automation, VariantsBecomeToolkitValues)
{
    // The input variant with the type code and the 32-bit word expected from it.
    struct Case {
        VARIANT in;
        uint16_t type;
        uint32_t word;
    };
    // The by-reference cases store the addresses of these variables, so they have to outlive the
    // loop that converts them.
    float plus = 2.9f, minus = -2.9f;
    int16_t truth = VARIANT_TRUE;
    std::vector<Case> cases;
    auto add = [&](VARTYPE vt, auto setter, uint16_t type, uint32_t word) {
        Case c{};
        c.in.vt = vt;
        setter(c.in);
        c.type = type;
        c.word = word;
        cases.push_back(c);
    };
    // A float loses its fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2, where rounding
    // down would give -3.
    add(VT_R4, [](VARIANT &v) { v.fltVal = 2.9f; }, 9, 2);
    add(VT_R4, [](VARIANT &v) { v.fltVal = -2.9f; }, 9, static_cast<uint32_t>(-2));
    // By reference the value is read through the pointer, and the code gains 0x8000: 9 becomes
    // 0x8009.
    add(VT_R4 | VT_BYREF, [&](VARIANT &v) { v.pfltVal = &plus; }, 0x8009, 2);
    add(VT_R4 | VT_BYREF, [&](VARIANT &v) { v.pfltVal = &minus; }, 0x8009, static_cast<uint32_t>(-2));
    // VARIANT_TRUE is -1 and arrives as a full 32-bit -1, so code that reads a boolean should test
    // for non-zero and not for 1.
    add(VT_BOOL, [](VARIANT &v) { v.boolVal = VARIANT_TRUE; }, 1, static_cast<uint32_t>(-1));
    add(VT_BOOL | VT_BYREF, [&](VARIANT &v) { v.pboolVal = &truth; }, 0x8001, static_cast<uint32_t>(-1));
    add(VT_I4, [](VARIANT &v) { v.lVal = -70000; }, 9, static_cast<uint32_t>(-70000));
    // An error code is handed over as an ordinary 32-bit integer.
    add(VT_ERROR, [](VARIANT &v) { v.scode = 5; }, 9, 5);
    add(VT_NULL, [](VARIANT &) {}, 0, 0);
    for (auto &c : cases) {
        ut_prop_value out{};
        ASSERT_EQ(uatuVariantToUtplp(cx, &c.in, &out), 0) << c.in.vt;
        EXPECT_EQ(out.type, c.type) << c.in.vt;
        if (c.type == 8)
            EXPECT_EQ(out.v.u16, c.word);
        else
            EXPECT_EQ(out.v.u32, c.word) << c.in.vt;
    }
    // Arrays have no toolkit counterpart here and give status 1.
    VARIANT array{};
    array.vt = VT_ARRAY | VT_I4;
    ut_prop_value out{};
    EXPECT_EQ(uatuVariantToUtplp(cx, &array, &out), 1);
    // NaN has no integer value, so the conversion must fail; the test leaves open with which
    // status.
    VARIANT nan{};
    nan.vt = VT_R4;
    nan.fltVal = NAN;
    EXPECT_NE(uatuVariantToUtplp(cx, &nan, &out), 0);
}

TEST_F(Automation, TypeCodesOfAutomationTypes)
{
    // This maps type codes alone, without a value. VT_DATE gives 0 here although
    // uatuVariantToUtplp turns a date value into type 25, so a 0 doesn't mean that the value can't
    // be converted.
    const std::pair<VARTYPE, uint16_t> table[] = {
        {VT_I2, 8}, {VT_I4, 9}, {VT_ERROR, 9}, {VT_BSTR, 20}, {VT_BOOL, 1}, {VT_UNKNOWN, 22},
        {VT_I2 | VT_BYREF, 0x8008}, {VT_BSTR | VT_BYREF, 0x8014}, {VT_R8, 0}, {VT_DATE, 0},
    };
    for (auto [vt, code] : table) EXPECT_EQ(uatuUtplFromVARTYPE(cx, vt), code) << vt;
}

// Python's datetime counts the same days from 30 December 1899; its answer is the automation
// date, to the second.
double python_date(const char *stamp)
{
    // The result is whole days plus the fraction of a day: 1900-03-01 00:00:01 lies 61 days and
    // one second after the epoch, so 61 + 1/86400, about 61.0000116. The stamp goes into a shell
    // command as it is, so pass fixed texts like those in the table below.
    std::string command = std::string("/usr/bin/python3 -c \"import datetime as d; t=d.datetime.strptime('") + stamp +
                          "','%Y-%m-%d %H:%M:%S')-d.datetime(1899,12,30); "
                          "print(repr(t.days + t.seconds/86400))\"";
    FILE *pipe = popen(command.c_str(), "r");
    char line[64] = {};
    EXPECT_NE(pipe, nullptr);
    // EXPECT records a failure and carries on, and ASSERT can't be used in a function that returns
    // a value, so the null pipe needs its own exit.
    if (!pipe) return 0;
    EXPECT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    // repr prints enough digits for strtod to get back the same double.
    return std::strtod(line, nullptr);
}

TEST_F(Automation, DatesMatchPythonAndComeBackToTheSecond)
{
    struct Stamp {
        const char *text;
        int y, mo, d, h, mi, s;
    };
    // Covers the last second of a year, an exact midnight, the end of February, a year beyond 2100
    // and a time one second after midnight.
    const Stamp stamps[] = {
        {"2001-12-31 23:59:59", 2001, 12, 31, 23, 59, 59}, {"1980-01-01 00:00:00", 1980, 1, 1, 0, 0, 0},
        {"1999-02-28 12:30:01", 1999, 2, 28, 12, 30, 1},   {"2150-07-04 06:07:08", 2150, 7, 4, 6, 7, 8},
        {"1900-03-01 00:00:01", 1900, 3, 1, 0, 0, 1},
    };
    for (const auto &s : stamps) {
        ut_prop_value value = date(s.y, s.mo, s.d, s.h, s.mi, s.s);
        DISPPARAMS out{};
        ASSERT_EQ(uatuUtplpToDispparams(cx, &value, 1, nullptr, 0, &out), 0);
        ASSERT_EQ(out.rgvarg[0].vt, VT_DATE);
        // One second is about 1.16e-5 of a day, so a tolerance of 1e-9 is far finer than an error
        // of a single second.
        EXPECT_NEAR(out.rgvarg[0].date, python_date(s.text), 1e-9) << s.text;
        ut_prop_value back{};
        ASSERT_EQ(uatuVariantToUtplp(cx, &out.rgvarg[0], &back), 0);
        EXPECT_EQ(back.type, 25);
        // Compares the 7 bytes that make up a date, the year and five parts, and leaves out the
        // rest of the union.
        EXPECT_EQ(std::memcmp(&back.v.mixed, &value.v.mixed, 7), 0) << s.text;
        uatuFreeDispparams(cx, &out);
    }
}

TEST_F(Automation, ArgumentListsInsertRemoveAndName)
{
    uat_arglist *list = nullptr;
    ASSERT_EQ(uatalc(cx, nullptr, &list), 0);
    for (uint32_t i = 0; i < 5; ++i) {
        ut_prop_value v = number(9, i);
        // An index beyond the end appends, so the five numbers end up in the order 0 to 4.
        ASSERT_EQ(uatalpa(cx, list, &v, 99), 0);
    }
    ut_prop_value text{};
    text.type = 13;
    text.v.text = const_cast<char *>("front");
    // Index 0 inserts in front and moves the numbers up by one, which makes six entries.
    ASSERT_EQ(uatalpa(cx, list, &text, 0), 0);
    EXPECT_EQ(uatalpc(cx, list), 6);
    ut_prop_value got{};
    ASSERT_EQ(uatalpg(cx, list, &got, 0), 0);
    EXPECT_STREQ(got.v.text, "front");
    // The getter hands out a copy of the text, so the caller has to release it with uatalf.
    EXPECT_NE(got.v.text, text.v.text);
    uatalf(cx, &got);
    // Takes the text away again and leaves 0, 1, 2, 3, 4.
    EXPECT_EQ(uatalpr(cx, list, 0, 1), 0);
    EXPECT_EQ(uatalpr(cx, list, 3, 2), 0);   // the last two of five
    EXPECT_EQ(uatalpc(cx, list), 3);
    // 1 + 3 passes the end of three entries. The request is refused whole: index 2 still holds the
    // value 2 below.
    EXPECT_EQ(uatalpr(cx, list, 1, 3), 17);  // three from index 1 of three
    EXPECT_EQ(uatalpg(cx, list, &got, 3), 17);
    ASSERT_EQ(uatalpg(cx, list, &got, 2), 0);
    EXPECT_EQ(got.v.u32, 2u);

    ut_prop_value v = number(9, 40);
    EXPECT_EQ(uatalna(cx, list, &v, 7), 0);
    // An id can be added once; changing its value is the job of uatalns.
    EXPECT_EQ(uatalna(cx, list, &v, 7), 18);
    v.v.u32 = 41;
    EXPECT_EQ(uatalns(cx, list, &v, 7), 0);
    ASSERT_EQ(uatalng(cx, list, &got, 7), 0);
    EXPECT_EQ(got.v.u32, 41u);
    // Removing or reading an id that isn't in the list gives 4117, and the entry with id 7 is
    // unaffected.
    EXPECT_EQ(uatalnr(cx, list, 8), 4117);
    EXPECT_EQ(uatalnr(cx, list, 7), 0);
    EXPECT_EQ(uatalng(cx, list, &got, 7), 4117);
    EXPECT_EQ(uatald(cx, list), 0);
}

TEST_F(Automation, StartingTwiceAndShuttingOnceKeepsTheLibrary)
{
    // Without mask bit 0x1 the version of 0 isn't looked at. This is the second use, after the one
    // from SetUp.
    uat_start start{0, 0, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(uatlst(cx, &start), 0);
    EXPECT_EQ(uatlsh(cx), 0);
    // One use is left after a single shut-down, and TearDown ends it.
    EXPECT_NE(cx->slot[UT_SLOT_AUTOMATION], nullptr);
    uat_start wrong{0x1, 3, nullptr, nullptr, nullptr, nullptr};
    // The refused start must not add a use, or TearDown would find the slot still filled.
    EXPECT_EQ(uatlst(cx, &wrong), 4096);
}

// An object with one property (id 5, a 32-bit integer), a method (id 9) that writes "out"
// into a by-reference text and moves a by-reference date a day on, and a method (id 10) that
// throws.
class Object : public IDispatch {
public:
    // The object lives on the test's stack, so the reference count is a constant and nothing is
    // ever deleted.
    HRESULT QueryInterface(const IID &, void **out) override { *out = this; return S_OK; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT GetTypeInfoCount(uint32_t *count) override { *count = 0; return S_OK; }
    HRESULT GetTypeInfo(uint32_t, LCID, void **out) override
    {
        // Without type information the object behaves like one that offers none; a test that needs
        // a class description sets info first.
        if (!info) return E_NOTIMPL;
        // The caller receives a reference of its own and is expected to release it.
        info->AddRef();
        *out = info;
        return S_OK;
    }
    HRESULT GetIDsOfNames(const IID &, const char16_t *const *, uint32_t, LCID, DISPID *) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, const IID &, LCID, uint16_t flags, DISPPARAMS *p, VARIANT *result, EXCEPINFO *info,
                   uint32_t *) override
    {
        if (id == 5 && flags == DISPATCH_PROPERTYGET) {
            result->vt = VT_I4;
            result->lVal = value;
            return S_OK;
        }
        if (id == 5 && flags == DISPATCH_PROPERTYPUT) {
            // Accepts the put only in the form uatpsv builds: one argument, named
            // DISPID_PROPERTYPUT.
            if (p->cArgs != 1 || p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                return DISP_E_BADPARAMCOUNT;
            value = p->rgvarg[0].lVal;
            return S_OK;
        }
        if (id == 9 && p->cArgs == 2) {
            // Arguments last first: the date, then the text.
            *p->rgvarg[0].pdate += 1;
            // With a by-reference string the method frees the old one and stores a new one, which
            // then belongs to the caller.
            SysFreeString(*p->rgvarg[1].pbstrVal);
            *p->rgvarg[1].pbstrVal = bstr_from_utf8("out");
            return S_OK;
        }
        if (id == 10) {
            // wCode stays 0, so uat_invoke_status has to take the code from scode.
            info->scode = 0x800A0001;
            // Ownership passes to the caller of Invoke, where uat_invoke_status frees the string
            // after converting it.
            info->bstrDescription = bstr_from_utf8("it broke");
            return DISP_E_EXCEPTION;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    int32_t value = 3;
    ITypeInfo *info = nullptr;
};

// The type information of an object with the method Scale (id 9: a 32-bit factor and an
// optional text) and the bindable property Colour (id 5) that asks before an edit.
class Described : public ITypeInfo {
public:
    HRESULT QueryInterface(const IID &, void **out) override { *out = this; return S_OK; }
    // Counts references but never deletes, as the test owns the object.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    // The descriptions are members handed out by address, so the matching release methods have
    // nothing to do.
    HRESULT GetTypeAttr(TYPEATTR **out) override { *out = &attr; return S_OK; }
    void ReleaseTypeAttr(TYPEATTR *) override {}
    HRESULT GetFuncDesc(uint32_t index, FUNCDESC **out) override
    {
        // There is one method and one property, each at index 0, matching the counts in attr.
        if (index) return TYPE_E_ELEMENTNOTFOUND;
        *out = &scale;
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC *) override {}
    HRESULT GetVarDesc(uint32_t index, VARDESC **out) override
    {
        if (index) return TYPE_E_ELEMENTNOTFOUND;
        *out = &colour;
        return S_OK;
    }
    void ReleaseVarDesc(VARDESC *) override {}
    HRESULT GetNames(DISPID id, BSTR *names, uint32_t max, uint32_t *count) override
    {
        // The method's own name comes first and its parameters follow in order, the layout type
        // information uses.
        const std::vector<std::string> all = id == 9 ? std::vector<std::string>{"Scale", "factor", "how"}
                                                     : std::vector<std::string>{"Colour"};
        *count = 0;
        for (const std::string &n : all)
            if (*count < max) names[(*count)++] = bstr_from_utf8(n);
        return S_OK;
    }
    HRESULT GetIDsOfNames(const char16_t *const *names, uint32_t count, DISPID *ids) override
    {
        for (uint32_t i = 0; i < count; ++i) {
            const std::string n = bstr_to_utf8(names[i]);
            // Parameter ids are positions counted from 0, so "how" has id 1.
            ids[i] = n == "Scale" ? 9 : n == "factor" ? 0 : n == "how" ? 1 : -1;
        }
        return S_OK;
    }
    HRESULT GetDocumentation(DISPID id, BSTR *, BSTR *doc, uint32_t *, BSTR *) override
    {
        if (doc) *doc = bstr_from_utf8(id == 9 ? "Scales the drawing." : "The pen colour.");
        return S_OK;
    }
    TYPEATTR attr{1, 1};
    ELEMDESC params[2] = {{VT_I4}, {VT_BSTR}};
    // Two parameters, the last one optional: "factor" is required and "how" is not.
    FUNCDESC scale{9, 2, 1, params, DISPATCH_METHOD};
    // These two flags should appear as 0x1 and 0x2 in the toolkit's property, together 0x3.
    VARDESC colour{5, {VT_I4}, uint16_t(VARFLAG_FBINDABLE | VARFLAG_FREQUESTEDIT)};
    uint32_t refs = 1;
};

TEST_F(Automation, PropertiesAndMethodsThroughTheObject)
{
    Object object;
    uat_object automation{&object, nullptr};
    ut_prop_value got{};
    ASSERT_EQ(uatpgv(cx, &automation, 5, &got, nullptr), 0);
    EXPECT_EQ(got.type, 9);
    EXPECT_EQ(got.v.u32, 3u);
    ut_prop_value put = number(9, 44);
    ASSERT_EQ(uatpsv(cx, &automation, 5, &put, nullptr), 0);
    EXPECT_EQ(object.value, 44);
    // The object has no property 6 and answers DISP_E_MEMBERNOTFOUND, which the status table maps
    // to 4147.
    EXPECT_EQ(uatpgv(cx, &automation, 6, &got, nullptr), 4147);
    EXPECT_EQ(uatpgv(cx, nullptr, 5, &got, nullptr), 3);

    uat_arglist *list = nullptr;
    ASSERT_EQ(uatalc(cx, nullptr, &list), 0);
    ut_prop_value text{};
    // 13 + 0x8000, a text by reference. The literal is never freed: the list keeps a copy, and it
    // is this copy that uatmiv replaces.
    text.type = 0x800D;
    text.v.text = const_cast<char *>("in");
    ut_prop_value day = date(2001, 12, 31, 23, 59, 59);
    day.type = 0x8019;
    ASSERT_EQ(uatalpa(cx, list, &text, 9), 0);
    ASSERT_EQ(uatalpa(cx, list, &day, 9), 0);
    ASSERT_EQ(uatmiv(cx, &automation, 9, list, nullptr), 0);
    EXPECT_STREQ(list->values[0].v.text, "out");
    // A day added to 2001-12-31 23:59:59 gives 2002-01-01 23:59:59, so year, month and day all
    // change while the seconds stay at 59.
    EXPECT_EQ(list->values[1].v.mixed.u16, 2002);
    EXPECT_EQ(list->values[1].v.mixed.u8x5[1], 1);
    EXPECT_EQ(list->values[1].v.mixed.u8x5[4], 59);

    uat_exception exception{};
    // A null list is a call without arguments.
    EXPECT_EQ(uatmiv(cx, &automation, 10, nullptr, &exception), 4146);
    EXPECT_EQ(exception.code, static_cast<int32_t>(0x800A0001));
    ASSERT_NE(exception.description.text, nullptr);
    EXPECT_EQ(std::string(exception.description.text, exception.description.length), "it broke");
    // The description was allocated for the caller, so the test frees it.
    sutmmfr(cx, exception.description.text);
    uatald(cx, list);
}

TEST_F(Automation, AClassDescriptionFromTheObjectsTypeInformation)
{
    Described described;
    Object object;
    object.info = &described;
    uat_object automation{&object, nullptr};
    uat_class *klass = uatocl(cx, &automation);
    ASSERT_NE(klass, nullptr);
    // The second call returns the same pointer, so the description is kept with the object and not
    // built again.
    EXPECT_EQ(uatocl(cx, &automation), klass) << "made once";
    int32_t count = 0;
    ASSERT_EQ(uatmgc(cx, klass, &count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(uatpgc(cx, klass, &count), 0);
    EXPECT_EQ(count, 1);
    ut_tkstring names[2] = {{const_cast<char *>("Scale"), 5, 0}, {const_cast<char *>("Nothing"), 7, 0}};
    ut_quark quarks[2] = {};
    // Names are compared as quarks, so the look-ups need the same strings turned into quarks
    // first.
    ASSERT_EQ(utqks2q(cx, names, quarks, 2, 1), 0);
    DISPID ids[2] = {};
    // One unknown name sets the overall status, yet the known one still gets its id.
    EXPECT_EQ(uatmid(cx, klass, 2, quarks, ids), 4147);
    EXPECT_EQ(ids[0], 9);
    EXPECT_EQ(ids[1], -2);
    uat_method m{};
    m.mask = 0x3FB;
    ASSERT_EQ(uatmg(cx, klass, 9, &m), 0);
    EXPECT_EQ(m.name, quarks[0]);
    ASSERT_NE(m.doc, nullptr);
    EXPECT_EQ(std::string(m.doc->text, m.doc->length), "Scales the drawing.");
    EXPECT_EQ(m.param_count, 2);
    // Needs the mask still in m, which says that a name and a documentation copy are held.
    uatmf(cx, &m);
    EXPECT_EQ(uatmg(cx, klass, 10, &m), 4155);
    uat_param params[2] = {};
    // With no masks each parameter is filled according to its own mask.
    ASSERT_EQ(uatmag(cx, klass, 9, nullptr, params), 0);
    EXPECT_EQ(params[0].type, 9);
    EXPECT_EQ(params[0].required, 1);
    EXPECT_EQ(params[1].type, 20);
    EXPECT_EQ(params[1].required, 0);
    EXPECT_EQ(params[1].id, 1);
    // uatmag copied the names for the caller and has no release function of its own here, so they
    // are dropped one by one.
    utqkd(cx, params[0].name);
    utqkd(cx, params[1].name);
    uat_property p{};
    p.mask = 0x1F;
    ASSERT_EQ(uatpg(cx, klass, 5, &p), 0);
    EXPECT_EQ(p.flags, 0x3u);
    EXPECT_EQ(p.type, 9);
    uatpf(cx, &p);
    EXPECT_EQ(uatpg(cx, klass, 6, &p), 4176);
    // The quarks made from the two strings are the test's own and are dropped last.
    utqkd(cx, quarks[0]);
    utqkd(cx, quarks[1]);
}

} // namespace
