// The naming framework: a server name resolves to an address text through the adapters of a
// read path (the names files first); the answer records and the name-server client state that
// the adapters share. Everything hangs on the network global context.
#pragma once
#include <cstddef>
#include <cstdint>

struct nl_global;

// Message facilities of naming errors on the context's error stack.
constexpr int32_t NNC_FACILITY = 8;
constexpr int32_t NNF_FACILITY = 23;

// Value syntaxes of attribute values.
enum nnf_syntax : uint8_t {
    NNF_NULL = 0,
    NNF_TEXT = 1,
    NNF_OCTET = 2,
    NNF_UNUSED1 = 3,
    NNF_ADDR = 4,
    NNF_META = 5,
    NNF_NVSTR = 6,
    NNF_DOMAIN = 7,
    NNF_CTEXT = 8,
};

struct nnf_value {
    uint8_t syntax = NNF_NULL;
    uint32_t rtt = 0, cost = 0; // ADDR only; 0 when answered from a file
    uint32_t length = 0;
    char *text = nullptr; // NUL-terminated, owned by the answer set
};

struct nnf_answer {
    const char *type = nullptr;
    int32_t type_length = 0;
    nnf_value *value = nullptr;
};

struct nnf_text {
    const char *text;
    size_t length;
};

struct nnf_state;
struct nnf_operations;
// Operation slots of an adapter's operations table that resolution uses.
enum nnf_slot : int {
    NNF_OP_QUERY = 0,
    NNF_OP_ANSWERS = 4,
    NNF_OP_QUALIFY = 6,
    NNF_OP_TERMINATE = 10,
};
struct nnf_answer_set;
struct nnf_adapter_entry;

// Resolves a name (in/out: qualified on success) to a NUL-terminated address text. Name and
// canonical buffers of 255 bytes, an address buffer of 4096. 0 or an error code.
int32_t nnfun2a(nl_global *global, char *name, size_t name_size, size_t *name_length, char *address,
                size_t address_size, size_t *address_length, char *canonical, size_t canonical_size,
                size_t *canonical_length);

// nnfun2a for a terminated name, as the connect, the listen and the bind use it.
int32_t nnf_resolve(nl_global *global, const char *name, char *address, size_t size);

int32_t nnf_get_state(nl_global *global, nnf_state **out);
int32_t nnfgiinit(nl_global *global, nnf_state **out);
int32_t nnf_close(nl_global *global);
int32_t nnfgsrsp(nl_global *global, const char *const *path, size_t count);
int32_t nnfgspd(nl_global *global);
int32_t nnfgsrdp(nl_global *global, const char *const *path, size_t count);
int32_t nnf_find_adapter(nl_global *global, const char *name, size_t length, nnf_adapter_entry **out);
int32_t nnf_current_adapter(nl_global *global, const char **name, size_t *length);
int32_t nnf_adapter_count(nl_global *global, size_t *count);
// Makes the named adapter (an empty name: the first) current; name and length come back as
// the adapter spells them. 2 without them, 3 for no such adapter.
int32_t nnf_select_adapter(nl_global *global, const char **name, size_t *length);
// The adapter names in table order, into an array of nnf_adapter_count entries.
int32_t nnf_adapter_names(nl_global *global, nnf_text *names);
// The current adapter's operations table when it fills the slot; 4 (facility NNF) for an empty
// slot or one outside 0 to 10.
int32_t nnf_adapter_op(nl_global *global, int slot, const nnf_operations **out);
// 1 when naming adapters are configured ("names.directory_path", or
// "native_names.directory_path" on), else 0; decided by the first call of the process.
int32_t nnfsinit(nl_global *global);
int32_t nnf_copy_out(nl_global *global, const char *text, size_t length, char *buffer, size_t size);
int32_t nnfotrv1(nl_global *global, const char *text, size_t length, char *address, size_t size,
                 size_t *address_length);

// Answers: the value syntax of a predefined attribute type (426 for another type), and the
// answer set of an adapter.
int32_t nnfcagmd(nl_global *global, const char *type, size_t length, uint8_t *syntax);
const char *nnf_syntax_name(uint8_t syntax);
// Adds an answer (copies of the type and the text) / hands out the next ones.
int32_t nnfcraa(nl_global *global, nnf_answer_set *set, const char *type, size_t type_length, uint8_t syntax,
                const char *text, size_t length);
void nnfcran(nnf_answer_set *set, nnf_answer *array, int32_t requested, int32_t *count);

// The names files: the name's value from the user's file, else the system file. 406 when
// neither holds it, 404 when the buffer is too small.
int32_t nnfotran(nl_global *global, const char *name, size_t length, char *value, size_t size,
                 size_t *value_length);

// The name-server client: started once per context; qualifies names with the current domain.
int32_t nncpcin_maybe_init(nl_global *global);
int32_t nnc_close(nl_global *global);
// Records a naming error without arguments; returns the code.
int32_t nnc_push_code(nl_global *global, int32_t code);
int32_t nnc_qualify(nl_global *global, char *name, size_t size, size_t *length);
