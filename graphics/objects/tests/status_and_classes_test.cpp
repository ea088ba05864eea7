#include <gtest/gtest.h>
#include "hfk_objects.h"
TEST(Placeholder, Builds) { SUCCEED(); }
