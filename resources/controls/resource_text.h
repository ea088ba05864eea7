// Toolkit strings under a control's "attrs" node, shared by the controls' resource forms.
#pragma once

#include "quorvel_controls.h"

// Writes the text (an absent text as an empty one); false when the node cannot be made.
bool uczWriteText(ut_context *ctx, rem_node *attrs, const char *key, const ui_string &s);
// Reads the text into new memory of its length and a zero byte; false when it is absent.
bool uczReadText(ut_context *ctx, rem_node *attrs, const char *key, ui_string *out);
