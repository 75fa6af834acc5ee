// Frames drawn on the CPU are whole-window images, several per frame (the
// web view's copy, the renderer's, the window's). glibc gives memory of
// that size back to the system the moment it is freed and asks for it again
// for the next frame, so every frame faults in every page afresh: with an
// animation on screen that was most of a core in the UI process, taken from
// the web process starting beside it. Keeping freed blocks of that size for
// the next frame stops it.
#pragma once
#include <string_view>

namespace tamblin::platform {

// Blocks up to this size come from the heap and are reused: glibc's ceiling
// for its mmap threshold on 64-bit, just over a 3840x2160 frame.
inline constexpr int kFrameMemoryBlockLimit = 32 << 20;
// Free memory kept at the top of the heap before it goes back: the frames
// of one draw of a 2560x1600 window, three of them.
inline constexpr int kFrameMemoryKeptFree = 64 << 20;

// glibc's allocator variables other than GLIBC_TUNABLES.
inline constexpr std::string_view kMallocVariables[] = {
    "MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_", "MALLOC_MMAP_MAX_",
    "MALLOC_ARENA_MAX",       "MALLOC_ARENA_TEST",      "MALLOC_PERTURB_", "MALLOC_CHECK_"};

// A user who tunes glibc's allocator (a glibc.malloc tunable in
// GLIBC_TUNABLES, or one of its MALLOC_ variables) keeps their tuning alone.
bool allocator_tuned_by_user(std::string_view glibc_tunables, bool malloc_variable_set);

}  // namespace tamblin::platform
