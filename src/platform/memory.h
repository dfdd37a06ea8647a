#pragma once
// Handing freed heap back to the system. The allocator keeps what a large piece of work freed (a big
// import, say) mapped for later use, so the program would hold its peak for as long as it runs.
namespace platform {

// Returns the free pages of every heap arena to the system; the heap in use is untouched.
void release_free_memory();

}  // namespace platform
