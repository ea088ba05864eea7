// Conversions between toolkit property values and automation values: values to dispatch
// parameters and back, one VARIANT to a value, BSTR arrays to toolkit strings, and the type
// code reported for an automation type. Dates go between the toolkit's date fields and the
// automation date directly, to the second, over the whole range both can carry.
#include <cmath>
#include <cstring>
#include <string>

#include "automation_internal.h"

namespace {

// By-reference texts, strings and dates are handed to the object through one holder of each
// kind for the whole process, so that a conversion needs no memory of its own for them.
BSTR text_holder = nullptr;
BSTR string_holder = nullptr;
DATE date_holder = 0;

int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

const int64_t epoch_days = days_from_civil(1899, 12, 30);

// One automation value made from a toolkit value, or a status.
int to_variant(ut_context *context, ut_prop_value &value, VARIANT &out)
{
    VariantInit(&out);
    const uint16_t type = value.type;
    switch (type) {
    case 0: out.vt = VT_ERROR; out.scode = DISP_E_PARAMNOTFOUND; return 0;
    case 1: out.vt = VT_BOOL; out.boolVal = static_cast<int16_t>(value.v.u32 & 0xFFFF); return 0;
    case 3: case 8: case 16: out.vt = VT_I2; out.iVal = static_cast<int16_t>(value.v.u16); return 0;
    case 4: case 5: case 6: case 9: case 10: case 11:
        out.vt = VT_I4; out.lVal = static_cast<int32_t>(value.v.u32); return 0;
    case 12: out.vt = VT_R8; out.dblVal = value.v.f64; return 0;
    case 13: case 20: {
        const char *text = type == 13 ? value.v.text : value.v.string.text;
        int32_t length = type == 13 ? -1 : value.v.string.length;
        if (!text && type == 13) return 1;
        std::string narrow = text ? (length < 0 ? std::string(text) : std::string(text, length)) : std::string();
        out.bstrVal = bstr_from_utf8(narrow);
        if (!out.bstrVal) return 2;
        out.vt = VT_BSTR;
        return 0;
    }
    case 14: out.vt = VT_BYREF; out.byref = uat_pointer(value); return 0;
    case 22: out.vt = VT_UNKNOWN; out.punkVal = static_cast<IUnknown *>(uat_pointer(value)); return 0;
    case 24: {
        auto *object = static_cast<uat_object *>(uat_pointer(value));
        out.vt = VT_DISPATCH;
        out.pdispVal = object ? object->dispatch : nullptr;
        return 0;
    }
    case 25: out.vt = VT_DATE; out.date = uat_date_to_variant(value); return 0;
    case 26: out.vt = VT_CY; std::memcpy(&out.cyVal, &value.v, 8); return 0;
    case 0x8001: out.vt = VT_BOOL | VT_BYREF; out.pboolVal = reinterpret_cast<int16_t *>(&value.v.u16); return 0;
    case 0x8003: case 0x8008: case 0x8010:
        out.vt = VT_I2 | VT_BYREF; out.piVal = reinterpret_cast<int16_t *>(&value.v.u16); return 0;
    case 0x8004: case 0x8005: case 0x8006: case 0x8009: case 0x800A: case 0x800B:
        out.vt = VT_I4 | VT_BYREF; out.plVal = reinterpret_cast<int32_t *>(&value.v.u32); return 0;
    case 0x800C: out.vt = VT_R8 | VT_BYREF; out.pdblVal = &value.v.f64; return 0;
    case 0x800D: case 0x8014: {
        BSTR &holder = type == 0x800D ? text_holder : string_holder;
        SysFreeString(holder);
        const char *text = type == 0x800D ? value.v.text : value.v.string.text;
        int32_t length = type == 0x800D ? -1 : value.v.string.length;
        std::string narrow = text ? (length < 0 ? std::string(text) : std::string(text, length)) : std::string();
        holder = bstr_from_utf8(narrow);
        if (!holder) return 2;
        out.vt = VT_BSTR | VT_BYREF;
        out.pbstrVal = &holder;
        return 0;
    }
    case 0x8016: out.vt = VT_UNKNOWN | VT_BYREF; out.ppunkVal = reinterpret_cast<IUnknown **>(&value.v.bytes.data); return 0;
    case 0x8018: {
        auto *object = static_cast<uat_object *>(uat_allocate(context, sizeof(uat_object)));
        if (!object) return 12;
        *object = uat_object{};
        uat_set_pointer(value, object);
        out.vt = VT_DISPATCH | VT_BYREF;
        out.ppdispVal = &object->dispatch;
        return 0;
    }
    case 0x8019:
        date_holder = uat_date_to_variant(value);
        out.vt = VT_DATE | VT_BYREF;
        out.pdate = &date_holder;
        return 0;
    case 0x801A: out.vt = VT_CY | VT_BYREF; out.pcyVal = reinterpret_cast<int64_t *>(&value.v); return 0;
    case 0x8000: return 1;
    default: return 4;
    }
}

// The text of a BSTR as a toolkit string in the application's character set.
int bstr_to_string(ut_context *context, BSTR text, ut_tkstring &out)
{
    out = ut_tkstring{nullptr, 0, 0};
    if (!text || !SysStringLen(text)) return 0;
    const std::string narrow = bstr_to_utf8(text);
    auto *buffer = static_cast<char *>(uat_allocate(context, narrow.size() + 1));
    if (!buffer) return 12;
    std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
    out.text = buffer;
    out.length = static_cast<int32_t>(narrow.size());
    return 0;
}

// A 32-bit integer from a single-precision number, truncated toward zero; a number outside
// the 32-bit range has no such form.
bool truncate_float(float number, uint32_t &out)
{
    if (!(number > -2147483649.0f && number < 2147483648.0f)) return false;
    out = static_cast<uint32_t>(static_cast<int32_t>(number));
    return true;
}

} // namespace

DATE uat_date_to_variant(const ut_prop_value &value)
{
    const auto &f = value.v.mixed;
    const int64_t days = days_from_civil(f.u16, f.u8x5[0] ? f.u8x5[0] : 1, f.u8x5[1] ? f.u8x5[1] : 1) - epoch_days;
    const double fraction = (f.u8x5[2] * 3600.0 + f.u8x5[3] * 60.0 + f.u8x5[4]) / 86400.0;
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

int uat_date_from_variant(DATE date, ut_prop_value &out)
{
    if (!std::isfinite(date) || std::fabs(date) > 2.5e7) return 1;
    int64_t days = static_cast<int64_t>(std::trunc(date));
    int64_t seconds = std::llround(std::fabs(date - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    int64_t year;
    unsigned month, day;
    civil_from_days(days + epoch_days, year, month, day);
    if (year < 0 || year > 65535) return 1;
    out.type = 25;
    out.v.mixed.u16 = static_cast<uint16_t>(year);
    out.v.mixed.u8x5[0] = static_cast<uint8_t>(month);
    out.v.mixed.u8x5[1] = static_cast<uint8_t>(day);
    out.v.mixed.u8x5[2] = static_cast<uint8_t>(seconds / 3600);
    out.v.mixed.u8x5[3] = static_cast<uint8_t>(seconds / 60 % 60);
    out.v.mixed.u8x5[4] = static_cast<uint8_t>(seconds % 60);
    return 0;
}

extern "C" {

int uatuUtplpToDispparams(ut_context *context, ut_prop_value *values, int32_t count, const DISPID *named,
                          int32_t named_count, DISPPARAMS *out)
{
    if (!out) return 3;
    if (count < 0 || named_count < 0 || (count && !values) || (named_count && !named)) return 3;
    VARIANT *arguments = nullptr;
    DISPID *names = nullptr;
    if (count) {
        arguments = static_cast<VARIANT *>(uat_allocate(context, sizeof(VARIANT) * count));
        if (!arguments) return 12;
        std::memset(arguments, 0, sizeof(VARIANT) * count);
    }
    if (named_count) {
        names = static_cast<DISPID *>(uat_allocate(context, sizeof(DISPID) * named_count));
        if (!names) {
            uat_free(context, arguments);
            return 12;
        }
        std::memset(names, 0, sizeof(DISPID) * named_count);
    }
    for (int32_t i = 0; i < count; ++i) {
        if (int status = to_variant(context, values[i], arguments[count - 1 - i]); status != 0) {
            for (int32_t k = 0; k < i; ++k)
                if (arguments[count - 1 - k].vt == VT_BSTR) SysFreeString(arguments[count - 1 - k].bstrVal);
            uat_free(context, arguments);
            uat_free(context, names);
            return status;
        }
    }
    for (int32_t j = 0; j < named_count; ++j) names[named_count - 1 - j] = named[j];
    out->rgvarg = arguments;
    out->rgdispidNamedArgs = names;
    out->cArgs = static_cast<uint32_t>(count);
    out->cNamedArgs = static_cast<uint32_t>(named_count);
    return 0;
}

int uatuFreeDispparams(ut_context *context, DISPPARAMS *parameters)
{
    if (!parameters) return 3;
    for (uint32_t i = 0; parameters->rgvarg && i < parameters->cArgs; ++i)
        if (parameters->rgvarg[i].vt == VT_BSTR) SysFreeString(parameters->rgvarg[i].bstrVal);
    uat_free(context, parameters->rgvarg);
    uat_free(context, parameters->rgdispidNamedArgs);
    *parameters = DISPPARAMS{};
    return 0;
}

int uatuVariantToUtplp(ut_context *context, VARIANT *variant, ut_prop_value *out)
{
    if (!variant || !out) return 3;
    ut_prop_value value{};
    const VARTYPE vt = variant->vt;
    if (vt & VT_ARRAY) return 1;
    switch (vt) {
    case VT_EMPTY: case VT_NULL: value.type = 0; break;
    case VT_I2: value.type = 8; value.v.u16 = static_cast<uint16_t>(variant->iVal); break;
    case VT_I4: case VT_ERROR: value.type = 9; value.v.u32 = static_cast<uint32_t>(variant->lVal); break;
    case VT_R4:
        value.type = 9;
        if (!truncate_float(variant->fltVal, value.v.u32)) return 4;
        break;
    case VT_R8: value.type = 12; value.v.f64 = variant->dblVal; break;
    case VT_CY: value.type = 26; std::memcpy(&value.v, &variant->cyVal, 8); break;
    case VT_DATE:
        if (uat_date_from_variant(variant->date, value)) return 4;
        break;
    case VT_BSTR:
        value.type = 20;
        if (int status = bstr_to_string(context, variant->bstrVal, value.v.string); status) return status;
        SysFreeString(variant->bstrVal);
        variant->bstrVal = nullptr;
        variant->vt = VT_EMPTY;
        break;
    case VT_DISPATCH: {
        auto *object = static_cast<uat_object *>(uat_allocate(context, sizeof(uat_object)));
        if (!object) return 12;
        *object = uat_object{variant->pdispVal, nullptr};
        value.type = 24;
        uat_set_pointer(value, object);
        break;
    }
    case VT_BOOL: value.type = 1; value.v.u32 = static_cast<uint32_t>(static_cast<int32_t>(variant->boolVal)); break;
    case VT_UNKNOWN: value.type = 22; uat_set_pointer(value, variant->punkVal); break;
    case VT_VARIANT: case VT_EMPTY | VT_BYREF: case VT_NULL | VT_BYREF: return 1;
    case VT_I2 | VT_BYREF: value.type = 0x8008; value.v.u16 = static_cast<uint16_t>(*variant->piVal); break;
    case VT_I4 | VT_BYREF: case VT_ERROR | VT_BYREF:
        value.type = 0x8009; value.v.u32 = static_cast<uint32_t>(*variant->plVal); break;
    case VT_R4 | VT_BYREF:
        value.type = 0x8009;
        if (!truncate_float(*variant->pfltVal, value.v.u32)) return 4;
        break;
    case VT_R8 | VT_BYREF: value.type = 0x800C; value.v.f64 = *variant->pdblVal; break;
    case VT_CY | VT_BYREF: value.type = 0x801A; std::memcpy(&value.v, variant->pcyVal, 8); break;
    case VT_DATE | VT_BYREF:
        if (uat_date_from_variant(*variant->pdate, value)) return 4;
        value.type = 0x8019;
        break;
    case VT_BSTR | VT_BYREF:
        value.type = 0x8014;
        if (int status = bstr_to_string(context, *variant->pbstrVal, value.v.string); status) return status;
        if (*variant->pbstrVal != text_holder && *variant->pbstrVal != string_holder) {
            SysFreeString(*variant->pbstrVal);
            *variant->pbstrVal = nullptr;
        }
        break;
    case VT_DISPATCH | VT_BYREF: {
        value.type = 0x8018;
        if (*variant->ppdispVal) {
            auto *object = static_cast<uat_object *>(uat_allocate(context, sizeof(uat_object)));
            if (!object) return 12;
            *object = uat_object{*variant->ppdispVal, nullptr};
            uat_set_pointer(value, object);
        }
        break;
    }
    case VT_BOOL | VT_BYREF:
        value.type = 0x8001;
        value.v.u32 = static_cast<uint32_t>(static_cast<int32_t>(*variant->pboolVal));
        break;
    case VT_VARIANT | VT_BYREF: {
        auto *inner = static_cast<ut_prop_value *>(uat_allocate(context, sizeof(ut_prop_value)));
        if (!inner) return 12;
        *inner = ut_prop_value{};
        if (int status = uatuVariantToUtplp(context, variant->pvarVal, inner); status) {
            uat_free(context, inner);
            return status;
        }
        value.type = 0x800E;
        uat_set_pointer(value, inner);
        break;
    }
    case VT_UNKNOWN | VT_BYREF: value.type = 0x8016; uat_set_pointer(value, *variant->ppunkVal); break;
    default: return 0;
    }
    *out = value;
    return 0;
}

int uatuDispparamsToUtplp(ut_context *context, DISPPARAMS *parameters, ut_prop_value **values, int32_t *count,
                          DISPID **named, int32_t *named_count)
{
    if (!parameters) return 3;
    const int32_t n = static_cast<int32_t>(parameters->cArgs);
    const int32_t m = static_cast<int32_t>(parameters->cNamedArgs);
    ut_prop_value *made = nullptr;
    DISPID *ids = nullptr;
    if (values && n) {
        made = static_cast<ut_prop_value *>(uat_allocate(context, sizeof(ut_prop_value) * n));
        if (!made) return 12;
        std::memset(made, 0, sizeof(ut_prop_value) * n);
    }
    if (named && m) {
        ids = static_cast<DISPID *>(uat_allocate(context, sizeof(DISPID) * m));
        if (!ids) {
            uat_free(context, made);
            return 12;
        }
    }
    for (int32_t i = 0; made && i < n; ++i) {
        if (int status = uatuVariantToUtplp(context, &parameters->rgvarg[n - 1 - i], &made[i]); status) {
            uatuFreeUtplp(context, made, i);
            uat_free(context, ids);
            return status;
        }
    }
    for (int32_t j = 0; ids && j < m; ++j) ids[j] = parameters->rgdispidNamedArgs[m - 1 - j];
    if (values) *values = made;
    if (count) *count = n;
    if (named) *named = ids;
    if (named_count) *named_count = m;
    return 0;
}

int uatuFreeUtplp(ut_context *context, ut_prop_value *values, int32_t count)
{
    for (int32_t i = 0; values && i < count; ++i)
        if (values[i].type == 20 || values[i].type == 0x8014) uat_free(context, values[i].v.string.text);
    uat_free(context, values);
    return 0;
}

int uatuBSTRToUist(ut_context *context, BSTR *texts, ut_tkstring *out, int32_t count)
{
    if (count == 0) return 0;
    if (!texts || !out || count < 0) return 1;
    for (int32_t i = 0; i < count; ++i) {
        if (int status = bstr_to_string(context, texts[i], out[i]); status) {
            for (int32_t k = 0; k < i; ++k) uat_free(context, out[k].text);
            return status;
        }
    }
    return 0;
}

int uatuFreeUist(ut_context *context, ut_tkstring *string)
{
    if (!string) return 0;
    uat_free(context, string->text);
    uat_free(context, string);
    return 0;
}

uint16_t uatuUtplFromVARTYPE(ut_context *, VARTYPE type)
{
    switch (type) {
    case VT_I2: return 8;
    case VT_I4: case VT_ERROR: return 9;
    case VT_BSTR: return 20;
    case VT_BOOL: return 1;
    case VT_UNKNOWN: return 22;
    case VT_I2 | VT_BYREF: return 0x8008;
    case VT_I4 | VT_BYREF: case VT_ERROR | VT_BYREF: return 0x8009;
    case VT_BSTR | VT_BYREF: return 0x8014;
    case VT_BOOL | VT_BYREF: return 0x8001;
    case VT_UNKNOWN | VT_BYREF: return 0x8016;
    default: return 0;
    }
}

} // extern "C"
