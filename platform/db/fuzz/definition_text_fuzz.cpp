// Fuzz target: the readers of the CREATE TABLE and CREATE TRIGGER texts kept in a SQLite file,
// which may hold anything. Input is "definition text\ncolumns"; every key gets a non-empty
// name, and the trigger readers answer without reading past the text: a trigger's block is a
// piece of the text from BEGIN on, closed by ";".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "definition_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t nl = input.find('\n');
    std::string text = input.substr(0, nl);
    std::string columns = nl == std::string::npos ? "A" : input.substr(nl + 1);
    for (char kind : {'P', 'U', 'R'})
        if (upi::declared_key_name(text, "T", kind, columns).empty()) std::abort();
    upi::TriggerColumnUse use = upi::trigger_column_use(text, columns);
    (void)use;
    const upi::TriggerTextParts parts = upi::trigger_text_parts(text);
    if (!parts.body.empty() && (parts.body.back() != ';' || parts.body.size() > text.size() + 1)) std::abort();
    if (parts.when.size() > text.size()) std::abort();
    return 0;
}
