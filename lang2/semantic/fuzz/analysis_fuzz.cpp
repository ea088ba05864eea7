// Source text from anywhere through the compile interface: the parse, and for a clean parse
// the semantic analysis of its tree, in a session that holds STANDARD, PLITBLM and a fixed
// dictionary of two tables as a host loads them. Whatever the text, the compile ends in its result and its messages: no kernel
// error may escape, and an analysed unit's stored result is -1 or -101.
#include "semantic.h"

#include "../../base/fuzz/fuzz_engine.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

intptr_t ignore_message(psi_engine_context *, uint32_t, ...) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[1] = ignore_message;
    fuzz_engine engine(callbacks);
    psi_engine_context &ectx = engine.ectx;
    if (ectx.call_heap)
        hepcac(&ectx, 0);
    static const char *const packages[2][2] = {{"STANDARD", "/standard.qro"}, {"PLITBLM", "/plitblm.qro"}};
    for (const auto &package : packages) {
        const std::string &text = fuzz_source_file(std::string(PH2_STDPKG_DIR) + package[1]);
        if (pcicmp(&ectx, fuzz_new_unit(ectx, package[0]), text.data(), static_cast<uint32_t>(text.size())) != 0)
            std::abort();
    }
    // The tables embedded SQL in the input may name.
    static const char *const tables[2][2] = {
        {"EMP", "create table emp (empno number(4) not null, ename varchar2(10), sal number(7, 2), deptno number(2));"},
        {"DEPT", "create table dept (deptno number(2), dname varchar2(14), opened date);"}};
    for (const auto &table : tables)
        if (pcicmp(&ectx, fuzz_new_unit(ectx, table[0]), table[1], static_cast<uint32_t>(std::strlen(table[1]))) != 0)
            std::abort();
    pl_library_unit *unit = fuzz_new_unit(ectx, nullptr);
    const int32_t compiled = pcicmp(&ectx, unit, reinterpret_cast<const char *>(data), static_cast<uint32_t>(size));
    if (compiled == 0) {
        int16_t result = 0;
        std::memcpy(&result, pkdlrf(&ectx, unit, PK_SET_DIANA, PL_SEMRC)->data, sizeof result);
        if (result != -1)
            std::abort();
    }
    if (ectx.call_heap)
        std::abort();
    return 0;
}
