// A character page in memory for the character writer's and the previewer's tests.
#pragma once

#include "character_writer.h"

#include <map>
#include <string>
#include <vector>

// A character page in memory: cells (single-byte, or 16-bit for a multibyte character set),
// attributes and marks.
class MemoryPage : public chr_cells {
public:
    MemoryPage(int width, int height, bool wide = false)
        : width_(width), wide_(wide), text_(size_t(height), std::string(size_t(width) + 1, ' ')),
          wide_cells_(wide ? size_t(height) : 0, std::vector<uint16_t>(size_t(width) + 1, ' ')),
          attributes_(size_t(height), std::vector<uint8_t>(size_t(width) + 1, 0))
    {
    }
    // A character of 1 to 4 bytes at a cell of a wide page, packed as the page buffer packs it:
    // one or two bytes in the cell; three or four with the high-order bytes in the next cell,
    // which is marked as continuing it. Gives the cells taken.
    int put_char(int line, int column, const std::string &bytes)
    {
        auto b = [&](size_t i) { return uint16_t(static_cast<unsigned char>(bytes[i])); };
        std::vector<uint16_t> &row = wide_cells_[size_t(line)];
        std::vector<uint8_t> &a = attributes_[size_t(line)];
        const size_t n = bytes.size();
        row[size_t(column)] = n == 1 ? b(0) : uint16_t((b(n - 2) << 8) | b(n - 1));
        a[size_t(column)] |= uint8_t((n - 1) << 5);
        if (n <= 2)
            return 1;
        row[size_t(column) + 1] = n == 3 ? b(0) : uint16_t((b(0) << 8) | b(1));
        a[size_t(column) + 1] |= CHR_CONTINUES;
        return 2;
    }
    void put(int line, int column, const std::string &s, uint8_t attribute = 0)
    {
        for (size_t i = 0; i < s.size(); ++i) {
            text_[size_t(line)][size_t(column) + i] = s[i];
            attributes_[size_t(line)][size_t(column) + i] |= attribute;
        }
    }
    void line_cell(int line, int column, uint8_t segment)
    {
        text_[size_t(line)][size_t(column)] = static_cast<char>(segment);
        attributes_[size_t(line)][size_t(column)] |= CHR_LINE_CELL;
    }
    void mark(int line, int column, uint16_t code)
    {
        marks_[{line, column}].push_back({0, code});
        attributes_[size_t(line)][size_t(column)] |= CHR_MARKED;
    }
    bool single_byte() const override { return !wide_; }
    uint16_t text(int line, int column) const override
    {
        if (wide_)
            return wide_cells_[size_t(line)][size_t(column)];
        return static_cast<unsigned char>(text_[size_t(line)][size_t(column)]);
    }
    uint8_t attribute(int line, int column) const override { return attributes_[size_t(line)][size_t(column)]; }
    std::vector<chr_mark> marks(int line, int column) const override
    {
        auto it = marks_.find({line, column});
        return it == marks_.end() ? std::vector<chr_mark>() : it->second;
    }
    int width() const { return width_; }
    int height() const { return int(text_.size()); }

private:
    int width_;
    bool wide_;
    std::vector<std::string> text_;
    std::vector<std::vector<uint16_t>> wide_cells_;
    std::vector<std::vector<uint8_t>> attributes_;
    std::map<std::pair<int, int>, std::vector<chr_mark>> marks_;
};
