// The TOOL_INT package's interface functions. Each reads its arguments from the run through
// the language environment's accessors, works on the session's registry of parameter lists,
// and raises one of the package's exceptions on failure. The package's body (tool_int_body.qro)
// hands the PARAMLIST and PARAM_ATTR records over as their fields: the list number as a NUMBER
// (null for none) and the attribute's mask, type and value as separate arguments.
//
// Entry points: nntpini, nntpsdn, nntpcdt (nntpcpl ... nntprpr).
#include "tool_int.h"

#include <cstring>
#include <new>
#include <string>

#include "ca_context.h"
#include "ca_list.h"

namespace {

const nntp_language *language = nullptr;

struct call_state {
    void *call;
    ca_context *context = nullptr;
    nntp_record *record = nullptr;
    uintptr_t words[32] = {};
    uint32_t index = 0;
    bool failed = false;
};

// Reads the call's session, context and the package record; false when any is missing.
bool begin(call_state &s, uint32_t arguments, const nntp_argument *kinds, int32_t count) {
    ca_context *system = nullptr;
    if (!language || !language->contexts(s.call, &s.context, &system)) return false;
    s.record = system ? reinterpret_cast<nntp_record *>(caxprget(system, NNTP_PROPERTY)) : nullptr;
    if (!s.record || !language->load(s.call, arguments, kinds, count, s.words, 32)) {
        caxerclear(s.context);
        return false;
    }
    return true;
}

void raise(call_state &s, int32_t exception) {
    if (s.failed || !language) return;
    s.failed = true;
    language->raise(s.call, exception);
}

// A text argument (null when empty); false when it cannot be read.
bool text(call_state &s, std::string *out, bool *null) {
    uint32_t used = 0;
    if (!language->text(s.context, s.words, s.index, out, null, &used)) {
        caxerclear(s.context);
        raise(s, NNTP_INTERNAL_TOOLS_ERROR);
        return false;
    }
    s.index += used;
    return true;
}

// A NUMBER argument as a 32-bit integer; false (INTERNAL_TOOLS_ERROR raised) when it cannot
// be read or does not hold one.
bool number(call_state &s, int32_t *out, bool *null) {
    uint32_t used = 0;
    bool ok = false;
    if (!language->number(s.context, s.words, s.index, out, null, &ok, &used)) {
        caxerclear(s.context);
        raise(s, NNTP_INTERNAL_TOOLS_ERROR);
        return false;
    }
    s.index += used;
    if (!ok) raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    return ok;
}

void set_integer(call_state &s, uint32_t arguments, const nntp_argument *kinds, int32_t count, int32_t value) {
    if (!language->set_integer(s.context, s.words, s.index, value) ||
        !language->store(s.call, arguments, kinds, count, s.words)) {
        caxerclear(s.context);
        raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    }
    s.index += 2;
}

// CREATE_PARAMETER_LIST: (name, OUT number).
void nntpcpl(void *call, uint32_t arguments) {
    const nntp_argument params[] = {NNTP_TEXT_IN, NNTP_INTEGER_OUT};
    call_state s{call};
    if (!begin(s, arguments, params, 2)) return raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    std::string name;
    bool null = false;
    if (!text(s, &name, &null)) return;
    // The number is used up whatever follows, so a failed name never hands it out later.
    uint32_t number = s.record->next++;
    uint32_t r = nnpmllc(s.context, s.record->registry, name.data(), static_cast<uint32_t>(name.size()), nullptr, number);
    if (r != 0) return raise(s, nntp_exception(r, NNTP_INTERNAL_TOOLS_ERROR));
    set_integer(s, arguments, params, 2, static_cast<int32_t>(number));
}

// GET_PARAMETER_LIST: (name, OUT number), the number left as it was when there is none.
void nntpgpl(void *call, uint32_t arguments) {
    const nntp_argument params[] = {NNTP_TEXT_IN, NNTP_INTEGER_OUT};
    call_state s{call};
    if (!begin(s, arguments, params, 2)) return raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    std::string name;
    bool null = false;
    if (!text(s, &name, &null)) return;
    nnpm_list *list = nullptr;
    if (nnpmlfn(s.context, s.record->registry, name.data(), static_cast<uint32_t>(name.size()), &list) != 0) {
        caxerclear(s.context);
        return;
    }
    set_integer(s, arguments, params, 2, static_cast<int32_t>(list->number));
}

// DESTROY_PARAMETER_LIST: (number).
void nntpdpl(void *call, uint32_t arguments) {
    const nntp_argument params[] = {NNTP_NUMBER_IN};
    call_state s{call};
    if (!begin(s, arguments, params, 1)) return raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    int32_t n = 0;
    bool null = false;
    if (!number(s, &n, &null)) return;
    if (null) return raise(s, NNTP_INVALID_PARAMETER_LIST_HANDLE);
    if (uint32_t r = nnpmlld(s.context, s.record->registry, static_cast<uint32_t>(n)))
        raise(s, nntp_exception(r, NNTP_INVALID_PARAMETER_LIST_HANDLE));
}

// The attribute fields: mask, type (read only with mask bit 1), value (only with bit 2).
struct attribute {
    int32_t mask = 0, type = 1;
    std::string value;
    bool has_value = false;
};
bool read_attribute(call_state &s, attribute *a) {
    bool null = false;
    if (!number(s, &a->mask, &null)) return false;
    int32_t type = 0;
    if (!number(s, &type, &null)) return false;
    if (a->mask & 1) {
        if (null || (type != 1 && type != 6)) {
            raise(s, NNTP_INVALID_PARAMETER_TYPE);
            return false;
        }
        a->type = type;
    }
    std::string value;
    if (!text(s, &value, &null)) return false;
    if (a->mask & 2) {
        a->has_value = !null;
        a->value = value;
    }
    return true;
}

const nntp_argument attribute_params[] = {NNTP_NUMBER_IN, NNTP_TEXT_IN,
                                        NNTP_NUMBER_IN, NNTP_NUMBER_IN,
                                        NNTP_TEXT_IN};

// ADD_PARAMETER: (number, key, mask, type, value).
void nntpapm(void *call, uint32_t arguments) {
    call_state s{call};
    if (!begin(s, arguments, attribute_params, 5)) return raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    int32_t n = 0;
    bool null = false;
    std::string key;
    bool key_null = false;
    attribute a;
    if (!number(s, &n, &null) || !text(s, &key, &key_null) || !read_attribute(s, &a)) return;
    if (null) return raise(s, NNTP_INVALID_PARAMETER_LIST_HANDLE);
    nnpm_parameter *p = nullptr;
    uint32_t r = nnpmcr(s.context, key.data(), static_cast<uint32_t>(key.size()), static_cast<uint32_t>(a.type),
                        a.has_value ? a.value.data() : nullptr, static_cast<uint32_t>(a.value.size()), &p);
    if (r == 0 && !a.has_value) {
        s.context->free(s.context, p->value);
        p->value = nullptr;
    }
    if (r == 0 && (r = nnpmla(s.context, s.record->registry, static_cast<uint32_t>(n), p)) != 0) nnpmds(s.context, p);
    if (r != 0) raise(s, nntp_exception(r, NNTP_INTERNAL_TOOLS_ERROR));
}

nnpm_parameter *find_parameter(call_state &s, int32_t n, bool null, const std::string &key) {
    if (null) {
        raise(s, NNTP_INVALID_PARAMETER_LIST_HANDLE);
        return nullptr;
    }
    nnpm_list *list = nullptr;
    if (nnpmlfi(s.context, s.record->registry, static_cast<uint32_t>(n), &list, nullptr) != 0) {
        raise(s, NNTP_INVALID_PARAMETER_LIST_HANDLE);
        return nullptr;
    }
    nnpm_parameter *p = nullptr;
    if (!list->parameters || nnpmfn(s.context, list->parameters, key.data(), static_cast<uint32_t>(key.size()), &p) != 0) {
        raise(s, NNTP_INVALID_PARAMETER_KEY);
        return nullptr;
    }
    return p;
}

// GET_PARAMETER_ATTR: (number, key, OUT type, OUT value); the value is null when the
// parameter has none.
void nntpgpm(void *call, uint32_t arguments) {
    const nntp_argument params[] = {NNTP_NUMBER_IN, NNTP_TEXT_IN,
                                  NNTP_INTEGER_OUT, NNTP_TEXT_OUT};
    call_state s{call};
    if (!begin(s, arguments, params, 4)) return raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    int32_t n = 0;
    bool null = false, key_null = false;
    std::string key;
    if (!number(s, &n, &null) || !text(s, &key, &key_null)) return;
    nnpm_parameter *p = find_parameter(s, n, null, key);
    if (!p) return;
    const char *value = nnpmgv(p);
    if (!language->set_integer(s.context, s.words, s.index, static_cast<int32_t>(nnpmgt(p))) ||
        !language->set_text(call, s.context, s.words, s.index + 2, value, value ? nnpmgvl(p) : 0) ||
        !language->store(s.call, arguments, params, 4, s.words)) {
        caxerclear(s.context);
        raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    }
}

// SET_PARAMETER_ATTR: (number, key, mask, type, value).
void nntpspm(void *call, uint32_t arguments) {
    call_state s{call};
    if (!begin(s, arguments, attribute_params, 5)) return raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    int32_t n = 0;
    bool null = false, key_null = false;
    std::string key;
    attribute a;
    if (!number(s, &n, &null) || !text(s, &key, &key_null) || !read_attribute(s, &a)) return;
    nnpm_parameter *p = find_parameter(s, n, null, key);
    if (!p) return;
    if (a.mask & 1) nnpmst(s.context, p, static_cast<uint32_t>(a.type));
    if ((a.mask & 2) && nnpmsv(s.context, p, a.has_value ? a.value.data() : nullptr,
                               static_cast<uint32_t>(a.value.size())) != 0)
        raise(s, NNTP_INTERNAL_TOOLS_ERROR);
}

// DELETE_PARAMETER: (number, key).
void nntpdpm(void *call, uint32_t arguments) {
    const nntp_argument params[] = {NNTP_NUMBER_IN, NNTP_TEXT_IN};
    call_state s{call};
    if (!begin(s, arguments, params, 2)) return raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    int32_t n = 0;
    bool null = false, key_null = false;
    std::string key;
    if (!number(s, &n, &null) || !text(s, &key, &key_null)) return;
    if (null) return raise(s, NNTP_INVALID_PARAMETER_LIST_HANDLE);
    if (uint32_t r = nnpmle(s.context, s.record->registry, static_cast<uint32_t>(n), key.data(),
                            static_cast<uint32_t>(key.size())))
        raise(s, nntp_exception(r, NNTP_INTERNAL_TOOLS_ERROR));
}

// RUN_PRODUCT: (product, document, list number, communication mode, execution mode,
// location, display).
void nntprpr(void *call, uint32_t arguments) {
    const nntp_argument params[] = {NNTP_NUMBER_IN, NNTP_TEXT_IN,
                                  NNTP_NUMBER_IN, NNTP_NUMBER_IN,
                                  NNTP_NUMBER_IN, NNTP_NUMBER_IN,
                                  NNTP_TEXT_IN};
    call_state s{call};
    if (!begin(s, arguments, params, 7)) return raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    int32_t product = 0, list_number = 0, communication = 0, execution = 0, location = 0;
    bool null = false, document_null = false, list_null = false, display_null = false;
    std::string document, display;
    if (!number(s, &product, &null)) return;
    if (null || product < 1 || product > 6) return raise(s, NNTP_INVALID_PRODUCT);
    if (!text(s, &document, &document_null) || !number(s, &list_number, &list_null)) return;
    nnpm_list *list = nullptr;
    if (!list_null && nnpmlfi(s.context, s.record->registry, static_cast<uint32_t>(list_number), &list, nullptr) != 0)
        return raise(s, NNTP_INTERNAL_TOOLS_ERROR);
    if (!number(s, &communication, &null)) return;
    if (null || (communication != 1 && communication != 2)) return raise(s, NNTP_INVALID_COMMUNICATION_MODE);
    if (!number(s, &execution, &null)) return;
    // Only products 2 and 3 run in batch.
    if (null || (execution != 1 && execution != 2) || (execution == 1 && product != 2 && product != 3))
        return raise(s, NNTP_INVALID_EXECUTION_MODE);
    if (!number(s, &location, &null)) return;
    if (!document_null && (null || (location != 1 && location != 2))) return raise(s, NNTP_INVALID_LOCATION);
    if (!text(s, &display, &display_null)) return;
    if (!s.record->run_product) return raise(s, NNTP_RUN_PRODUCT_FAILURE);
    int32_t r = s.record->run_product(s.record->user, static_cast<uint8_t>(product), document_null ? nullptr : document.data(),
                                      static_cast<uint32_t>(document.size()), list, static_cast<uint8_t>(communication),
                                      static_cast<uint8_t>(execution), static_cast<uint8_t>(location),
                                      display_null ? nullptr : display.data(), static_cast<uint32_t>(display.size()));
    if (r != 0) raise(s, nntp_exception(static_cast<uint32_t>(r), NNTP_RUN_PRODUCT_FAILURE));
}

}  // namespace

const nntp_function_row nntpcdt[8] = {{&nntpcpl, 0}, {&nntpgpl, 0}, {&nntpdpl, 0}, {&nntpapm, 0},
                              {&nntpgpm, 0}, {&nntpspm, 0}, {&nntpdpm, 0}, {&nntprpr, 0}};

int32_t nntp_exception(uint32_t status, int32_t fallback) {
    switch (status) {
    case NNPM_DUPLICATE_NAME: return NNTP_DUPLICATE_PARAMETER_LIST_NAME;
    case NNPM_DUPLICATE_KEY: return NNTP_DUPLICATE_PARAMETER_KEY;
    case NNPM_NO_LIST: return NNTP_INVALID_PARAMETER_LIST_HANDLE;
    case NNPM_NO_PARAMETER:
    case NNPM_EMPTY_KEY: return NNTP_INVALID_PARAMETER_KEY;
    case NNPM_EMPTY_NAME: return NNTP_INVALID_PARAMETER_LIST_NAME;
    case 0x6B66F003: return NNTP_INVALID_PRODUCT;
    case 0x6B66F005: return NNTP_INVALID_PARAMETER_TYPE;
    case 0x6B66F006: return NNTP_INVALID_COMMUNICATION_MODE;
    case 0x6B66F007: return NNTP_INVALID_EXECUTION_MODE;
    default: return fallback;
    }
}

nntp_record *nntpini(ca_context *context, uintptr_t user, nntp_run_product_fn run_product, runtime_session *session) {
    ca_context *system = session && language ? language->system_context(session) : nullptr;
    if (!system) return nullptr;
    auto *record = new (std::nothrow) nntp_record;
    if (!record) return nullptr;
    record->context = context;
    record->user = user;
    record->run_product = run_product;
    if (caxprset(system, NNTP_PROPERTY, reinterpret_cast<uintptr_t>(record), nullptr) != 0 ||
        !language->install(session, "TOOL_INT", nntpps, nntppb, NNTP_PACKAGE, nntpcdt, 8) ||
        nnpmlli(context, &record->registry) != 0) {
        caxprremove(system, NNTP_PROPERTY);
        delete record;
        return nullptr;
    }
    return record;
}

void nntp_set_language(const nntp_language *filled) { language = filled; }

uint32_t nntpsdn(nntp_record *record) {
    if (!record) return 0;
    uint32_t r = nnpmlls(record->context, record->registry);
    delete record;
    return r;
}
