// What the report front-ends share: the product's language code of a locale id.
#pragma once

#include <cstdint>
#include <string>

// "US", "GB", "D", "PTB", ...: by the locale's primary language and sub-language; "" for a
// locale the products have no language for.
std::string FrontEndLanguageCode(uint32_t locale);
