// The "Editable List" clipboard block, encoded and read apart from the clipboard so that the
// reader of blocks from other processes can be checked and fuzzed on its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct ucel_block_item {
    std::string text;
    int32_t charset;
};

// The block for the items, padded with zeros to the declared size: the plain-text length +
// 5 bytes an item + 2. Texts longer than a 16-bit length are cut to 65,535 bytes.
std::vector<uint8_t> ucelzEncodeBlock(const std::vector<ucel_block_item> &items, size_t plain_length);

// The items of a block: no more than its count says and no more than its bytes hold. An item of
// length 0 ends the list, and so does one whose length or text runs past the end of the block.
std::vector<ucel_block_item> ucelzDecodeBlock(const uint8_t *block, size_t size);
