// Windows only, for the tests: the names tests/support/temp_dir.h declares FileSizeLimit with.
// Windows has no file size limit for a process; windows_temp_dir.cpp refuses to make one.
#pragma once

typedef unsigned long long rlim_t;
struct rlimit {
  rlim_t rlim_cur;
  rlim_t rlim_max;
};
typedef void (*sighandler_t)(int);
