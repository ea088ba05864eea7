// The launcher as the tests run it headless: the forms runtime in its own process with the
// tests' text item type in the engine's item-type table, so that typed values are checked
// against their datatype and WHEN-VALIDATE-ITEM runs as the item type would fire it.
#include <cstdlib>

#include "forms/text_item_type.h"
#include "ifz.h"
#include "launcher.h"

namespace {

forms_text_item_type *text_items = nullptr;

void with_text_items(pifgc engine)
{
    text_items = new forms_text_item_type(engine);
    engine->exit_callback = [] {
        delete text_items;
        text_items = nullptr;
    };
}

}  // namespace

int main(int argc, char **argv)
{
    setenv("QUENDAL_HOME", QUENDAL_INSTALLED_HOME, 0);
    ifz_set_engine_start_hook(&with_text_items);
    return ambervik_main(argc, argv);
}
