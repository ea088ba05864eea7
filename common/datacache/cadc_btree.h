// Internal steps of the B-tree index shared by the record, cursor and blob sources.
#pragma once

#include "datacache/cadc.h"

namespace cadc {

// Searches the node in buffer A and goes down internal nodes to the leaf for the key.
uint32_t descend(cadc_file *cache, const cadckey *key, int16_t *position);
uint32_t cadckzins(cadc_file *cache, cadckey *key, cadc_thread *thread, cadc_index *index, uint32_t *next_root,
              uint32_t child, uint16_t p);
uint32_t cadckzran(cadc_file *cache, cadckey *key, cadc_thread *thread, cadc_index *index, uint32_t *next_root,
              uint32_t *new_node, uint32_t child, uint16_t p);

}  // namespace cadc
