// The registry of the run's files for the signal cleanup: slots in chunks linked by atomics, each
// grown outside the handlers, so that a handler walks every slot there is without a lock while
// runs on other threads register and forget files.
#include "platform/file_registry.h"

#include "platform/platform.h"
#include "platform/signals.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

namespace rux::platform {

namespace {

// A slot of the registry: free, being filled by its owner, armed (the handler removes its file,
// or leaves and names it when it replaced one), or armed and being compared by a thread that
// looks for a path.
enum SlotState : int { slot_free, slot_filling, slot_armed, slot_compared };

struct Slot {
  std::atomic<int> state{slot_free};
  Handle directory = current_directory;
  bool replacing = false; // a file that replaced one of the user's: named, never removed
  char *path = nullptr;   // its own buffer, grown (outside the handler) to fit each path
  std::size_t room = 0;
};

// The registry's slots in chunks: the first made with the process, each further one made by the
// registration that finds every slot taken and linked behind the last, never freed, so that the
// handler follows the links without a lock and finds every slot there is.
struct Chunk {
  Slot slots[max_scratch_paths];
  std::atomic<Chunk *> next{nullptr};
};
static_assert(std::atomic<Chunk *>::is_always_lock_free, "links a signal handler follows");
static_assert(std::atomic<int>::is_always_lock_free, "atomics a signal handler may touch");

Chunk first_chunk;
std::atomic<int> chunks_made{1};

// Claims an armed slot for comparing its path, so that its owner cannot free and refill it
// meanwhile; waits while another thread compares it, as it may be the one looked for. False when
// the slot is not armed.
bool claim_for_comparison(Slot &s) {
  for (;;) {
    int expected = slot_armed;
    if (s.state.compare_exchange_weak(expected, slot_compared)) return true;
    if (expected != slot_compared && expected != slot_armed) return false;
  }
}

bool is_armed(const Slot &s) {
  const int state = s.state.load();
  return state == slot_armed || state == slot_compared;
}

// Takes a free slot for `path` and arms it; false when no memory is left for a chunk or a path.
bool register_path(Handle directory, const char *path, bool replacing) {
  const std::size_t n = std::strlen(path);
  // A slot being filled is not read by the handler: the handler waits until this stretch ends.
  const CleanupSignalsHeld held(true);
  for (Chunk *c = &first_chunk;;) {
    for (Slot &s : c->slots) {
      int expected = slot_free;
      if (!s.state.compare_exchange_strong(expected, slot_filling)) continue;
      if (s.room < n + 1) {
        const std::size_t room = std::max<std::size_t>(n + 1, 256);
        char *grown = new (std::nothrow) char[room];
        if (grown == nullptr) {
          s.state.store(slot_free);
          return false;
        }
        delete[] s.path;
        s.path = grown;
        s.room = room;
      }
      s.directory = directory;
      s.replacing = replacing;
      std::memcpy(s.path, path, n + 1);
      s.state.store(slot_armed);
      return true;
    }
    Chunk *next = c->next.load();
    if (next == nullptr) {
      // Every slot taken: one more chunk, unless another thread has just linked one.
      Chunk *made = new (std::nothrow) Chunk;
      if (made == nullptr) return false;
      if (c->next.compare_exchange_strong(next, made)) {
        chunks_made.fetch_add(1);
        next = made;
      } else {
        delete made;
      }
    }
    c = next;
  }
}

} // namespace

void delete_registered_files() {
  for (Chunk *c = &first_chunk; c != nullptr; c = c->next.load())
    for (Slot &s : c->slots)
      if (is_armed(s) && !s.replacing) (void)delete_file_at(s.directory, s.path);
}

bool register_scratch_path(Handle directory, const char *path) {
  return register_path(directory, path, false);
}

bool register_scratch_path(const char *path) {
  return register_scratch_path(current_directory, path);
}

bool register_replacing_path(const char *path) {
  return register_path(current_directory, path, true);
}

void visit_replacing_paths(void (*visit)(const char *path)) {
  for (Chunk *c = &first_chunk; c != nullptr; c = c->next.load())
    for (Slot &s : c->slots)
      if (is_armed(s) && s.replacing) visit(s.path);
}

int scratch_path_room() { return chunks_made.load() * max_scratch_paths; }

void forget_scratch_path(Handle directory, const char *path) {
  for (Chunk *c = &first_chunk; c != nullptr; c = c->next.load())
    for (Slot &s : c->slots) {
      if (!claim_for_comparison(s)) continue;
      const bool same = s.directory == directory && std::strcmp(s.path, path) == 0;
      s.state.store(same ? slot_free : slot_armed);
      if (same) return;
    }
}

void forget_scratch_path(const char *path) { forget_scratch_path(current_directory, path); }

} // namespace rux::platform
