// Builds the bytes of a message file from numbered texts: data blocks packed in number order,
// the index blocks over them and the header naming the texts' character set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace msb {

struct Message {
    uint16_t number;
    uint16_t attribute;
    std::string text;
};

// False (with `error` set) when two messages share a number or a text cannot fit one block.
bool write_file(std::vector<Message> messages, const std::string &charset, std::vector<unsigned char> *out,
                std::string *error);

// Reads the message text format ("<number>, <text>" lines, "#" comments, backslash escapes);
// false with `error` naming the line on the first line it cannot read.
bool read_texts(const std::string &source, std::vector<Message> *messages, std::string *error);

}  // namespace msb
