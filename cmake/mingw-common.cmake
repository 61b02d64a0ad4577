# Shared part of the two Windows cross toolchains; KVL_TRIPLE names the target.
set(CMAKE_C_COMPILER ${KVL_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVL_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KVL_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KVL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One self-contained executable: no compiler runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
