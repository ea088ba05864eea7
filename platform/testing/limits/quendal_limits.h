// Fixed buffer sizes at which libraries grow, page, evict or start again. The test build
// (QUENDAL_TEST_LIMITS, which CMake defines for the sanitizer build of scripts/test) shrinks
// them so that the ordinary tests cross those edges; benchmarks and the demo keep the
// production sizes. Each limit gives its production value first, then its test value.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef QUENDAL_TEST_LIMITS
#define QUENDAL_LIMIT(production, test) (test)
#else
#define QUENDAL_LIMIT(production, test) (production)
#endif

namespace quendal_limits {

// Bytes of one array fetch of the query manager when the caller names no size.
constexpr uint32_t fetch_buffer = QUENDAL_LIMIT(10240, 16);
// Page slots of the object store's buffer pool.
constexpr int store_pool_slots = QUENDAL_LIMIT(37, 4);
// Bytes a temporary page file keeps in memory before it moves to an unnamed disk file.
constexpr size_t store_memory_file = QUENDAL_LIMIT(size_t(64) << 20, size_t(256) << 10);
// Page buffers of the data cache's virtual memory when its caller names no count.
constexpr uint16_t cache_pool_buffers = QUENDAL_LIMIT(25, 2);
// States a regular expression's lazily built automaton remembers before it starts again.
constexpr size_t regex_states = QUENDAL_LIMIT(2048, 3);
// Bytes of held pages the report formatter keeps as placed before it packs further ones.
constexpr size_t format_held_pages = QUENDAL_LIMIT(size_t(1) << 20, size_t(4) << 10);

}  // namespace quendal_limits
