// Loaded into the built program with LD_PRELOAD by the tests: every thread
// the program asks for is refused, as a pids cgroup or a used-up
// RLIMIT_NPROC refuses it, so that they see the program do its work on the
// one thread it has.
#include <cerrno>

extern "C" int pthread_create(void*, const void*, void* (*)(void*), void*) { return EAGAIN; }
