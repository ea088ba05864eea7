// The message file writer and the reader of the message text format it compiles.
#include "msb_writer.h"

#include "msb_format.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace msb {

namespace {

constexpr size_t kMaxStored = kBlock - 2 - 2 * kEntrySize;   // one text alone in a block

unsigned char name_byte(char c)
{
    char lower = char(std::tolower(static_cast<unsigned char>(c)));
    for (size_t i = 0; kNameCode[i]; ++i)
        if (kNameCode[i] == lower)
            return static_cast<unsigned char>(i + 1);
    return static_cast<unsigned char>(c);
}

}  // namespace

bool write_file(std::vector<Message> messages, const std::string &charset, std::vector<unsigned char> *out,
                std::string *error)
{
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message &a, const Message &b) { return a.number < b.number; });
    for (size_t i = 0; i < messages.size(); ++i) {
        if (i > 0 && messages[i].number == messages[i - 1].number) {
            *error = "message " + std::to_string(messages[i].number) + " appears twice";
            return false;
        }
        if (messages[i].text.size() > kMaxStored) {
            *error = "message " + std::to_string(messages[i].number) + " is longer than a block holds";
            return false;
        }
    }
    if (charset.empty() || charset.size() >= kCharsetNameRoom) {
        *error = "the character-set name must have 1 to 51 characters";
        return false;
    }
    // Data blocks, each as many messages as fit.
    std::vector<std::vector<unsigned char>> blocks;
    std::vector<uint16_t> highest;
    for (size_t i = 0; i < messages.size();) {
        size_t n = 0, text_bytes = 0;
        while (i + n < messages.size() &&
               2 + kEntrySize * (n + 2) + text_bytes + messages[i + n].text.size() <= kBlock) {
            text_bytes += messages[i + n].text.size();
            ++n;
        }
        std::vector<unsigned char> block(kBlock, 0);
        put16(block.data(), uint16_t(n));
        size_t at = 2 + kEntrySize * (n + 1);
        for (size_t k = 0; k < n; ++k) {
            const Message &m = messages[i + k];
            unsigned char *e = block.data() + 2 + kEntrySize * k;
            put16(e, m.number);
            put16(e + 2, m.attribute);
            put16(e + 4, uint16_t(at));
            std::copy(m.text.begin(), m.text.end(), block.begin() + long(at));
            at += m.text.size();
        }
        put16(block.data() + 2 + kEntrySize * n + 4, uint16_t(at));
        highest.push_back(messages[i + n - 1].number);
        blocks.push_back(std::move(block));
        i += n;
    }
    size_t data = blocks.size();
    size_t index = (data + kIndexEntries - 1) / kIndexEntries;
    if (index > kBlock / 2) {
        *error = "too many messages for one top-level index";
        return false;
    }
    out->assign((2 + index + data) * kBlock, 0);
    unsigned char *header = out->data();
    for (size_t i = 0; i < charset.size(); ++i)
        header[i] = name_byte(charset[i]);
    put32(header + kTypeOffset, 1);
    put32(header + kIndexCountOffset, uint32_t(index));
    put32(header + kDataCountOffset, uint32_t(data));
    unsigned char *top = out->data() + kBlock;
    for (size_t i = 0; i < index; ++i) {
        unsigned char *ib = out->data() + (2 + i) * kBlock;
        size_t last = std::min(data, (i + 1) * kIndexEntries);
        for (size_t j = i * kIndexEntries; j < last; ++j)
            put16(ib + 2 * (j - i * kIndexEntries), highest[j]);
        put16(top + 2 * i, highest[last - 1]);
    }
    for (size_t k = 0; k < data; ++k)
        std::copy(blocks[k].begin(), blocks[k].end(), out->begin() + long((2 + index + k) * kBlock));
    return true;
}

bool read_texts(const std::string &source, std::vector<Message> *messages, std::string *error)
{
    size_t line_number = 0;
    for (size_t start = 0; start < source.size();) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        std::string line = source.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line[p] == '#')
            continue;
        auto fail = [&](const std::string &why) {
            *error = "line " + std::to_string(line_number) + ": " + why;
            return false;
        };
        size_t digits = p;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
            ++digits;
        if (digits == p || digits - p > 5)
            return fail("a message number of 0 to 65535 is needed");
        unsigned long number = std::strtoul(line.substr(p, digits - p).c_str(), nullptr, 10);
        size_t comma = line.find_first_not_of(" \t", digits);
        if (number > 0xFFFF || comma == std::string::npos || line[comma] != ',')
            return fail(number > 0xFFFF ? "a message number of 0 to 65535 is needed" : "a comma is needed");
        size_t from = line.find_first_not_of(" \t", comma + 1);
        std::string text;
        for (size_t i = from == std::string::npos ? line.size() : from; i < line.size(); ++i) {
            if (line[i] != '\\') {
                text += line[i];
                continue;
            }
            char c = i + 1 < line.size() ? line[++i] : '\0';
            if (c == '\\')
                text += '\\';
            else if (c == 'n')
                text += '\n';
            else if (c == 't')
                text += '\t';
            else if (c == 'r')
                text += '\r';
            else if (c == 'x' && i + 2 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
                     std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
                char byte = char(std::strtoul(line.substr(i + 1, 2).c_str(), nullptr, 16));
                if (!byte)
                    return fail("\\x00 is not a text byte");
                text += byte;
                i += 2;
            } else {
                return fail("an unknown escape");
            }
        }
        messages->push_back({uint16_t(number), 0, text});
    }
    return true;
}

}  // namespace msb
