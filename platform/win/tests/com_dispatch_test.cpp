// The COM stand-in's texts, variants and connection point.
#include <gtest/gtest.h>

#include "win_com.h"

namespace {

TEST(Bstr, LengthAndUtf8)
{
    BSTR text = bstr_from_utf8("Grüße €");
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
    ASSERT_EQ(VariantChangeType(&to, &to, 0, VT_BSTR), S_OK);
    EXPECT_EQ(bstr_to_utf8(to.bstrVal), "42");
    VariantClear(&from);
    from.vt = VT_BSTR;
    from.bstrVal = bstr_from_utf8("x1");
    EXPECT_EQ(VariantChangeType(&to, &from, 0, VT_I2), DISP_E_TYPEMISMATCH);
    int32_t number = 7;
    VARIANT by_reference;
    VariantInit(&by_reference);
    by_reference.vt = VT_I4 | VT_BYREF;
    by_reference.plVal = &number;
    ASSERT_EQ(VariantChangeType(&to, &by_reference, 0, VT_BOOL), S_OK);
    EXPECT_EQ(to.boolVal, VARIANT_TRUE);
    VariantClear(&from);
    VariantClear(&to);
}

// A sink counting its events; a container of one connection point.
struct sink : IDispatch {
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
    EXPECT_EQ(c.point.Unadvise(cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(s.references.load(), 1u);
    c.point.Fire(1, {17});
    EXPECT_EQ(s.heard.size(), 1u);
}

} // namespace
