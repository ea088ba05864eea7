// The interpreter's readers of statement text: the completeness test, the terminator stripped,
// the statement's class (SQL for the database or Quarro) and a query told from a select into.
#pragma once

#include "ca_context.h"

#include <cstdint>
#include <string>

uint32_t deipriscomplete(ca_context *context, const char *text, int32_t *complete, int32_t *blank_only);
std::string deiprstripsemi(ca_context *context, const char *text);
uint32_t decplclassify(ca_context *context, const char *text, uint32_t *unit);
int32_t decseclassify(ca_context *context, const char *text);
void decsepad(std::string &out, const std::string &text, size_t width, bool left);
