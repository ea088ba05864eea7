// DEPTI: the self-test of argument passing between C and Quarro, both ways. TESTC2QRO runs the
// test host's Quarro procedures with IN, IN OUT and OUT arguments of each scalar type and of a
// record and prints what comes back; the other rows are interface functions that Quarro calls
// with the same kinds of arguments, print what they see and set fixed values. Everything goes
// to the session's interpreter window, so that a run compares with a transcript; a failure is
// a line of its own followed by the session's error stack, and nothing is raised.
//
// Entry points: deptiregistericds and the interface functions of its table.
#include "model_internal.h"

#include "numdate.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char *kDateMask = "DD-MM-YY";
constexpr uint32_t DEPTI_ERR_RECORDS = 0x191F3401u, DEPTI_ERR_NO_UNIT = 0x191F3402u;

struct call_site {
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    void *interpreter = nullptr;
};

call_site site_of(void *call)
{
    depcr_request r{};
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    call_site s{r.context, r.session, nullptr};
    if (dep_session_context *cx = dep_cx(r.session))
        s.interpreter = cx->interpreter;
    return s;
}

void say(const call_site &s, const std::string &text)
{
    deiinmessage(s.c, s.interpreter, text.c_str());
}

// The failure ending: the failing function's own line, then the error stack, listed and cleared.
void failed(const call_site &s, const char *name)
{
    say(s, std::string("\nDEPTI.") + name + " Failed!\n");
    deperperrors(s.c, s.session, 1);
}

std::string number_text(int32_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    return text;
}

bool date_from(const char *text, uint8_t *date)
{
    return numdate::evdfrc(date, text, std::strlen(text), kDateMask, numdate::evd_english(), 1991, 12) == 0;
}

std::string date_text(const uint8_t *date, bool *ok)
{
    char text[21];
    int error = 0;
    const int n = numdate::evdtoc(text, 20, date, nullptr, numdate::evd_english(), &error);
    *ok = error == 0;
    return *ok ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// Counted NUMBERs from and to signed 32-bit integers.
void counted_from(int32_t value, uint8_t *counted)
{
    numdate::evn_from_int64(value, counted);
}

bool integer_of(const uint8_t *bytes, uint32_t length, int32_t *value)
{
    uint8_t counted[22] = {};
    counted[0] = static_cast<uint8_t>(length > 21 ? 21 : length);
    std::memcpy(counted + 1, bytes, counted[0]);
    int status = 0;
    *value = numdate::evnnb4(counted, &status);
    return status == 0;
}

// ---- Argument accessors of an interface call's words

bool get_text(const call_site &s, dep_argword *w, uint32_t i, int32_t mode, std::string *out, bool *null)
{
    depch_request r{};
    r.mask = 0x1 | 0x2;
    if (depchget(s.c, w, i, mode, &r) != 0)
        return false;
    *null = r.null_flag || !r.text;
    out->assign(*null ? "" : std::string(r.text, r.length));
    if (r.text)
        depcxtfree(s.c, 0, r.text);
    return true;
}

bool set_text(const call_site &s, void *call, dep_argword *w, uint32_t i, int32_t mode, const char *text)
{
    depch_request r{};
    r.mask = 0x1 | 0x2 | 0x4 | 0x20;
    r.null_flag = text ? 0 : 1;
    r.text = const_cast<char *>(text ? text : "");
    r.length = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    r.frame = call;
    return depchset(s.c, w, i, mode, &r) == 0;
}

bool get_number(const call_site &s, dep_argword *w, uint32_t i, int32_t mode, int32_t *value, bool *null)
{
    const uint8_t *bytes = nullptr;
    uint32_t length = 0;
    int32_t is_null = 0;
    if (depnuview(s.c, w, i, mode, &bytes, &length, &is_null) != 0)
        return false;
    *null = is_null != 0;
    return *null || integer_of(bytes, length, value);
}

bool set_number(const call_site &s, void *call, dep_argword *w, uint32_t i, int32_t mode, const int32_t *value)
{
    uint8_t counted[numdate::EVN_VALUE_SIZE] = {};
    if (value)
        counted_from(*value, counted);
    depnu_request r{};
    r.mask = 0x1 | 0x2 | 0x40;
    r.null_flag = value ? 0 : 1;
    r.value = counted;
    r.frame = call;
    return depnuset(s.c, w, i, mode, &r) == 0;
}

std::string shown_number(const char *label, bool null, int32_t value)
{
    return std::string(label) + (null ? "NULL" : number_text(value)) + "\n";
}

} // namespace

// ---- Quarro calls C

void deptiqro2c0(void *call, uint32_t arguments)
{
    const call_site s = site_of(call);
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN_OUT},
                                         {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[5] = {};
    std::string arg0, arg1;
    bool null0 = false, null1 = false;
    if (depcrload(call, arguments, params, 3, w, 5) || !get_text(s, w, 0, DEP_MODE_IN, &arg0, &null0) ||
        !get_text(s, w, 1, DEP_MODE_IN_OUT, &arg1, &null1))
        return failed(s, "TESTQRO2C0");
    say(s, "-> Arg0: " + arg0 + "\n");
    say(s, "-> Arg1: " + arg1.substr(0, 20) + "\n");
    if (!set_text(s, call, w, 1, DEP_MODE_IN_OUT, "ARG1 OUT") ||
        !set_text(s, call, w, 3, DEP_MODE_OUT, null1 ? nullptr : "ARG2 OUT"))
        failed(s, "TESTQRO2C0");
}

void deptiqro2c1(void *call, uint32_t arguments)
{
    const call_site s = site_of(call);
    static const depcr_param params[] = {{DEP_ARG_NUMBER, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_IN_OUT},
                                         {DEP_ARG_NUMBER, DEP_MODE_OUT}};
    dep_argword w[5] = {};
    int32_t arg0 = 0, arg1 = 0;
    bool null0 = false, null1 = false;
    if (depcrload(call, arguments, params, 3, w, 5) || !get_number(s, w, 0, DEP_MODE_IN, &arg0, &null0) ||
        !get_number(s, w, 1, DEP_MODE_IN_OUT, &arg1, &null1))
        return failed(s, "TESTQRO2C1");
    say(s, shown_number("-> Arg0: ", null0, arg0));
    say(s, shown_number("-> Arg1: ", null1, arg1));
    const int32_t one = 111, two = 112;
    if (!set_number(s, call, w, 1, DEP_MODE_IN_OUT, &one) ||
        !set_number(s, call, w, 3, DEP_MODE_OUT, null1 ? nullptr : &two))
        failed(s, "TESTQRO2C1");
}

void deptiqro2c2(void *call, uint32_t arguments)
{
    const call_site s = site_of(call);
    static const depcr_param params[] = {{DEP_ARG_DATE, DEP_MODE_IN}, {DEP_ARG_DATE, DEP_MODE_IN_OUT},
                                         {DEP_ARG_DATE, DEP_MODE_OUT}};
    dep_argword w[9] = {};
    uint8_t dates[2][8] = {};
    bool nulls[2] = {};
    if (depcrload(call, arguments, params, 3, w, 9))
        return failed(s, "TESTQRO2C2");
    for (int i = 0; i < 2; ++i) {
        depda_request r{};
        r.mask = 0x1 | 0x2 | 0x4;
        r.date = dates[i];
        if (depdaget(s.c, w, static_cast<uint32_t>(3 * i), i ? DEP_MODE_IN_OUT : DEP_MODE_IN, &r))
            return failed(s, "TESTQRO2C2");
        nulls[i] = r.null_flag != 0;
        bool ok = true;
        const std::string text = nulls[i] ? "NULL" : date_text(dates[i], &ok);
        if (!ok)
            return failed(s, "TESTQRO2C2");
        say(s, std::string(i ? "-> Arg1: " : "-> Arg0: ") + text + "\n");
    }
    uint8_t one[8] = {}, two[8] = {};
    if (!date_from("15-12-91", one) || !date_from("25-12-91", two))
        return failed(s, "TESTQRO2C2");
    depda_request r1{};
    r1.mask = 0x2;
    r1.date = one;
    depda_request r2{};
    r2.mask = 0x2;
    r2.date = nulls[1] ? nullptr : two;
    if (depdaset(s.c, w, 3, DEP_MODE_IN_OUT, &r1) || depdaset(s.c, w, 6, DEP_MODE_OUT, &r2) ||
        depcrstore(call, arguments, params, 3, w))
        failed(s, "TESTQRO2C2");
}

namespace {

// BOOLEAN and QRO_INTEGER rows: two words a value, set back through depcrstore.
void two_word_row(void *call, uint32_t arguments, int32_t type, const char *name)
{
    const call_site s = site_of(call);
    const bool boolean = type == DEP_ARG_BOOLEAN;
    const depcr_param params[] = {{type, DEP_MODE_IN}, {type, DEP_MODE_IN_OUT}, {type, DEP_MODE_OUT}};
    dep_argword w[6] = {};
    if (depcrload(call, arguments, params, 3, w, 6))
        return failed(s, name);
    bool null1 = false;
    for (int i = 0; i < 2; ++i) {
        depbi_request r{};
        r.mask = 0x1 | 0x2;
        const uint32_t status = boolean ? depboget(s.c, w, static_cast<uint32_t>(2 * i), i ? 2 : 0, &r)
                                        : depbiget(s.c, w, static_cast<uint32_t>(2 * i), i ? 2 : 0, &r);
        if (status)
            return failed(s, name);
        if (i)
            null1 = r.null_flag != 0;
        const std::string label = i ? "-> Arg1: " : "-> Arg0: ";
        say(s, boolean ? label + (r.null_flag ? "NULL" : r.value ? "TRUE" : "FALSE") + "\n"
                       : shown_number(label.c_str(), r.null_flag != 0, r.value));
    }
    depbi_request one{}, two{};
    one.mask = 0x2;
    one.value = boolean ? 0 : 111;
    two.mask = null1 ? 0x1 : 0x2;
    two.value = boolean ? 0 : 112;
    two.null_flag = null1 ? 1 : 0;
    const uint32_t status = boolean ? depboset(s.c, w, 2, DEP_MODE_IN_OUT, &one) | depboset(s.c, w, 4, DEP_MODE_OUT, &two)
                                    : depbiset(s.c, w, 2, DEP_MODE_IN_OUT, &one) | depbiset(s.c, w, 4, DEP_MODE_OUT, &two);
    if (status || depcrstore(call, arguments, params, 3, w))
        failed(s, name);
}

} // namespace

void deptiqro2c3(void *call, uint32_t arguments)
{
    two_word_row(call, arguments, DEP_ARG_BOOLEAN, "TESTQRO2C3");
}

void deptiqro2c4(void *call, uint32_t arguments)
{
    two_word_row(call, arguments, DEP_ARG_BINARY_INTEGER, "TESTQRO2C4");
}

void deptiqro2c6(void *call, uint32_t arguments)
{
    const call_site s = site_of(call);
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[2] = {};
    if (depcrload(call, arguments, params, 1, w, 2) || !set_text(s, call, w, 0, DEP_MODE_OUT, "Hello World"))
        failed(s, "TESTQRO2C6");
}

void deptiqro2c7(void *call, uint32_t arguments)
{
    const call_site s = site_of(call);
    static const depcr_param params[] = {{DEP_ARG_NUMBER, DEP_MODE_OUT}};
    dep_argword w[2] = {};
    const int32_t value = 69;
    if (depcrload(call, arguments, params, 1, w, 2) || !set_number(s, call, w, 0, DEP_MODE_OUT, &value))
        failed(s, "TESTQRO2C7");
}

void deptiqro2c5(void *call, uint32_t)
{
    const call_site s = site_of(call);
    caxer0push(s.c, DEPTI_ERR_RECORDS);
    failed(s, "TESTQRO2C5");
}

void deptisetrecordchar(void *call, uint32_t)
{
    const call_site s = site_of(call);
    caxer0push(s.c, DEPTI_ERR_RECORDS);
    failed(s, "SETRECORDCHAR");
}

void deptigetchar10(void *call, uint32_t arguments)
{
    const call_site s = site_of(call);
    static const depcr_param params[] = {{DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[2] = {};
    if (depcrload(call, arguments, params, 1, w, 2) || !set_text(s, call, w, 0, DEP_MODE_OUT, "0123456789"))
        failed(s, "GETCHAR10");
}

// ---- C runs Quarro

namespace {

struct c2qro {
    call_site s;
    dep_execution *exec = nullptr;
    dep_argset *set = nullptr;

    // A new list of `slots` arguments for the context (the context owns it once given).
    bool fresh(int32_t slots)
    {
        depas_request r{};
        r.mask = 0x2 | 0x20;
        r.slot_capacity = slots;
        r.word_capacity = 2 * slots + 4;
        if (!(set = depascreate(s.c, &r)))
            return false;
        depxc_request x{};
        x.mask = 0x008;
        x.arguments = set;
        return depxcset(s.c, exec, &x) == 0;
    }
    bool run(const char *procedure)
    {
        dep_progunit *unit = deppufind(s.session, procedure, DEP_KIND_PROCEDURE_BODY);
        if (!unit) {
            caxer1push(s.c, DEPTI_ERR_NO_UNIT, procedure);
            return false;
        }
        return depxcinit(s.c, exec, unit) == 0 && depxcrun(s.c, exec) == 0;
    }
    dep_argword *words() const { return depasblock(set); }
};

bool text_step(c2qro &t)
{
    say(t.s, "Test passing CHARs when calling Quarro from C\n");
    if (!t.fresh(5))
        return false;
    depch_request in{}, inout{}, out{};
    in.mask = 0x2;
    in.text = const_cast<char *>("ARG0 IN");
    inout.mask = 0x2 | 0x8;
    inout.text = const_cast<char *>("ARG1 IN");
    inout.maximum = 20;
    out.mask = 0x8;
    out.maximum = 20;
    dep_arg_slot *a0 = depchcreate(t.s.c, t.set, DEP_MODE_IN, &in);
    dep_arg_slot *a1 = depchcreate(t.s.c, t.set, DEP_MODE_IN_OUT, &inout);
    dep_arg_slot *a2 = depchcreate(t.s.c, t.set, DEP_MODE_OUT, &out);
    if (!a0 || !a1 || !a2 || !t.run("TESTC2QRO0"))
        return false;
    std::string v1, v2;
    bool n1 = false, n2 = false;
    if (!get_text(t.s, t.words(), a1->index, DEP_MODE_IN_OUT, &v1, &n1) ||
        !get_text(t.s, t.words(), a2->index, DEP_MODE_OUT, &v2, &n2))
        return false;
    say(t.s, "<- Arg1: " + v1 + "\n");
    say(t.s, "<- Arg2: " + v2 + "\n");
    say(t.s, "Test passing null CHARs when calling Quarro from C\n");
    depch_request null{};
    null.mask = 0x1;
    null.null_flag = 1;
    if (depchset(t.s.c, t.words(), a0->index, DEP_MODE_IN, &null) ||
        depchset(t.s.c, t.words(), a1->index, DEP_MODE_IN_OUT, &null) || !t.run("TESTC2QRO0") ||
        !get_text(t.s, t.words(), a1->index, DEP_MODE_IN_OUT, &v1, &n1) ||
        !get_text(t.s, t.words(), a2->index, DEP_MODE_OUT, &v2, &n2) || !n2)
        return false;
    say(t.s, "<- Arg1: " + v1 + "\n");
    say(t.s, "<- Arg2:\n");
    return true;
}

bool number_step(c2qro &t)
{
    say(t.s, "Test passing NUMBERs when calling Quarro from C\n");
    if (!t.fresh(5))
        return false;
    uint8_t hundred[numdate::EVN_VALUE_SIZE] = {}, hundred_one[numdate::EVN_VALUE_SIZE] = {};
    counted_from(100, hundred);
    counted_from(101, hundred_one);
    depnu_request in{}, inout{}, out{};
    in.mask = 0x2;
    in.value = hundred;
    inout.mask = 0x2 | 0x8;
    inout.value = hundred_one;
    inout.maximum = 22;
    out.mask = 0x8;
    out.maximum = 22;
    dep_arg_slot *a0 = depnucreate(t.s.c, t.set, DEP_MODE_IN, &in);
    dep_arg_slot *a1 = depnucreate(t.s.c, t.set, DEP_MODE_IN_OUT, &inout);
    dep_arg_slot *a2 = depnucreate(t.s.c, t.set, DEP_MODE_OUT, &out);
    if (!a0 || !a1 || !a2 || !t.run("TESTC2QRO1"))
        return false;
    int32_t v1 = 0, v2 = 0;
    bool n1 = false, n2 = false;
    if (!get_number(t.s, t.words(), a1->index, DEP_MODE_IN_OUT, &v1, &n1) ||
        !get_number(t.s, t.words(), a2->index, DEP_MODE_OUT, &v2, &n2))
        return false;
    say(t.s, "<- Arg1: " + number_text(v1) + "\n");
    say(t.s, "<- Arg2: " + number_text(v2) + "\n");
    say(t.s, "Test passing null NUMBERs when calling Quarro from C\n");
    depnu_request null{};
    null.mask = 0x1;
    null.null_flag = 1;
    if (depnuset(t.s.c, t.words(), a0->index, DEP_MODE_IN, &null) ||
        depnuset(t.s.c, t.words(), a1->index, DEP_MODE_IN_OUT, &null) || !t.run("TESTC2QRO1") ||
        !get_number(t.s, t.words(), a1->index, DEP_MODE_IN_OUT, &v1, &n1) ||
        !get_number(t.s, t.words(), a2->index, DEP_MODE_OUT, &v2, &n2) || !n2)
        return false;
    say(t.s, "<- Arg1: " + number_text(v1) + "\n");
    say(t.s, "<- Arg2: NULL\n");
    return true;
}

bool date_step(c2qro &t)
{
    say(t.s, "Test passing DATEs when calling Quarro from C\n");
    if (!t.fresh(9))
        return false;
    uint8_t first[8] = {}, second[8] = {};
    if (!date_from("01-12-91", first) || !date_from("11-12-91", second))
        return false;
    depda_request in{}, inout{};
    in.mask = inout.mask = 0x2;
    in.date = first;
    inout.date = second;
    dep_arg_slot *a0 = depdacreate(t.s.c, t.set, DEP_MODE_IN, &in);
    dep_arg_slot *a1 = depdacreate(t.s.c, t.set, DEP_MODE_IN_OUT, &inout);
    dep_arg_slot *a2 = depdacreate(t.s.c, t.set, DEP_MODE_OUT, nullptr);
    if (!a0 || !a1 || !a2 || !t.run("TESTC2QRO2"))
        return false;
    auto shown = [&](dep_arg_slot *slot, int32_t mode, bool *null) {
        uint8_t date[8] = {};
        depda_request r{};
        r.mask = 0x1 | 0x2 | 0x4;
        r.date = date;
        bool ok = depdaget(t.s.c, t.words(), slot->index, mode, &r) == 0;
        *null = r.null_flag != 0;
        std::string text = ok && !*null ? date_text(date, &ok) : std::string();
        return ok ? text : std::string("\x01");
    };
    bool n1 = false, n2 = false;
    const std::string v1 = shown(a1, DEP_MODE_IN_OUT, &n1), v2 = shown(a2, DEP_MODE_OUT, &n2);
    if (v1 == "\x01" || v2 == "\x01")
        return false;
    say(t.s, "<- Arg1: " + v1 + "\n");
    say(t.s, "<- Arg2: " + v2 + "\n");
    say(t.s, "Test passing null DATEs when calling Quarro from C\n");
    depda_request null{};
    null.mask = 0x1;
    null.null_flag = 1;
    if (depdaset(t.s.c, t.words(), a0->index, DEP_MODE_IN, &null) ||
        depdaset(t.s.c, t.words(), a1->index, DEP_MODE_IN_OUT, &null) || !t.run("TESTC2QRO2"))
        return false;
    const std::string again = shown(a1, DEP_MODE_IN_OUT, &n1);
    shown(a2, DEP_MODE_OUT, &n2);
    if (again == "\x01" || !n2)
        return false;
    say(t.s, "<- Arg1: " + again + "\n");
    say(t.s, "<- Arg2: NULL\n");
    return true;
}

bool two_word_step(c2qro &t, bool boolean)
{
    const char *procedure = boolean ? "TESTC2QRO3" : "TESTC2QRO4";
    say(t.s, boolean ? "Test passing BOOLEANs when calling Quarro from C\n"
                     : "Test passing QRO_INTEGERs when calling Quarro from C\n");
    if (!t.fresh(6))
        return false;
    depbi_request in{}, inout{};
    in.mask = inout.mask = 0x2;
    in.value = boolean ? 1 : 100;
    inout.value = boolean ? 1 : 101;
    auto make = [&](int32_t mode, depbi_request *r) {
        return boolean ? depbocreate(t.s.c, t.set, mode, r) : depbicreate(t.s.c, t.set, mode, r);
    };
    dep_arg_slot *a0 = make(DEP_MODE_IN, &in), *a1 = make(DEP_MODE_IN_OUT, &inout), *a2 = make(DEP_MODE_OUT, nullptr);
    auto read = [&](dep_arg_slot *slot, int32_t mode, depbi_request *r) {
        r->mask = 0x1 | 0x2;
        return (boolean ? depboget(t.s.c, t.words(), slot->index, mode, r)
                        : depbiget(t.s.c, t.words(), slot->index, mode, r)) == 0;
    };
    auto text = [&](const depbi_request &r) {
        return boolean ? std::string(r.null_flag ? "NULL" : r.value ? "TRUE" : "FALSE") : number_text(r.value);
    };
    depbi_request v1{}, v2{};
    if (!a0 || !a1 || !a2 || !t.run(procedure) || !read(a1, DEP_MODE_IN_OUT, &v1) || !read(a2, DEP_MODE_OUT, &v2))
        return false;
    say(t.s, "<- Arg1: " + text(v1) + "\n");
    say(t.s, "<- Arg2: " + text(v2) + "\n");
    say(t.s, boolean ? "Test passing null BOOLEANs when calling Quarro from C\n"
                     : "Test passing null QRO_INTEGERs when calling Quarro from C\n");
    depbi_request null{};
    null.mask = 0x1;
    null.null_flag = 1;
    const uint32_t cleared = boolean ? depboset(t.s.c, t.words(), a0->index, DEP_MODE_IN, &null) |
                                           depboset(t.s.c, t.words(), a1->index, DEP_MODE_IN_OUT, &null)
                                     : depbiset(t.s.c, t.words(), a0->index, DEP_MODE_IN, &null) |
                                           depbiset(t.s.c, t.words(), a1->index, DEP_MODE_IN_OUT, &null);
    if (cleared || !t.run(procedure) || !read(a1, DEP_MODE_IN_OUT, &v1) || !read(a2, DEP_MODE_OUT, &v2) ||
        !v2.null_flag)
        return false;
    say(t.s, "<- Arg1: " + text(v1) + "\n");
    say(t.s, "<- Arg2: NULL\n");
    return true;
}

// Record arguments go into a call but this host's calls set no record field back, so the
// record rows and the record step fail in the open, with the reason on the error stack.
bool record_step(c2qro &t)
{
    say(t.s, "Test passing record when calling Quarro from C\n");
    caxer0push(t.s.c, DEPTI_ERR_RECORDS);
    return false;
}

bool entry_point_step(c2qro &t)
{
    dep_progunit *spec = deppufind(t.s.session, "DEPTI", DEP_KIND_PACKAGE_SPEC);
    if (!spec) {
        caxer1push(t.s.c, DEPTI_ERR_NO_UNIT, "DEPTI");
        return false;
    }
    int32_t entry = -1;
    if (deppuentryfind(t.s.c, spec, "TESTC2ENTRYPOINT", &entry) || entry < 0 || !t.fresh(1))
        return false;
    return depxcentryinit(t.s.c, t.exec, spec, entry) == 0 && depxcrun(t.s.c, t.exec) == 0;
}

} // namespace

void deptic2qro(void *call, uint32_t)
{
    c2qro t{site_of(call)};
    if (!(t.exec = depxccreate(t.s.c, t.s.session, nullptr)))
        return failed(t.s, "TESTC2QRO");
    const bool ok = text_step(t) && number_step(t) && date_step(t) && two_word_step(t, true) &&
                    two_word_step(t, false) && record_step(t) && entry_point_step(t);
    depxcdestroy(t.s.c, t.exec);
    if (!ok)
        failed(t.s, "TESTC2QRO");
}

namespace {

const depcd_row depti_table[11] = {{deptic2qro, 0},     {deptiqro2c0, 0}, {deptiqro2c1, 0},       {deptiqro2c2, 0},
                                   {deptiqro2c3, 0},    {deptiqro2c4, 0}, {deptiqro2c5, 0},       {deptiqro2c6, 0},
                                   {deptiqro2c7, 0},    {deptigetchar10, 0}, {deptisetrecordchar, 0}};

} // namespace

int32_t deptiregistericds(dep_session *session)
{
    return static_cast<int32_t>(depcxregistericds(session, 4, depti_table, 11));
}
