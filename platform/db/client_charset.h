// The client's character set (upi_client_charset): the texts a program binds, parses and
// fetches are in it, the databases keep UTF-8. Bound text and statement texts go to the
// database converted into UTF-8, fetched text comes back converted into the client's set; a
// character that the other side lacks becomes one "?" there (the language-support runtime's
// rule). With no set named, or a UTF-8 one, nothing is converted or copied.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace upi {

extern std::atomic<int> g_client_charset;  // the set's id; 0 when texts pass as they are

inline bool client_converts() { return g_client_charset.load(std::memory_order_relaxed) != 0; }

// Whether an external type carries character data (the types whose bytes are text).
inline bool character_type(int type) {
    switch (type) {
    case 1: case 5: case 8: case 9: case 94: case 96: case 97: return true;
    default: return false;
    }
}

// n bytes of text in the client's set into out in the database's; false (out untouched) when
// the text is the same in both, as every ASCII text is in an ASCII-based set.
bool text_to_database(const char *p, size_t n, std::string &out);
// n bytes the database gave into out in the client's set; false as above.
bool text_to_client(const char *p, size_t n, std::string &out);

}  // namespace upi
