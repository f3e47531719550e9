// What differs between the systems the program is built for, Linux with glibc and macOS, kept
// together. Header only: the page reader, which links none of the core, uses it too.
#pragma once

#include <spawn.h>
#include <unistd.h>

#include <cstddef>

#ifdef __APPLE__
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif

namespace larkspire::platform {

// What the allocator holds for a block that malloc returned. glibc puts a size word in front of
// what it hands out; macOS's allocator keeps its records apart from the blocks.
inline std::size_t allocated_bytes(void* block) {
#ifdef __APPLE__
    return ::malloc_size(block);
#else
    return ::malloc_usable_size(block) + sizeof(std::size_t);
#endif
}

// Gives the memory that the allocator keeps free back to the system; on macOS, nothing.
inline void release_free_memory() {
#ifndef __APPLE__
    ::malloc_trim(0);
#endif
}

// Has a program that posix_spawn starts with these actions and attributes hold its standard
// input, output and error and no other descriptor of this process. Added after the actions that
// set up its standard input and output. 0, or an error number.
inline int keep_standard_descriptors_only(posix_spawn_file_actions_t* actions,
                                          posix_spawnattr_t* attributes) {
#ifdef __APPLE__
    // only the descriptors that the actions name are kept: standard error is named here
    short flags = 0;
    if (const int error = ::posix_spawnattr_getflags(attributes, &flags)) return error;
    if (const int error =
            ::posix_spawnattr_setflags(attributes, static_cast<short>(flags | POSIX_SPAWN_CLOEXEC_DEFAULT))) {
        return error;
    }
    return ::posix_spawn_file_actions_addinherit_np(actions, STDERR_FILENO);
#else
    (void)attributes;
    return ::posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
#endif
}

}  // namespace larkspire::platform
