// The default-layout dialog "ymbwld".
#include "layout_editor.h"

void dflt_open_dialog(run_context *, const vg_rect &) {}
