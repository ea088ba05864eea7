// Fuzz target: the PO reader behind INSERT, and the writer's text read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "po_text.h"

// Parses arbitrary bytes with parse_po, writes the messages back with write_po_message and parses
// that text again. Input above 65536 bytes or refused by the first parse is passed over; a changed
// count, id, translation or context aborts, which the fuzzer reports as a crash. Comments and the
// fuzzy flag are not compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    std::vector<mrv::PoMessage> messages;
    std::string error;
    if (!mrv::parse_po(std::string_view(reinterpret_cast<const char *>(data), size), messages, error)) return 0;
    std::string text;
    for (const auto &m : messages) text += mrv::write_po_message(m);
    std::vector<mrv::PoMessage> again;
    if (!mrv::parse_po(text, again, error) || again.size() != messages.size()) std::abort();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].id != messages[i].id || again[i].translation != messages[i].translation ||
            again[i].context != messages[i].context || again[i].has_context != messages[i].has_context)
            std::abort();
    return 0;
}
