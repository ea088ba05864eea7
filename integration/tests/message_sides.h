// The two sides of a typed-message conversation used by the tests and the peer program: a
// requester service that asks its caller for a number and a text, and the handlers that
// answer it.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>

#include "jorvane.h"

// Message 5: inputs a signed short and a text; outputs a long and a text. The service
// returns the long plus the text's length, or the send's failure code.
inline int32_t ask_service(snnl_manager_vector *vector, void *, int32_t, int32_t argc, char **argv) {
    snnl_process *self = snnl_process_of(vector);
    const snnl_function_table *ops = snnlpmldi(self, "nnmsini");
    if (!ops) return -1;
    auto send = reinterpret_cast<nnms_send_fn>(const_cast<void *>(ops->entries[1]));
    void *block = snnlcmall(snnl_context_manager_of(vector), 64);
    const char *text = argc > 1 ? argv[1] : "abc";
    int32_t message = argc > 2 ? std::atoi(argv[2]) : 5;
    nnms_value values[4] = {
        {static_cast<uintptr_t>(-5), 0, NNMS_SHORT | NNMS_SIGNED},
        {reinterpret_cast<uintptr_t>(text), static_cast<uint32_t>(std::strlen(text)), NNMS_TEXT},
        {0, 0, NNMS_LONG | NNMS_SIGNED | NNMS_OUTPUT},
        {0, 0, NNMS_TEXT | NNMS_OUTPUT},
    };
    uint32_t count = 4;
    int32_t r = send(static_cast<nnms_record *>(ops->owner), block, vector, message, &count, values, 0);
    if (r != 0) return r;
    int32_t result = static_cast<int32_t>(values[2].value) + static_cast<int32_t>(values[3].length);
    nnms_free_outputs(vector, values, 4);
    return result;
}

// Answers message 5 with (input number * 100, the input text twice).
inline int32_t answer_handler(void *, snnl_manager_vector *, uint32_t, uint32_t *count, nnms_value *values,
                              const nnms_handler *) {
    static std::string twice;
    if (*count != 4 || (values[1].type & 0xF) != NNMS_TEXT) return 77;
    twice = std::string(reinterpret_cast<const char *>(values[1].value), values[1].length);
    twice += twice;
    values[2].value = static_cast<uintptr_t>(static_cast<int32_t>(static_cast<int16_t>(values[0].value)) * 100);
    values[2].type = NNMS_LONG | NNMS_SIGNED;
    values[3].value = reinterpret_cast<uintptr_t>(twice.data());
    values[3].length = static_cast<uint32_t>(twice.size());
    values[3].type = NNMS_TEXT;
    return 0;
}

// Asks as ask_service does, then reports what it got back to the caller as message 6 (one
// signed long input, no outputs).
inline int32_t ask_and_report(snnl_manager_vector *vector, void *block, int32_t mode, int32_t argc, char **argv) {
    int32_t got = ask_service(vector, block, mode, argc, argv);
    snnl_process *self = snnl_process_of(vector);
    const snnl_function_table *ops = snnlpmldi(self, "nnmsini");
    auto send = reinterpret_cast<nnms_send_fn>(const_cast<void *>(ops->entries[1]));
    nnms_value report{static_cast<uintptr_t>(got), 0, NNMS_LONG | NNMS_SIGNED};
    uint32_t count = 1;
    return send(static_cast<nnms_record *>(ops->owner), snnlcmall(snnl_context_manager_of(vector), 64), vector, 6,
                &count, &report, 0);
}
