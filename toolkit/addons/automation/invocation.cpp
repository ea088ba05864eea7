// Properties and methods of automation objects: property get and put, method calls with an
// argument list (by-reference texts, strings and dates read back), and the statuses of failed
// invocations; and the look-ups over a class description's methods and properties.
#include "automation_internal.h"

namespace {

constexpr LCID system_default_locale = 1024;

// One row of the map from an automation failure to the layer's own status number.
struct dispatch_status {
    HRESULT result;
    int status;
};
// Searched row by row by uat_invoke_status. Its 4146 row is reached when the caller passes no
// EXCEPINFO, because an exception with one is answered before the search.
constexpr dispatch_status dispatch_statuses[] = {
    {DISP_E_BADPARAMCOUNT, 4144}, {DISP_E_BADVARTYPE, 4145}, {DISP_E_EXCEPTION, 4146},
    {DISP_E_MEMBERNOTFOUND, 4147}, {DISP_E_NONAMEDARGS, 4148}, {DISP_E_OVERFLOW, 4149},
    {DISP_E_PARAMNOTFOUND, 4150}, {DISP_E_TYPEMISMATCH, 4151}, {DISP_E_UNKNOWNINTERFACE, 4152},
    {DISP_E_UNKNOWNLCID, 4153}, {DISP_E_PARAMNOTOPTIONAL, 4154},
};

// Returns a pointer into the class's own array, so the result stays the property of the class and
// must not be freed. A null class ends the loop at its first test and gives nullptr, the same
// answer as an unknown id.
uat_method *find_method(uat_class *klass, DISPID id)
{
    for (int32_t i = 0; klass && i < klass->method_count; ++i)
        if (klass->methods[i].id == id) return &klass->methods[i];
    return nullptr;
}

uat_property *find_property(uat_class *klass, DISPID id)
{
    for (int32_t i = 0; klass && i < klass->property_count; ++i)
        if (klass->properties[i].id == id) return &klass->properties[i];
    return nullptr;
}

// A new record holding a copy of the documentation string, or none for none.
int copy_doc(ut_context *context, const ut_tkstring *from, ut_tkstring **to)
{
    *to = nullptr;
    if (!from) return 0;
    // The caller owns both blocks made here, the record and its text. uatmf and uatpf give them
    // back through uatuFreeUist.
    auto *record = static_cast<ut_tkstring *>(uat_allocate(context, sizeof(ut_tkstring)));
    if (!record) return 12;
    *record = ut_tkstring{nullptr, 0, from->charset};
    if (from->text) {
        // The extra byte holds the terminator. It also keeps the size above zero: an empty text of
        // length 0 asks for 1 byte, while uat_allocate answers a size of 0 with nullptr, which
        // would read as out of memory here.
        auto *text = static_cast<char *>(uat_allocate(context, from->length + 1));
        if (!text) {
            // The record goes back before the failure is reported, and *to is still null, so the
            // caller has nothing to release.
            uat_free(context, record);
            return 12;
        }
        std::memcpy(text, from->text, from->length);
        text[from->length] = 0;
        record->text = text;
        record->length = from->length;
    }
    *to = record;
    return 0;
}

} // namespace

// Turns a failed Invoke into a status and uses up the strings in info. The exception record is
// written for DISP_E_EXCEPTION alone; after another failure it keeps what the caller had in it, so
// clear it before the call if it will be read afterwards.
int uat_invoke_status(ut_context *context, HRESULT result, EXCEPINFO *info, uat_exception *exception)
{
    if (result == DISP_E_EXCEPTION && info) {
        // An object may postpone filling in the record. Its callback has to run before a field is
        // read, or the code and description could still be blank.
        if (info->pfnDeferredFillIn) reinterpret_cast<HRESULT (*)(EXCEPINFO *)>(info->pfnDeferredFillIn)(info);
        if (exception) {
            // An object reports its error in wCode or in scode. A zero wCode means the other one
            // counts: wCode 0 with scode 0x800A0001 gives code 0x800A0001.
            exception->code = info->wCode ? info->wCode : info->scode;
            // Emptied first, so an exception without a description leaves an empty text and not
            // old contents. A text stored below belongs to the caller, who frees it.
            exception->description = ut_tkstring{nullptr, 0, 0};
            if (info->bstrDescription) {
                BSTR text = info->bstrDescription;
                uatuBSTRToUist(context, &text, &exception->description, 1);
            }
        }
        // The caller of Invoke owns these three strings, so they are freed even when no exception
        // record was asked for. SysFreeString accepts null. The description has to be converted
        // before this point.
        SysFreeString(info->bstrSource);
        SysFreeString(info->bstrDescription);
        SysFreeString(info->bstrHelpFile);
        return 4146;
    }
    for (const auto &row : dispatch_statuses)
        if (row.result == result) return row.status;
    // A failure without a row, such as E_NOTIMPL, becomes the general status 1.
    return 1;
}

extern "C" {

// Reads a property with an empty argument list and converts the answer into out. Beyond the
// invocation statuses it can return whatever uatuVariantToUtplp reports for a value it can't
// convert.
int uatpgv(ut_context *context, uat_object *object, DISPID id, ut_prop_value *out, uat_exception *exception)
{
    if (!object || !object->dispatch || !out) return 3;
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    const HRESULT h = object->dispatch->Invoke(id, IID_NULL, system_default_locale, DISPATCH_PROPERTYGET, &none,
                                               &result, &info, nullptr);
    if (FAILED(h)) return uat_invoke_status(context, h, &info, exception);
    const int status = uatuVariantToUtplp(context, &result, out);
    // The result may hold a string or an interface reference that this function owns. It is
    // released after the conversion has read it, whether or not the conversion worked.
    VariantClear(&result);
    return status;
}

int uatpsv(ut_context *context, uat_object *object, DISPID id, ut_prop_value *value, uat_exception *exception)
{
    if (!object || !object->dispatch || !value) return 3;
    DISPPARAMS parameters{};
    // Automation requires the new value of a property put to be a named argument with the id
    // DISPID_PROPERTYPUT; an object may refuse the call without it.
    const DISPID put = DISPID_PROPERTYPUT;
    if (int status = uatuUtplpToDispparams(context, value, 1, &put, 1, &parameters); status == 1) return 1;
    EXCEPINFO info{};
    const HRESULT h = object->dispatch->Invoke(id, IID_NULL, system_default_locale, DISPATCH_PROPERTYPUT,
                                               &parameters, nullptr, &info, nullptr);
    // The parameters were built for this one call and are released before the outcome is looked
    // at, so success and failure share the same clean-up.
    uatuFreeDispparams(context, &parameters);
    return FAILED(h) ? uat_invoke_status(context, h, &info, exception) : 0;
}

// Calls a method, then copies changed by-reference values back into the caller's list before the
// parameters are freed. A null or empty list calls the method without arguments. A missing object
// gives 1 here, where the property calls give 3.
int uatmiv(ut_context *context, uat_object *object, DISPID id, uat_arglist *arguments, uat_exception *exception)
{
    if (!object || !object->dispatch) return 1;
    // Named arguments are not passed by this call: a list that carries them is refused
    // rather than called with part of what the caller meant.
    if (arguments && arguments->named_count) return 1;
    DISPPARAMS parameters{};
    if (arguments && arguments->count) {
        const int status =
            uatuUtplpToDispparams(context, arguments->values, arguments->count, nullptr, 0, &parameters);
        if (status == 1) return 1;
    }
    EXCEPINFO info{};
    VARIANT result;
    VariantInit(&result);
    const HRESULT h = object->dispatch->Invoke(id, IID_NULL, system_default_locale, DISPATCH_METHOD, &parameters,
                                               &result, &info, nullptr);
    // The method's return value is received and dropped, since this call has no parameter to hand
    // it back through.
    VariantClear(&result);
    // By-reference texts, strings and dates come back through their holders.
    for (uint32_t slot = 0; arguments && slot < parameters.cArgs; ++slot) {
        // DISPPARAMS holds arguments last first, so the index is mirrored: with two arguments,
        // slot 0 belongs to values[1] and slot 1 to values[0].
        ut_prop_value &value = arguments->values[parameters.cArgs - 1 - slot];
        VARIANT &variant = parameters.rgvarg[slot];
        // Both sides must agree, the kind in the list and the type of the variant. Other arguments
        // are left as the caller passed them.
        if (value.type == 0x8019 && variant.vt == (VT_DATE | VT_BYREF)) {
            uat_date_from_variant(*variant.pdate, value);
            // Set again after the conversion so that the entry stays a by-reference date, 25 +
            // 0x8000 = 0x8019, and can be passed in another call.
            value.type = 0x8019;
        } else if ((value.type == 0x800D || value.type == 0x8014) && variant.vt == (VT_BSTR | VT_BYREF)) {
            // A temporary toolkit text. The list entry gets its own duplicate in one of the two
            // forms below, and the temporary is freed at the end of the block.
            ut_tkstring text{};
            if (uatuBSTRToUist(context, variant.pbstrVal, &text, 1) == 0) {
                if (value.type == 0x800D) {
                    char *copy = nullptr;
                    utstdtt(context, nullptr, &copy, nullptr, text.text ? text.text : "", text.length);
                    // The old text is released with the toolkit's own function, so the list must
                    // own it. Entries added with uatalpa meet this, because the list keeps its own
                    // copy; a literal stored directly in values would not.
                    if (value.v.text) utsttfr(context, nullptr, value.v.text);
                    value.v.text = copy;
                } else {
                    ut_tkstring copy{nullptr, 0, 0};
                    if (text.text) utstdup(context, nullptr, &copy, &text);
                    if (value.v.string.text) utstfre(context, nullptr, &value.v.string);
                    value.v.string = copy;
                }
                uat_free(context, text.text);
            }
        }
    }
    // Must stay below the loop, which reads dates and strings through pointers held in these
    // parameters.
    uatuFreeDispparams(context, &parameters);
    return FAILED(h) ? uat_invoke_status(context, h, &info, exception) : 0;
}

int uatmgc(ut_context *, uat_class *klass, int32_t *count)
{
    if (!klass || !count) return 1;
    *count = klass->method_count;
    return 0;
}

int uatpgc(ut_context *, uat_class *klass, int32_t *count)
{
    if (!klass || !count) return 3;
    *count = klass->property_count;
    return 0;
}

// Looks up all names even after a miss: an unknown one gets -2 and turns the overall status into
// 4147, while the others still get their ids. A count of 0 succeeds before the pointers are
// checked.
int uatmid(ut_context *, uat_class *klass, int32_t count, const ut_quark *names, DISPID *ids)
{
    if (count == 0) return 0;
    if (!klass || !names || !ids) return 1;
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        ids[i] = -2;
        for (int32_t k = 0; k < klass->method_count; ++k)
            if (klass->methods[k].name == names[i]) ids[i] = klass->methods[k].id;
        if (ids[i] == -2) status = 4147;
    }
    return status;
}

int uatpid(ut_context *, uat_class *klass, int32_t count, const ut_quark *names, DISPID *ids)
{
    if (count == 0) return 0;
    if (!klass || !names || !ids) return 3;
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        ids[i] = -1;
        // A separate flag records the match, so a property whose own id is -1 still counts as
        // found.
        bool found = false;
        for (int32_t k = 0; k < klass->property_count; ++k)
            if (klass->properties[k].name == names[i]) {
                ids[i] = klass->properties[k].id;
                found = true;
            }
        if (!found) status = 4177;
    }
    return status;
}

// The caller sets out->mask to choose the fields; the rest of the record is left untouched.
// Release the result with uatmf and the same mask.
int uatmg(ut_context *context, uat_class *klass, DISPID id, uat_method *out)
{
    if (!klass || !out) return 3;
    const uat_method *method = find_method(klass, id);
    if (!method) return 4155;
    const uint32_t mask = out->mask;
    // The documentation comes first because its copy can run out of memory. At that point no name
    // has been taken, so the early return leaves nothing to drop.
    if (mask & 0x2) {
        if (int status = copy_doc(context, method->doc, &out->doc); status) return status;
    }
    if (mask & 0x1) out->name = utqkcp(context, method->name);
    if (mask & 0x8) out->id = method->id;
    if (mask & 0x10) out->param_count = method->param_count;
    // Shared with the class and not copied, so it must not be freed by the caller; uatmf leaves it
    // alone.
    if (mask & 0x20) out->params = method->params;
    return 0;
}

// Releases what the mask says uatmg filled in, so the mask must not change between the two calls.
// The record itself stays with the caller, and the cleared pointers make a second call harmless.
int uatmf(ut_context *context, uat_method *method)
{
    if (!method) return 3;
    if ((method->mask & 0x1) && method->name) utqkd(context, method->name);
    if ((method->mask & 0x2) && method->doc) uatuFreeUist(context, method->doc);
    method->name = nullptr;
    method->doc = nullptr;
    return 0;
}

int uatpg(ut_context *context, uat_class *klass, DISPID id, uat_property *out)
{
    if (!klass || !out) return 3;
    const uat_property *property = find_property(klass, id);
    if (!property) return 4176;
    // The bits differ from those of a method: here 0x4 selects the id, which is 0x8 in uatmg.
    const uint32_t mask = out->mask;
    if (mask & 0x2) {
        if (int status = copy_doc(context, property->doc, &out->doc); status) return status;
    }
    if (mask & 0x1) out->name = utqkcp(context, property->name);
    if (mask & 0x4) out->id = property->id;
    if (mask & 0x8) out->type = property->type;
    if (mask & 0x10) out->flags = property->flags;
    return 0;
}

int uatpf(ut_context *context, uat_property *property)
{
    if (!property) return 3;
    if ((property->mask & 0x1) && property->name) utqkd(context, property->name);
    if ((property->mask & 0x2) && property->doc) uatuFreeUist(context, property->doc);
    property->name = nullptr;
    property->doc = nullptr;
    return 0;
}

int uatmac(ut_context *, uat_class *klass, DISPID id, int32_t *count)
{
    if (!klass || !count) return 3;
    const uat_method *method = find_method(klass, id);
    if (!method) return 4155;
    *count = method->param_count;
    return 0;
}

int uatmaid(ut_context *, uat_class *klass, DISPID id, int32_t count, const ut_quark *names, DISPID *ids)
{
    // Null arrays are accepted with a count of 0, but the class and method are still checked,
    // unlike in uatmid.
    if (!klass || (count && (!names || !ids))) return 3;
    const uat_method *method = find_method(klass, id);
    if (!method) return 4155;
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        ids[i] = -2;
        for (int32_t k = 0; k < method->param_count; ++k)
            if (method->params[k].name == names[i]) ids[i] = method->params[k].id;
        if (ids[i] == -2) status = 4147;
    }
    return status;
}

// Writes one record per parameter, so out needs room for the number uatmac reports. The caller
// owns each copied name and drops it with utqkd.
int uatmag(ut_context *context, uat_class *klass, DISPID id, const uint32_t *masks, uat_param *out)
{
    if (!klass || !out) return 3;
    const uat_method *method = find_method(klass, id);
    if (!method) return 4155;
    for (int32_t i = 0; i < method->param_count; ++i) {
        const uat_param &from = method->params[i];
        // A missing or zero mask means the fields the description itself holds. With masks {0,
        // 0x4} the first parameter is copied in full as described and the second gives just its
        // id.
        const uint32_t mask = masks && masks[i] ? masks[i] : from.mask;
        out[i].mask = mask;
        if (mask & 0x1) out[i].name = utqkcp(context, from.name);
        if (mask & 0x4) out[i].id = from.id;
        if (mask & 0x8) out[i].type = from.type;
        if (mask & 0x10) out[i].required = from.required;
    }
    return 0;
}

} // extern "C"
