# Cross build of the module (and the Windows test host) for 64-bit Windows with mingw-w64.
#   cmake --preset windows && cmake --build --preset windows      (a release build), or by hand:
#   cmake -S . -B build/windows --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
# The posix thread model is required: the win32 model lacks std::thread and std::mutex, and
# its call_once is unreliable under contention. The compilers are called by name so that a
# fresh machine needs no change of the system's default alternatives.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEP_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${ZEP_MINGW_PREFIX}-dlltool)

# Look for programs on the build machine, for headers and libraries only in the cross sysroot.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -O2 rather than -O3 for release: gcc 12 at -O3 reports false -Wrestrict faults inside the
# standard library's string code, which -Werror turns into failed builds.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")

# The C and C++ runtimes are linked in, so the host needs no extra DLL beside the module
# (without -static the threads runtime would still be loaded from libwinpthread-1.dll).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
