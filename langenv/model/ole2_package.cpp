// The package OLE2: automation objects driven from Quarro by name. Objects and argument lists
// are host objects of the session, held by Quarro code as handle numbers (a 32-bit value cannot
// hold their addresses); an object's handle owns one reference, given up by RELEASE_OBJ or at
// the session's end. The calls themselves go through the operating-system layer
// (sdeoleCCreateObj, sdeoleCInvoke); the code of the last failure is a property of the
// common-area context, shared by its sessions.
//
// Entry points: sdeoleregistericds and the interface functions sdeoleArglNew ... sdeoleGetInt.
#include "model_internal.h"

#include "kolvane.h"
#include "numdate.h"
#include "win_com.h"
#include "sde.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

enum : int32_t { OLE_FAILURE = 305500 };
constexpr int32_t kOleIndex = 24;
enum : uint8_t { ITEM_TEXT = 0, ITEM_NUMBER = 1, ITEM_OBJECT = 2, ITEM_BOOLEAN = 3, ITEM_EMPTY = 5 };

// One argument of a list (16 bytes from the common-area allocator).
struct ole_item {
    uint8_t kind;
    union {
        char *text;
        double number;
        void *object;
        int32_t boolean;
    };
};
static_assert(sizeof(ole_item) == 16, "an argument item is 16 bytes");

struct ole_call {
    void *call;
    uint32_t arguments = 0;
    ca_context *c = nullptr;
    dep_session_context *cx = nullptr;
    dep_argword w[12] = {};
    const depcr_param *params = nullptr;
    int32_t count = 0;

    // The slot of parameter i.
    uint32_t slot(int32_t i) const
    {
        uint32_t at = 0;
        for (int32_t k = 0; k < i; ++k)
            at += (params[k].type == DEP_ARG_CHAR || params[k].type == DEP_ARG_NUMBER) && params[k].mode == DEP_MODE_IN
                      ? 1
                      : params[k].type == DEP_ARG_DATE ? 3 : 2;
        return at;
    }
};

uint32_t last_failure_id() { return caxidencode("deole", 0); }

void free_block(ca_context *c, uintptr_t value) { dep_free(c, reinterpret_cast<void *>(value)); }

// Records a nonzero automation code as the last failure.
void record(ca_context *c, uint32_t code)
{
    if (!code)
        return;
    auto *block = static_cast<uint32_t *>(dep_alloc(c, 4));
    if (!block)
        return;
    *block = code;
    caxprset(c, last_failure_id(), reinterpret_cast<uintptr_t>(block), free_block);
}

// Reads the call's arguments; false (nothing raised) when the session or an argument cannot be
// had.
bool begin(void *call, uint32_t arguments, const depcr_param *params, int32_t count, ole_call *o)
{
    o->call = call;
    o->arguments = arguments;
    o->params = params;
    o->count = count;
    depcr_request r{};
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    o->c = r.context;
    o->cx = r.session ? dep_cx(r.session) : nullptr;
    return o->cx && depcrload(call, arguments, params, count, o->w, 12) == 0;
}

// A handle argument: its number, 0 for null.
int32_t handle_of(ole_call &o, int32_t i)
{
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    if (depbiget(o.c, o.w, o.slot(i), DEP_MODE_IN, &r) != 0 || r.null_flag)
        return 0;
    return r.value;
}

void *object_of(ole_call &o, int32_t i)
{
    return dep_host_handle_object(o.cx, DEP_HOST_OLE_OBJECT, handle_of(o, i));
}

ca_list *list_of(ole_call &o, int32_t i)
{
    return static_cast<ca_list *>(dep_host_handle_object(o.cx, DEP_HOST_OLE_LIST, handle_of(o, i)));
}

bool text_of(ole_call &o, int32_t i, std::string *out) { return dep_text_argument(o.c, o.w, o.slot(i), out); }

bool number_of(ole_call &o, int32_t i, double *out)
{
    depnu_request r{};
    r.mask = 0x1 | 0x2;
    if (depnuget(o.c, o.w, o.slot(i), DEP_MODE_IN, &r) != 0 || r.null_flag || !r.value)
        return false;
    *out = dep_number_to_double(r.value);
    dep_free(o.c, r.value);
    return true;
}

bool boolean_of(ole_call &o, int32_t i, int32_t *out)
{
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    if (depboget(o.c, o.w, o.slot(i), DEP_MODE_IN, &r) != 0)
        return false;
    *out = r.null_flag ? 0 : r.value;
    return true;
}

// Writes a handle result and stores it back into the run's vector.
bool set_handle(ole_call &o, int32_t i, int32_t handle)
{
    depbi_request r{};
    r.mask = 0x2;
    r.value = handle;
    return depbiset(o.c, o.w, o.slot(i), DEP_MODE_OUT, &r) == 0 &&
           depcrstore(o.call, o.arguments, o.params, o.count, o.w) == 0;
}

void free_item(ca_context *c, ole_item *item)
{
    if (item && item->kind == ITEM_TEXT)
        dep_free(c, item->text);
    dep_free(c, item);
}

void free_list(ca_context *c, ca_list *list)
{
    for (int32_t i = 0; i < calpnitems(c, list); ++i)
        free_item(c, reinterpret_cast<ole_item *>(calpitem(c, list, i)));
    calpdestroy(c, list);
}

// Adds an item at `at` (-2 the end); false when it cannot be made.
bool add_item(ca_context *c, ca_list *list, const ole_item &value, int32_t at)
{
    auto *item = static_cast<ole_item *>(dep_alloc(c, sizeof(ole_item)));
    if (!item)
        return false;
    *item = value;
    if (calpinsert(c, list, at, reinterpret_cast<uintptr_t>(item)) != 0) {
        dep_free(c, item);
        return false;
    }
    return true;
}

// The automation argument block of a list: its items in reverse order, with the property put's
// named argument when asked for. Frees what it made when it goes.
struct argument_block {
    std::vector<VARIANT> values;
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params{nullptr, nullptr, 0, 0};

    argument_block(ca_context *c, ca_list *list, bool put)
    {
        const int32_t n = list ? calpnitems(c, list) : 0;
        values.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const auto *item = reinterpret_cast<const ole_item *>(calpitem(c, list, i));
            VARIANT &v = values[static_cast<size_t>(n - 1 - i)];
            VariantInit(&v);
            switch (item ? item->kind : static_cast<uint8_t>(ITEM_EMPTY)) {
            case ITEM_TEXT:
                v.vt = VT_BSTR;
                v.bstrVal = sdeole_system_string(item->text);
                break;
            case ITEM_NUMBER:
                v.vt = VT_R8;
                v.dblVal = item->number;
                break;
            case ITEM_OBJECT:
                v.vt = VT_UNKNOWN;
                v.punkVal = static_cast<IUnknown *>(item->object);
                break;
            case ITEM_BOOLEAN:
                v.vt = VT_BOOL;
                v.boolVal = static_cast<int16_t>(item->boolean & 0xFFFF);
                break;
            default: break;
            }
        }
        params.rgvarg = values.empty() ? nullptr : values.data();
        params.cArgs = static_cast<uint32_t>(n);
        if (put) {
            params.rgdispidNamedArgs = &put_id;
            params.cNamedArgs = 1;
        }
    }
    ~argument_block()
    {
        // Objects in the block are the list's, not referenced: only the strings are ours.
        for (VARIANT &v : values)
            if (v.vt == VT_BSTR)
                SysFreeString(v.bstrVal);
    }
};

enum result_kind { RESULT_NUMBER, RESULT_TEXT, RESULT_OBJECT, RESULT_BOOLEAN };

const depcr_param kObjectNameList[3] = {
    {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};

// The typed call operations: a property read (get) or a method call with a result, converted
// and written as the function's result; any failure raises OLE_FAILURE, a nonzero automation
// code recorded first.
void typed_call(void *call, uint32_t arguments, bool get, result_kind kind)
{
    depcr_param params[4] = {kObjectNameList[0], kObjectNameList[1], kObjectNameList[2],
                             {kind == RESULT_NUMBER   ? DEP_ARG_NUMBER
                              : kind == RESULT_TEXT   ? DEP_ARG_CHAR
                              : kind == RESULT_BOOLEAN ? DEP_ARG_BOOLEAN
                                                       : DEP_ARG_BINARY_INTEGER,
                              DEP_MODE_OUT}};
    ole_call o;
    if (!begin(call, arguments, params, 4, &o)) {
        depcrraise(call, OLE_FAILURE);
        return;
    }
    void *object = object_of(o, 0);
    std::string name;
    if (!object || !text_of(o, 1, &name)) {
        depcrraise(call, OLE_FAILURE);
        return;
    }
    argument_block block(o.c, list_of(o, 2), false);
    VARIANT result;
    VariantInit(&result);
    const uint32_t code = sdeoleCInvoke(o.c, object, name.c_str(), &block.params, &result, get ? 1 : 0, 0);
    if (code) {
        record(o.c, code);
        VariantClear(&result);
        depcrraise(call, OLE_FAILURE);
        return;
    }
    bool written = false;
    const uint32_t at = o.slot(3);
    if (kind == RESULT_NUMBER) {
        VariantChangeType(&result, &result, 0, VT_R8);
        uint8_t number[numdate::EVN_VALUE_SIZE] = {};
        depnu_request r{};
        r.mask = 0x2 | 0x40;
        r.frame = call;
        if (result.vt == VT_R8 && dep_double_to_number(result.dblVal, 15, number))
            r.value = number;
        else
            r.null_flag = 1;
        written = depnuset(o.c, o.w, at, DEP_MODE_OUT, &r) == 0;
    } else if (kind == RESULT_TEXT) {
        // A string came back as multibyte text already; anything else is made one.
        std::string text;
        if (result.vt == VT_BSTR) {
            text = result.bstrVal ? reinterpret_cast<const char *>(result.bstrVal) : "";
        } else if (VariantChangeType(&result, &result, 0, VT_BSTR) == 0) {
            text = sdeole_multibyte(result.bstrVal);
        }
        depch_request r{};
        r.mask = 0x2 | 0x4 | 0x20;
        r.text = const_cast<char *>(text.c_str());
        r.length = static_cast<uint32_t>(text.size());
        r.frame = call;
        written = depchset(o.c, o.w, at, DEP_MODE_OUT, &r) == 0;
    } else if (kind == RESULT_BOOLEAN) {
        VariantChangeType(&result, &result, 0, VT_BOOL);
        depbi_request r{};
        r.mask = 0x2;
        r.value = result.vt == VT_BOOL ? result.boolVal : 0;
        written = depboset(o.c, o.w, at, DEP_MODE_OUT, &r) == 0 && depcrstore(call, arguments, params, 4, o.w) == 0;
    } else {
        IUnknown *got = (result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH) ? result.punkVal : nullptr;
        // The handle takes the result's reference.
        const int32_t handle = got ? dep_host_handle_new(o.cx, DEP_HOST_OLE_OBJECT, got) : 0;
        if (got && !handle)
            got->Release();
        result.vt = VT_EMPTY;
        depbi_request r{};
        r.mask = 0x2;
        r.value = handle;
        written = (!got || handle) && depbiset(o.c, o.w, at, DEP_MODE_OUT, &r) == 0 &&
                  depcrstore(call, arguments, params, 4, o.w) == 0;
    }
    VariantClear(&result);
    if (!written)
        depcrraise(call, OLE_FAILURE);
}

// SET_PROPERTY of each value form: the value goes in front of the caller's arguments.
void put_property(void *call, uint32_t arguments, int32_t value_type)
{
    const depcr_param params[4] = {kObjectNameList[0], kObjectNameList[1], {value_type, DEP_MODE_IN},
                                   kObjectNameList[2]};
    ole_call o;
    if (!begin(call, arguments, params, 4, &o)) {
        depcrraise(call, OLE_FAILURE);
        return;
    }
    void *object = object_of(o, 0);
    std::string name, text;
    ole_item value{};
    bool ok = object && text_of(o, 1, &name);
    if (ok && value_type == DEP_ARG_CHAR) {
        ok = text_of(o, 2, &text) && (value.text = dep_strdup(o.c, text.c_str())) != nullptr;
        value.kind = ITEM_TEXT;
    } else if (ok && value_type == DEP_ARG_NUMBER) {
        ok = number_of(o, 2, &value.number);
        value.kind = ITEM_NUMBER;
    } else if (ok) {
        ok = boolean_of(o, 2, &value.boolean);
        value.kind = ITEM_BOOLEAN;
    }
    ca_list *list = ok ? list_of(o, 3) : nullptr;
    const bool temporary = ok && !list;
    if (temporary)
        ok = (list = calpcreate(o.c, 0, nullptr)) != nullptr;
    if (!ok || !add_item(o.c, list, value, 0)) {
        if (value.kind == ITEM_TEXT)
            dep_free(o.c, value.text);
        if (temporary && list)
            calpdestroy(o.c, list);
        depcrraise(call, OLE_FAILURE);
        return;
    }
    uint32_t code = 0;
    {
        argument_block block(o.c, list, true);
        code = sdeoleCInvoke(o.c, object, name.c_str(), &block.params, nullptr, 1, 1);
    }
    if (temporary)
        free_list(o.c, list);
    if (code) {
        record(o.c, code);
        depcrraise(call, OLE_FAILURE);
    }
}

// ADD_ARG of each form: a null list does nothing; the item goes at the end.
void add_argument(void *call, uint32_t arguments, int32_t value_type)
{
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {value_type, DEP_MODE_IN}};
    ole_call o;
    if (!begin(call, arguments, params, 2, &o))
        return;
    ca_list *list = list_of(o, 0);
    if (!list)
        return;
    ole_item item{};
    if (value_type == DEP_ARG_CHAR) {
        std::string text;
        text_of(o, 1, &text);  // a null text is the empty text
        item.kind = ITEM_TEXT;
        if (!(item.text = dep_strdup(o.c, text.c_str())))
            return;
    } else if (value_type == DEP_ARG_NUMBER) {
        item.kind = number_of(o, 1, &item.number) ? ITEM_NUMBER : ITEM_EMPTY;
    } else if (value_type == DEP_ARG_BOOLEAN) {
        item.kind = ITEM_BOOLEAN;
        if (!boolean_of(o, 1, &item.boolean))
            return;
    } else {
        item.kind = ITEM_OBJECT;
        item.object = object_of(o, 1);
    }
    if (!add_item(o.c, list, item, -2) && item.kind == ITEM_TEXT)
        dep_free(o.c, item.text);
}

} // namespace

void sdeoleArglNew(void *call, uint32_t arguments)
{
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    ole_call o;
    if (!begin(call, arguments, params, 1, &o))
        return;
    ca_list *list = calpcreate(o.c, 0, nullptr);
    const int32_t handle = list ? dep_host_handle_new(o.cx, DEP_HOST_OLE_LIST, list) : 0;
    if (list && !handle)
        calpdestroy(o.c, list);
    if (handle && !set_handle(o, 0, handle)) {
        dep_host_handle_forget(o.cx, handle);
        calpdestroy(o.c, list);
    }
}

void sdeoleArglAddStr(void *call, uint32_t arguments) { add_argument(call, arguments, DEP_ARG_CHAR); }
void sdeoleArglAddNum(void *call, uint32_t arguments) { add_argument(call, arguments, DEP_ARG_NUMBER); }
void sdeoleArglAddObj(void *call, uint32_t arguments) { add_argument(call, arguments, DEP_ARG_BINARY_INTEGER); }
void sdeoleArglAddBool(void *call, uint32_t arguments) { add_argument(call, arguments, DEP_ARG_BOOLEAN); }

void sdeoleArglFree(void *call, uint32_t arguments)
{
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    ole_call o;
    if (!begin(call, arguments, params, 1, &o))
        return;
    if (ca_list *list = list_of(o, 0)) {
        free_list(o.c, list);
        dep_host_handle_forget(o.cx, handle_of(o, 0));
    }
}

void sdeoleCreateObj(void *call, uint32_t arguments)
{
    const depcr_param params[2] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    ole_call o;
    std::string name;
    if (!begin(call, arguments, params, 2, &o) || !text_of(o, 0, &name))
        return;
    auto *object = static_cast<IUnknown *>(sdeoleCCreateObj(o.c, name.c_str()));
    const int32_t handle = object ? dep_host_handle_new(o.cx, DEP_HOST_OLE_OBJECT, object) : 0;
    if (object && !handle)
        object->Release();
    set_handle(o, 1, handle);
}

void sdeoleInvoke(void *call, uint32_t arguments)
{
    ole_call o;
    if (!begin(call, arguments, kObjectNameList, 3, &o))
        return;
    void *object = object_of(o, 0);
    std::string name;
    if (!object || !text_of(o, 1, &name))
        return;
    argument_block block(o.c, list_of(o, 2), false);
    // No timer event runs while the server is being called.
    auto *ut = static_cast<ut_context *>(o.c->rem_context);
    if (ut)
        ssuitmsu(ut);
    sdeoleCInvoke(o.c, object, name.c_str(), &block.params, nullptr, 0, 0);
    if (ut)
        ssuitmre(ut);
}

void sdeolePutChar(void *call, uint32_t arguments) { put_property(call, arguments, DEP_ARG_CHAR); }
void sdeolePutNum(void *call, uint32_t arguments) { put_property(call, arguments, DEP_ARG_NUMBER); }
void sdeolePutBool(void *call, uint32_t arguments) { put_property(call, arguments, DEP_ARG_BOOLEAN); }
void sdeoleGetNum(void *call, uint32_t arguments) { typed_call(call, arguments, true, RESULT_NUMBER); }
void sdeoleGetChar(void *call, uint32_t arguments) { typed_call(call, arguments, true, RESULT_TEXT); }
void sdeoleGetObj(void *call, uint32_t arguments) { typed_call(call, arguments, true, RESULT_OBJECT); }
void sdeoleGetBool(void *call, uint32_t arguments) { typed_call(call, arguments, true, RESULT_BOOLEAN); }
void sdeoleInvokeNum(void *call, uint32_t arguments) { typed_call(call, arguments, false, RESULT_NUMBER); }
void sdeoleInvokeChar(void *call, uint32_t arguments) { typed_call(call, arguments, false, RESULT_TEXT); }
void sdeoleInvokeObj(void *call, uint32_t arguments) { typed_call(call, arguments, false, RESULT_OBJECT); }

void sdeoleReleaseObj(void *call, uint32_t arguments)
{
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    ole_call o;
    auto *object = begin(call, arguments, params, 1, &o) ? static_cast<IUnknown *>(object_of(o, 0)) : nullptr;
    if (!object) {
        depcrraise(call, OLE_FAILURE);
        return;
    }
    dep_host_handle_forget(o.cx, handle_of(o, 0));
    object->Release();
}

void sdeoleException(void *call, uint32_t arguments)
{
    const depcr_param params[1] = {{DEP_ARG_NUMBER, DEP_MODE_OUT}};
    ole_call o;
    if (!begin(call, arguments, params, 1, &o)) {
        depcrraise(call, OLE_FAILURE);
        return;
    }
    const auto *block = reinterpret_cast<const uint32_t *>(caxprget(o.c, last_failure_id()));
    // The code as the 4-byte integer it is kept in.
    const auto code = static_cast<int32_t>(block ? *block : 0);
    caxprremove(o.c, last_failure_id());
    uint8_t number[numdate::EVN_VALUE_SIZE] = {};
    numdate::evn_from_int64(code, number);
    depnu_request r{};
    r.mask = 0x2 | 0x40;
    r.value = number;
    r.frame = call;
    if (depnuset(o.c, o.w, 0, DEP_MODE_OUT, &r) != 0)
        depcrraise(call, OLE_FAILURE);
}

// Rows the compiled specification does not bind.
void sdeoleIntInvokeNum(void *, uint32_t) {}
void sdeoleArglAddInt(void *, uint32_t) {}
void sdeoleInvokeInt(void *, uint32_t) {}
void sdeolePutInt(void *, uint32_t) {}
void sdeoleGetInt(void *, uint32_t) {}

void dep_ole_host_free(ca_context *c, int32_t kind, void *object)
{
    if (kind == DEP_HOST_OLE_OBJECT)
        static_cast<IUnknown *>(object)->Release();
    else if (kind == DEP_HOST_OLE_LIST)
        free_list(c, static_cast<ca_list *>(object));
}

namespace {

const depcd_row ole2_table[25] = {
    {sdeoleArglNew, 0},      {sdeoleArglAddStr, 0}, {sdeoleArglAddNum, 0},   {sdeoleArglFree, 0},
    {sdeoleCreateObj, 0},    {sdeoleInvoke, 0},     {sdeolePutChar, 0},      {sdeolePutNum, 0},
    {sdeoleGetNum, 0},       {sdeoleGetChar, 0},    {sdeoleGetObj, 0},       {sdeoleInvokeNum, 0},
    {sdeoleInvokeChar, 0},   {sdeoleInvokeObj, 0},  {sdeoleReleaseObj, 0},   {sdeoleException, 0},
    {sdeoleArglAddObj, 0},   {sdeoleIntInvokeNum, 0}, {sdeolePutBool, 0},    {sdeoleGetBool, 0},
    {sdeoleArglAddBool, 0},  {sdeoleArglAddInt, 0}, {sdeoleInvokeInt, 0},    {sdeolePutInt, 0},
    {sdeoleGetInt, 0}};

} // namespace

int32_t sdeoleregistericds(dep_session *session)
{
    return dep_register_builtin_package(session, DEP_PACKAGE_OLE2, kOleIndex, ole2_table, 25);
}
