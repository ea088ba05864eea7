// The COM stand-in's automation types and the event connection point.
#include "win_com.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Gives automation strings and variants their ownership rules, delivers events to the sinks
// connected to a com_connection_point, and creates registered classes by CLSID. A BSTR points just
// past its own length prefix, so it has to be made, measured and freed by the Sys functions, which
// the variant functions build on. The list of sinks and the list of classes each have a mutex,
// held while the list is read or changed and let go before a sink or a factory is called. A class
// must be registered before its name can be looked up or an object of it created.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A,
                                           {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The length is given, so the text may hold NUL units. Null text makes a zeroed string of that
// length for the caller to fill.
BSTR SysAllocStringLen(const char16_t *text, uint32_t length)
{
    // The length in bytes sits before the first unit.
    auto *block = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) + (length + 1) * sizeof(char16_t)));
    if (!block)
        return nullptr;
    // Three units take 4 + 8 bytes: the prefix says 6, and the closing NUL is not counted.
    block[0] = length * sizeof(char16_t);
    auto *units = reinterpret_cast<char16_t *>(block + 1);
    if (text)
        std::memcpy(units, text, length * sizeof(char16_t));
    else
        std::memset(units, 0, length * sizeof(char16_t));
    units[length] = 0;
    return units;
}

BSTR SysAllocString(const char16_t *text)
{
    if (!text)
        return nullptr;
    uint32_t length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text)
{
    // The block that malloc returned begins at the prefix, four bytes before the text, and that is
    // the address free needs.
    if (text)
        std::free(reinterpret_cast<uint32_t *>(text) - 1);
}

uint32_t SysStringLen(BSTR text)
{
    // Read from the prefix, so NUL units inside the string count too. Plain char16_t text has no
    // prefix and must not be passed here.
    return text ? (reinterpret_cast<uint32_t *>(text) - 1)[0] / sizeof(char16_t) : 0;
}

// Turns sequences of one to three bytes into one unit each. A lead byte of F0 or above skips four
// bytes and adds no unit.
BSTR bstr_from_utf8(const std::string &text)
{
    std::u16string units;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        size_t n = 1;
        if (c >= 0xF0) {
            n = 4;
        } else if (c >= 0xE0) {
            code = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            code = c & 0x1F;
            n = 2;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 03 and becomes 03 << 6 | 29 = E9.
        // The test of i + k keeps a sequence cut short by the end of the text from reading past
        // it.
        if (n > 1 && n < 4)
            for (size_t k = 1; k < n && i + k < text.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (n < 4)
            units.push_back(static_cast<char16_t>(code));
        i += n;
    }
    return SysAllocStringLen(units.data(), static_cast<uint32_t>(units.size()));
}

// Stops at the first NUL, whatever length a BSTR's prefix gives; null makes an empty string.
std::string bstr_to_utf8(const char16_t *text)
{
    std::string out;
    for (; text && *text; ++text) {
        const uint32_t c = *text;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Unit 20AC becomes E2 82 AC: its top 4 bits, the middle 6 and the low 6.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void VariantInit(VARIANT *v)
{
    std::memset(v, 0, sizeof *v);
}

HRESULT VariantClear(VARIANT *v)
{
    if (!v)
        return E_INVALIDARG;
    // The type decides what is given back, so the variant must have been initialised: a stray vt
    // would free a stray pointer.
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal)
        v->punkVal->Release();
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT *to, const VARIANT *from)
{
    // The old value goes first. The plain copy then shares the pointer with the source until the
    // string is duplicated or the interface gets a reference of its own, after which both variants
    // can be cleared independently.
    VariantClear(to);
    *to = *from;
    if (from->vt == VT_BSTR)
        to->bstrVal = SysAllocStringLen(from->bstrVal, SysStringLen(from->bstrVal));
    else if ((from->vt == VT_DISPATCH || from->vt == VT_UNKNOWN) && from->punkVal)
        from->punkVal->AddRef();
    return S_OK;
}

// Reads the source as an integer and as a double, then builds the wanted type from whichever suits
// it. On a mismatch the target keeps its old value.
HRESULT VariantChangeType(VARIANT *to, const VARIANT *from, uint16_t, VARTYPE type)
{
    // A shallow copy that owns nothing, so it is not cleared on the way out.
    VARIANT source = *from;
    if (source.vt & VT_BYREF) {
        const VARTYPE base = source.vt & ~VT_BYREF;
        source.vt = base;
        if (base == VT_I4)
            source.lVal = *from->plVal;
        else if (base == VT_I2 || base == VT_BOOL)
            source.iVal = *from->piVal;
        else if (base == VT_BSTR)
            source.bstrVal = *from->pbstrVal;
        else
            return DISP_E_TYPEMISMATCH;
    }
    int64_t number = 0;
    double real = 0;
    switch (source.vt) {
    case VT_I2: real = number = source.iVal; break;
    // True counts as -1, the automation value, so as text it becomes "-1".
    case VT_BOOL: real = number = source.boolVal ? -1 : 0; break;
    case VT_I4: real = number = source.lVal; break;
    case VT_R8:
        real = source.dblVal;
        number = static_cast<int64_t>(source.dblVal);
        break;
    case VT_EMPTY: number = 0; break;
    case VT_BSTR: {
        const std::string text = bstr_to_utf8(source.bstrVal);
        char *end = nullptr;
        if (type == VT_R8) {
            real = std::strtod(text.c_str(), &end);
        } else {
            number = std::strtoll(text.c_str(), &end, 10);
            real = static_cast<double>(number);
        }
        // Text must be a number right to its end: "12" passes, "12x" and an empty string do not.
        // Text wanted as text skips this test.
        if (type != VT_BSTR && (text.empty() || *end))
            return DISP_E_TYPEMISMATCH;
        break;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
    VARIANT made;
    VariantInit(&made);
    made.vt = type;
    switch (type) {
    case VT_I2: made.iVal = static_cast<int16_t>(number); break;
    case VT_I4: made.lVal = static_cast<int32_t>(number); break;
    case VT_R8: made.dblVal = real; break;
    // Tests the double, so 0.5 is true although its integer part is 0.
    case VT_BOOL: made.boolVal = real != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_BSTR:
        if (source.vt == VT_BSTR) {
            made.bstrVal = SysAllocStringLen(source.bstrVal, SysStringLen(source.bstrVal));
        } else if (source.vt == VT_R8) {
            char text[32];
            std::snprintf(text, sizeof text, "%.15g", source.dblVal);
            made.bstrVal = bstr_from_utf8(text);
        } else {
            made.bstrVal = bstr_from_utf8(std::to_string(number));
        }
        break;
    default: return DISP_E_TYPEMISMATCH;
    }
    // Cleared only once the result is complete, so both pointers may name the same variant: a
    // string source has been converted or copied by now.
    VariantClear(to);
    *to = made;
    return S_OK;
}

com_connection_point::~com_connection_point()
{
    Clear();
}

HRESULT com_connection_point::QueryInterface(const IID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *out = static_cast<IConnectionPoint *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t com_connection_point::AddRef()
{
    // The point has no count of its own: a reference to it keeps its owner alive.
    return owner_->AddRef();
}

uint32_t com_connection_point::Release()
{
    return owner_->Release();
}

HRESULT com_connection_point::GetConnectionInterface(IID *iid)
{
    if (!iid)
        return E_POINTER;
    *iid = events_;
    return S_OK;
}

HRESULT com_connection_point::GetConnectionPointContainer(IConnectionPointContainer **out)
{
    if (!out)
        return E_POINTER;
    *out = owner_;
    owner_->AddRef();
    return S_OK;
}

HRESULT com_connection_point::Advise(IUnknown *sink, uint32_t *cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    // The reference QueryInterface adds is the one the list keeps until Unadvise or Clear. A sink
    // that does not know the event interface is still taken if it answers to IDispatch, since Fire
    // calls nothing but Invoke.
    void *events = nullptr;
    if (FAILED(sink->QueryInterface(events_, &events)) &&
        FAILED(sink->QueryInterface(IID_IDispatch, &events)))
        return CONNECT_E_CANNOTCONNECT;
    std::lock_guard<std::mutex> hold(lock_);
    *cookie = next_cookie_++;
    sinks_.emplace_back(*cookie, static_cast<IDispatch *>(events));
    return S_OK;
}

HRESULT com_connection_point::Unadvise(uint32_t cookie)
{
    IDispatch *sink = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
            if (it->first == cookie) {
                sink = it->second;
                sinks_.erase(it);
                break;
            }
    }
    if (!sink)
        return CONNECT_E_NOCONNECTION;
    // Released outside the lock: a last release can run the sink's destructor, which would wait
    // for ever if it came back to this point.
    sink->Release();
    return S_OK;
}

void com_connection_point::Fire(DISPID id, const std::vector<int32_t> &arguments)
{
    std::vector<IDispatch *> sinks;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Fire works on a snapshot with references of its own, so a sink may connect or disconnect
        // during Invoke without a deadlock and without a sink vanishing before its turn.
        for (auto &[cookie, sink] : sinks_) {
            sink->AddRef();
            sinks.push_back(sink);
        }
    }
    std::vector<VARIANT> values(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Automation passes arguments last first: {10, 20} is stored as values[0] = 20, values[1]
        // = 10.
        VARIANT &v = values[arguments.size() - 1 - i];
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = arguments[i];
    }
    DISPPARAMS parameters{values.data(), nullptr, static_cast<uint32_t>(values.size()), 0};
    for (IDispatch *sink : sinks) {
        sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
        sink->Release();
    }
}

void com_connection_point::Clear()
{
    std::vector<std::pair<uint32_t, IDispatch *>> sinks;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The swap empties the list in one step under the lock, and the releases follow outside
        // it.
        sinks.swap(sinks_);
    }
    for (auto &[cookie, sink] : sinks)
        sink->Release();
}

namespace {

struct registered_class {
    std::string name;
    CLSID clsid;
    com_class_factory factory;
};

std::mutex classes_lock;
std::vector<registered_class> &classes()
{
    // Made on first use, so a class can be registered from another file's static initialiser.
    static std::vector<registered_class> list;
    return list;
}

bool same_name(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

HRESULT CLSIDFromString(const char16_t *text, CLSID *clsid)
{
    const std::string name = bstr_to_utf8(text);
    *clsid = IID_NULL;
    unsigned a, b, c, d[8];
    // 38 characters are 32 hex digits, 4 hyphens and 2 braces, read as 11 numbers. Text that does
    // not fit is looked up as a class name, where the first match wins.
    if (name.size() == 38 &&
        std::sscanf(name.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &a, &b, &c, &d[0], &d[1], &d[2], &d[3],
                    &d[4], &d[5], &d[6], &d[7]) == 11) {
        *clsid = CLSID{a, static_cast<uint16_t>(b), static_cast<uint16_t>(c), {}};
        for (int i = 0; i < 8; ++i)
            clsid->Data4[i] = static_cast<uint8_t>(d[i]);
        return S_OK;
    }
    std::lock_guard<std::mutex> hold(classes_lock);
    for (const registered_class &k : classes())
        if (same_name(k.name, name)) {
            *clsid = k.clsid;
            return S_OK;
        }
    return CO_E_CLASSSTRING;
}

HRESULT CoCreateInstance(const CLSID &clsid, IUnknown *, uint32_t, const IID &iid, void **out)
{
    *out = nullptr;
    com_class_factory factory = nullptr;
    {
        std::lock_guard<std::mutex> hold(classes_lock);
        // There is no break, so the class registered last under a CLSID is the one created.
        for (const registered_class &k : classes())
            if (k.clsid == clsid)
                factory = k.factory;
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    IUnknown *object = factory();
    if (!object)
        return E_OUTOFMEMORY;
    const HRESULT status = object->QueryInterface(iid, out);
    // Gives up the maker's reference. The one QueryInterface added keeps the object alive for the
    // caller; if the interface was refused, the object goes here.
    object->Release();
    return status;
}

void com_standin_register_class(const char *name, const CLSID &clsid, com_class_factory factory)
{
    std::lock_guard<std::mutex> hold(classes_lock);
    classes().push_back({name ? name : "", clsid, factory});
}
