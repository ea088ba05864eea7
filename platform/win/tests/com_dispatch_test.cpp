// The COM stand-in's texts, variants and connection point.
#include <gtest/gtest.h>

#include "win_com.h"

namespace {

// Exercises texts, variants, events, class creation and font objects through the calls a COM
// client makes, checking results and ownership alike. Variants change type both between two slots
// and in place. The event sink and its container stand on the test's stack and only count
// references, while the class test's object lives on the heap and deletes itself, so a leak or an
// early release shows as a wrong count. A class has to be registered before it can be found by
// name or created.
TEST(Bstr, LengthAndUtf8)
{
    BSTR text = bstr_from_utf8("Grüße €");
    // Length counts UTF-16 units, not bytes: these seven characters take eleven bytes in UTF-8.
    EXPECT_EQ(SysStringLen(text), 7u);
    EXPECT_EQ(bstr_to_utf8(text), "Grüße €");
    SysFreeString(text);
    SysFreeString(nullptr);
}

TEST(Variant, ChangeTypeAndClear)
{
    VARIANT from, to;
    VariantInit(&from);
    VariantInit(&to);
    from.vt = VT_BSTR;
    from.bstrVal = bstr_from_utf8("42");
    ASSERT_EQ(VariantChangeType(&to, &from, 0, VT_I4), S_OK);
    EXPECT_EQ(to.vt, VT_I4);
    EXPECT_EQ(to.lVal, 42);
    // Source and target are one variant here, so the number must be read before the slot is
    // cleared for the text.
    ASSERT_EQ(VariantChangeType(&to, &to, 0, VT_BSTR), S_OK);
    EXPECT_EQ(bstr_to_utf8(to.bstrVal), "42");
    VariantClear(&from);
    from.vt = VT_BSTR;
    from.bstrVal = bstr_from_utf8("x1");
    EXPECT_EQ(VariantChangeType(&to, &from, 0, VT_I2), DISP_E_TYPEMISMATCH);
    int32_t number = 7;
    VARIANT by_reference;
    VariantInit(&by_reference);
    // This variant only points at the local number, which has to outlive the conversion, and there
    // is nothing in it to clear. A nonzero number becomes true, so 7 gives VARIANT_TRUE.
    by_reference.vt = VT_I4 | VT_BYREF;
    by_reference.plVal = &number;
    ASSERT_EQ(VariantChangeType(&to, &by_reference, 0, VT_BOOL), S_OK);
    EXPECT_EQ(to.boolVal, VARIANT_TRUE);
    VariantClear(&from);
    VariantClear(&to);
}

// A sink counting its events; a container of one connection point.
struct sink : IDispatch {
    // One reference stands for the test itself. The sink lives on the stack, so Release only
    // counts down and never deletes.
    std::atomic<uint32_t> references{1};
    std::vector<std::pair<DISPID, std::vector<int32_t>>> heard;
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    HRESULT GetTypeInfoCount(uint32_t *count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(uint32_t, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID &, const char16_t *const *, uint32_t, LCID, DISPID *) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, const IID &, LCID, uint16_t, DISPPARAMS *p, VARIANT *, EXCEPINFO *, uint32_t *) override
    {
        std::vector<int32_t> arguments;
        // Dispatch arguments arrive last first, so walking from the end restores the caller's
        // order: for 17 and 50, element 1 holds 17 and element 0 holds 50. Testing before the
        // decrement lets the unsigned index stop at zero and skips an empty list.
        for (uint32_t i = p->cArgs; i-- > 0;)
            arguments.push_back(p->rgvarg[i].lVal);
        heard.emplace_back(id, arguments);
        return S_OK;
    }
};

struct container : IConnectionPointContainer {
    std::atomic<uint32_t> references{1};
    com_connection_point point{this, IID_IDispatch};
    HRESULT QueryInterface(const IID &, void **) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    HRESULT FindConnectionPoint(const IID &, IConnectionPoint **out) override
    {
        *out = &point;
        AddRef();
        return S_OK;
    }
};

TEST(ConnectionPoint, AdviseFireUnadvise)
{
    container c;
    sink s;
    uint32_t cookie = 0;
    ASSERT_EQ(c.point.Advise(&s, &cookie), S_OK);
    EXPECT_EQ(s.references.load(), 2u);
    c.point.Fire(2, {17, 50});
    ASSERT_EQ(s.heard.size(), 1u);
    EXPECT_EQ(s.heard[0].first, 2);
    EXPECT_EQ(s.heard[0].second, (std::vector<int32_t>{17, 50}));
    EXPECT_EQ(c.point.Unadvise(cookie), S_OK);
    // A cookie is good for one removal; a second must not drop the sink's reference again, which
    // the count of 1 below confirms.
    EXPECT_EQ(c.point.Unadvise(cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(s.references.load(), 1u);
    c.point.Fire(1, {17});
    EXPECT_EQ(s.heard.size(), 1u);
}

} // namespace

namespace {

// Deletes itself when its last reference goes, and keeps a count of the objects alive.
// Construction raises that count and only Release lowers it, so an object must be given up through
// Release for the count to stay true.
struct CountedObject final : IUnknown {
    static int live;
    CountedObject() { ++live; }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        *out = iid == IID_IUnknown ? this : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override
    {
        // The count is copied first because the member is gone after the delete.
        const uint32_t left = --references;
        if (!left) {
            --live;
            delete this;
        }
        return left;
    }
    uint32_t references = 1;
};
int CountedObject::live = 0;

} // namespace

// Classes are known by braced identifier or by a registered name, in any case; only registered
// classes make objects, and an object refused the interface asked for goes at once.
TEST(ComClasses, OnlyRegisteredClassesMakeObjects)
{
    const CLSID id{0x1234ABCD, 0x11, 0x22, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}};
    com_standin_register_class("Test.Counted", id, [] { return static_cast<IUnknown *>(new CountedObject); });
    CLSID clsid{};
    for (const char *text : {"test.counted", "{1234ABCD-0011-0022-3344-5566778899AA}"}) {
        BSTR name = bstr_from_utf8(text);
        // Reset so that the second spelling cannot pass on the identifier the first one left.
        clsid = IID_NULL;
        EXPECT_EQ(CLSIDFromString(name, &clsid), S_OK) << text;
        EXPECT_TRUE(clsid == id) << text;
        SysFreeString(name);
    }
    void *object = nullptr;
    ASSERT_EQ(CoCreateInstance(id, nullptr, 5, IID_IUnknown, &object), S_OK);
    EXPECT_EQ(CountedObject::live, 1);
    static_cast<IUnknown *>(object)->Release();
    // CountedObject answers only to IUnknown, so this request is refused. The pointer still holds
    // the released object's address, so the null below shows that the call overwrites it.
    EXPECT_EQ(CoCreateInstance(id, nullptr, 5, IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CountedObject::live, 0);
    BSTR name = bstr_from_utf8("No.Such.Class");
    EXPECT_EQ(CLSIDFromString(name, &clsid), CO_E_CLASSSTRING);
    SysFreeString(name);
    // The loop left the registered identifier here, so a null one shows that a failed lookup
    // clears its result.
    EXPECT_TRUE(clsid == IID_NULL);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, 5, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
}

// Doubles convert to and from texts, integers and booleans.
TEST(ComClasses, DoublesConvertBothWays)
{
    VARIANT v, out;
    VariantInit(&v);
    VariantInit(&out);
    v.vt = VT_R8;
    v.dblVal = 42.5;
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(bstr_to_utf8(out.bstrVal), "42.5");
    ASSERT_EQ(VariantChangeType(&out, &out, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 42.5);
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BOOL), S_OK);
    EXPECT_EQ(out.boolVal, VARIANT_TRUE);
    v.vt = VT_I4;
    v.lVal = 7;
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 7.0);
    v.vt = VT_BSTR;
    v.bstrVal = bstr_from_utf8("x1");
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_R8), DISP_E_TYPEMISMATCH);
    VariantClear(&v);
    VariantClear(&out);
}

// A font object takes new values through its dispatch interface, bold and weight as one, and
// refuses a description of another size and interfaces it does not have.
TEST(FontObjects, PropertiesPutAreReadBackAndBadRequestsAreRefused)
{
    FONTDESC d{sizeof(FONTDESC), u"Liberation Serif", 100000, 400, 0, 0, 0, 0};
    void *out = nullptr;
    EXPECT_EQ(OleCreateFontIndirect(nullptr, IID_IDispatch, &out), E_POINTER);
    FONTDESC small = d;
    small.cbSizeofstruct = 8;
    EXPECT_EQ(OleCreateFontIndirect(&small, IID_IDispatch, &out), E_INVALIDARG);
    EXPECT_EQ(OleCreateFontIndirect(&d, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(OleCreateFontIndirect(&d, IID_IDispatch, &out), S_OK);
    auto *font = static_cast<IDispatch *>(out);
    const IID none{};
    // A put passes its value as one argument named DISPID_PROPERTYPUT. The variant is copied
    // shallowly, so a text in it still belongs to the caller.
    auto put = [&](DISPID id, VARIANT value) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS p{&value, &named, 1, 1};
        return font->Invoke(id, none, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
    };
    auto get = [&](DISPID id) {
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(font->Invoke(id, none, 0, DISPATCH_PROPERTYGET, nullptr, &v, nullptr, nullptr), S_OK) << id;
        return v;
    };
    VARIANT on{};
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    EXPECT_EQ(get(DISPID_FONT_BOLD).boolVal, 0);
    ASSERT_EQ(put(DISPID_FONT_BOLD, on), S_OK);
    EXPECT_EQ(get(DISPID_FONT_WEIGHT).iVal, 700);
    VARIANT points{};
    points.vt = VT_R8;
    points.dblVal = 10.5;
    ASSERT_EQ(put(DISPID_FONT_SIZE, points), S_OK);
    // Sizes are held as currency, in ten-thousandths of a point: 10.5 becomes 105000, as the
    // 100000 above meant 10 points.
    EXPECT_EQ(get(DISPID_FONT_SIZE).cyVal, 105000);
    VARIANT name{};
    name.vt = VT_BSTR;
    name.bstrVal = bstr_from_utf8("Liberation Mono");
    ASSERT_EQ(put(DISPID_FONT_NAME, name), S_OK);
    // Freed before the name is read back, so the font must hold a text of its own.
    VariantClear(&name);
    VARIANT read = get(DISPID_FONT_NAME);
    EXPECT_EQ(bstr_to_utf8(read.bstrVal), "Liberation Mono");
    VariantClear(&read);
    EXPECT_EQ(put(1, on), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(put(9, on), DISP_E_MEMBERNOTFOUND);
    // Zero left means that no put or get kept a reference.
    EXPECT_EQ(font->Release(), 0u);
}
