// The common area's error stack formats messages from templates kept in resource files; this
// library fills the hook through which it reads them, as soon as the library is loaded.
#include "ca_services.h"
#include "rem.h"

namespace {

// The template of a message key: the set's string list under the key's "CAXERROOT" node (an
// empty template when the resource has no such node); 0, or 1 when it cannot be read.
uint32_t read_template(void *rem_context, const char *key, const char *set_name, char *buffer, int32_t *length)
{
    auto *rem = static_cast<ut_context *>(rem_context);
    rem_resource_file *file = remrff(rem, key, set_name);
    if (!file)
        return 1;
    rem_node *tree = remncr(rem);
    if (!tree)
        return 1;
    uint32_t result = 1;
    if (remrgc(rem, file, key, set_name, tree, "CAXERROOT") == 0) {
        rem_node *root = remnfd(rem, tree, "CAXERROOT");
        int32_t n = 0;
        if (!root) {
            *length = 0;
            result = 0;
        } else if (remngsl(rem, root, set_name, &n) == 0 && n >= 1) {
            if (n > *length)
                n = *length;
            ut_tkstring text = {buffer, 0, 0};
            if (remnls(rem, root, set_name, n, &text) == 0) {
                // The stored length is the whole text's; what landed is at most n bytes.
                *length = text.length < n ? text.length : n;
                buffer[*length] = '\0';
                result = 0;
            }
        }
    }
    remndy(rem, tree, nullptr);
    return result;
}

const bool registered = (caxsettemplatereader(read_template), true);

} // namespace
