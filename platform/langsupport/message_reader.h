// The reader of message-file text, apart from the file so that tests and the fuzz target
// can feed it bytes directly. Format: msg/README.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace langsupport {

// A file's texts by number, in the order they were given, with an open-addressed index of the
// numbers: a file kept in its topics' order is read at every start, and placing each number in
// the index as it is read is a few steps a text where putting them in number order was dozens;
// a number given twice is seen as it is placed. The texts stand in one string, each ended by a
// NUL, at the places `spans` gives; a file's texts are resolved where they stood in a copy of
// its bytes (a file's thousand texts are read at every start, and a string of their own each
// was most of their reading).
struct message_texts {
    struct span {
        size_t start, length;
    };
    static constexpr size_t npos = size_t(-1);
    std::vector<uint32_t> numbers;
    std::vector<span> spans;
    std::string bytes;
    // Every text is plain ASCII (false for texts added one by one: not known either way).
    bool ascii = false;

    size_t size() const { return numbers.size(); }
    // The text of the i-th number, without its NUL.
    std::string_view text(size_t i) const { return std::string_view(bytes).substr(spans[i].start, spans[i].length); }
    // The place of `number`'s text, or npos.
    size_t find(uint32_t number) const;
    // Room for `count` texts without the index growing.
    void reserve(size_t count);
    // `number`'s text at `where` in `bytes`, after the others; false, with nothing added, when
    // the number has a text already.
    bool add_span(uint32_t number, span where)
    {
        if (2 * (numbers.size() + 1) > slots_.size())
            make_slots(2 * (numbers.size() + 1));
        size_t at = slot_of(number);
        for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1))
            if (numbers[slots_[at] - 1] == number)
                return false;
        slots_[at] = uint32_t(numbers.size() + 1);
        numbers.push_back(number);
        spans.push_back(where);
        return true;
    }
    bool add(uint32_t number, std::string_view text)
    {
        if (!add_span(number, {bytes.size(), text.size()}))
            return false;
        bytes.append(text);
        bytes.push_back('\0');
        return true;
    }

  private:
    // 1 + the place of a number's text, or 0 for a free slot; a power of two long, never more
    // than half full.
    std::vector<uint32_t> slots_;
    // Where a number's look starts: its bits mixed so that numbers a step apart, as a file's
    // are, start apart.
    size_t slot_of(uint32_t number) const
    {
        uint32_t mixed = number * 0x9E3779B1u;
        mixed ^= mixed >> 16;
        return mixed & (slots_.size() - 1);
    }
    void make_slots(size_t count);
};

// Reads the lines of a message file into its texts by number (UTF-8, escapes resolved), in
// place of what `texts` held. Returns 0 when every line is well formed and no number is given
// twice, else the number of the first bad line (from 1), with `texts` holding what came
// before it.
size_t read_messages(std::string_view data, message_texts &texts);

} // namespace langsupport
