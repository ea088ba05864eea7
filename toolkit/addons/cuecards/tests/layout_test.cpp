// The card view's layout and pointer, as tables.
#include "cue_fixture.h"
