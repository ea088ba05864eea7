// The common-area context: creation in the documented order with clean-up of every step
// that was done when a later one fails, masked set and get of its entries, destruction,
// and the core library's fatal-error callback.
#include "ca_context.h"
#include "drl.h"
#include "db.h"
#include "sosd/sca_file.h"

#include <cstring>

namespace {

// Builds, adjusts and tears down the context that the common area's operations work through.
// Creation picks the memory entries first, then sets up the error stack, the memory log and the
// remaining state, and last the core library's context and the three standard files. caxset and
// caxget copy fields between a live context and an attribute structure, guided by its mask.
// caxdaterr is handed to the core library during creation and reaches the error stack through the
// callback block, which therefore has to live as long as the core context.
constexpr char version_text[] = "2.0.5.0.0";

// The handler argument the core library gets: it leads back to the common-area context.
struct core_callback_block {
    ca_context *context;
};

// The number counts from 1: caxcreate passes 1 for std_in, 2 for std_out and 3 for std_err.
ca_buffered_file *standard_file(ca_context *context, uint32_t number)
{
    scab_attributes a = {SCAB_KIND_STANDARD, 0, 0, number};
    return scabcreate(context, nullptr, &a);
}

} // namespace

extern "C" {

ca_context *caxcreate(const ca_context_attributes *attributes)
{
    void *env = esv_env_create(0, 0);
    auto *c = static_cast<ca_context *>(caxbmalloc(sizeof(ca_context)));
    if (!c)
        return nullptr;
    caxnminit(c, attributes);
    caxrminit(c, attributes);
    // The error stack comes before the memory log because growing the log reports its failures
    // with caxer0push, which needs an open level.
    if (caxerinit(c, attributes)) {
        caxbmfree(c);
        return nullptr;
    }
    // From here on a failed step tears down the parts set up before it, newest first, so a new
    // step needs its clean-up added to the later failure branches.
    if (caxmlinit(c)) {
        caxerdestroy(c);
        caxbmfree(c);
        return nullptr;
    }
    if (caxprinit(c)) {
        caxmldestroy(c);
        caxerdestroy(c);
        caxbmfree(c);
        return nullptr;
    }
    char setting[ESV_SETTING_SIZE];
    const void *language = esv_env_language(env, 1, setting);
    if (esv_global_init(&c->global, language, 0, 0) == 0)
        c->langp = esv_lang_init(&c->lang, &c->global);
    auto *callback = static_cast<core_callback_block *>(caxbmalloc(sizeof(core_callback_block)));
    auto *core = static_cast<core_context *>(caxbmalloc(sizeof(core_context)));
    // langp is still null here if esv_global_init returned nonzero, since caxbmalloc hands out
    // cleared memory; one test thus covers the language set-up and both allocations.
    if (!callback || !core || !c->langp) {
        caxbmfree(core);
        caxbmfree(callback);
        esv_global_end(&c->global);
        caxprdestroy(c);
        caxmldestroy(c);
        caxerdestroy(c);
        caxbmfree(c);
        return nullptr;
    }
    // Filled in before drl_context_init receives the block, since caxdaterr follows this pointer
    // without a check.
    callback->context = c;
    drl_context_init(core, c->langp, caxdaterr, callback);
    c->core_context = core;
    c->core_callback = callback;
    c->rem_context = attributes && (attributes->mask & CAX_ATTR_REM_CONTEXT) ? attributes->rem_context
                                                                               : nullptr;
    c->std_in = standard_file(c, 1);
    c->std_out = standard_file(c, 2);
    c->std_err = standard_file(c, 3);
    return c;
}

// A selected entry is stored as given. Unlike at creation, no default replaces a null, so the
// caller must fill each entry it selects; CAX_ATTR_PLAIN_ALL selects all three plain ones.
uint32_t caxset(ca_context *c, const ca_context_attributes *a)
{
    uint32_t mask = a->mask;
    // The size is fixed at creation, because each level's array is allocated for that many entries
    // and caxerpush checks against the same number. Testing this bit first means a refused call
    // has changed nothing, whatever other bits are set.
    if (mask & CAX_ATTR_STACK_SIZE) {
        caxer1push(c, CAXRM_ERR_ATTR, "error stack size");
        return CAXRM_ERR_ATTR;
    }
    bool plain = mask & CAX_ATTR_PLAIN_ALL, reloc = mask & CAX_ATTR_RELOC_ALL;
    if (mask & CAX_ATTR_FORMAT)
        c->format = a->format;
    if (plain || (mask & CAX_ATTR_ALLOC))
        c->allocate = a->allocate;
    if (plain || (mask & CAX_ATTR_FREE))
        c->free = a->free;
    if (plain || (mask & CAX_ATTR_REALLOC))
        c->reallocate = a->reallocate;
    if (mask & CAX_ATTR_CLIENT)
        c->client = a->client;
    if (reloc || (mask & CAX_ATTR_RALLOC))
        c->ralloc = a->ralloc;
    if (reloc || (mask & CAX_ATTR_RFREE))
        c->rfree = a->rfree;
    if (reloc || (mask & CAX_ATTR_RREALLOC))
        c->rrealloc = a->rrealloc;
    if (reloc || (mask & CAX_ATTR_LOCK))
        c->lock = a->lock;
    if (reloc || (mask & CAX_ATTR_UNLOCK))
        c->unlock = a->unlock;
    if (reloc || (mask & CAX_ATTR_BEGINDEREF))
        c->beginderef = a->beginderef;
    if (reloc || (mask & CAX_ATTR_ENDDEREF))
        c->endderef = a->endderef;
    if (reloc || (mask & CAX_ATTR_STATE))
        c->state = a->state;
    if (mask & CAX_ATTR_RCLIENT)
        c->rclient = a->rclient;
    if (mask & CAX_ATTR_REM_CONTEXT)
        c->rem_context = a->rem_context;
    return 0;
}

// The mask is input: fields it does not select keep their old values. The core context, version
// and language can be read here, while caxset ignores their bits.
uint32_t caxget(ca_context *c, ca_context_attributes *a)
{
    uint32_t mask = a->mask;
    bool plain = mask & CAX_ATTR_PLAIN_ALL, reloc = mask & CAX_ATTR_RELOC_ALL;
    if (mask & CAX_ATTR_STACK_SIZE)
        a->error_stack_size = c->error_stack_size;
    if (mask & CAX_ATTR_FORMAT)
        a->format = c->format;
    if (plain || (mask & CAX_ATTR_ALLOC))
        a->allocate = c->allocate;
    if (plain || (mask & CAX_ATTR_FREE))
        a->free = c->free;
    if (plain || (mask & CAX_ATTR_REALLOC))
        a->reallocate = c->reallocate;
    if (mask & CAX_ATTR_CLIENT)
        a->client = c->client;
    if (reloc || (mask & CAX_ATTR_RALLOC))
        a->ralloc = c->ralloc;
    if (reloc || (mask & CAX_ATTR_RFREE))
        a->rfree = c->rfree;
    if (reloc || (mask & CAX_ATTR_RREALLOC))
        a->rrealloc = c->rrealloc;
    if (reloc || (mask & CAX_ATTR_LOCK))
        a->lock = c->lock;
    if (reloc || (mask & CAX_ATTR_UNLOCK))
        a->unlock = c->unlock;
    if (reloc || (mask & CAX_ATTR_BEGINDEREF))
        a->beginderef = c->beginderef;
    if (reloc || (mask & CAX_ATTR_ENDDEREF))
        a->endderef = c->endderef;
    if (reloc || (mask & CAX_ATTR_STATE))
        a->state = c->state;
    if (mask & CAX_ATTR_RCLIENT)
        a->rclient = c->rclient;
    if (mask & CAX_ATTR_REM_CONTEXT)
        a->rem_context = c->rem_context;
    if (mask & CAX_ATTR_CORE_CONTEXT)
        a->core_context = c->core_context;
    if (mask & CAX_ATTR_VERSION)
        a->version = version_text;
    if (mask & CAX_ATTR_LANG)
        a->langp = c->langp;
    return 0;
}

void caxdestroy(ca_context *c)
{
    if (!c)
        return;
    // Goes first because caxnlfree writes a record to the memory log and calls the context's free
    // entry, so the log must still exist.
    if (c->scratch_capacity)
        caxnlfree(c, c->scratch);
    scabdestroy(c, c->std_in);
    scabdestroy(c, c->std_out);
    scabdestroy(c, c->std_err);
    caxerdestroy(c);
    caxmldestroy(c);
    caxprdestroy(c);
    caxbmfree(c->core_context);
    caxbmfree(c->core_callback);
    esv_global_end(&c->global);
    caxbmfree(c);
}

// Called by the core library; the error and the database interface's text for its number
// go on the context's stack, and the failing core operation then returns to its caller.
void caxdaterr(void *core, int32_t error_number)
{
    auto *block = static_cast<core_callback_block *>(static_cast<core_context *>(core)->handler_argument);
    upi_logon_area work;
    std::memset(&work, 0, sizeof work);
    upitla(&work);
    // The cast keeps 16 bits, so only numbers from -32768 to 32767 arrive unchanged.
    upiera(&work)->return_code = static_cast<int16_t>(error_number);
    char text[256] = {0};
    upigem(&work, text, sizeof text);
    // The push copies the text, so the local buffer may go away on return.
    caxer1push(block->context, CAX_ERR_FATAL, text);
}
}
