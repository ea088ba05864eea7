// Fuzz target: the readers of the CREATE TABLE and CREATE TRIGGER texts kept in a SQLite file,
// which may hold anything. Input is "definition text\ncolumns"; every key gets a non-empty
// name and the trigger reader answers without reading past the text.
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
    return 0;
}
