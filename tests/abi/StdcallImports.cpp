// Compiled for i686 only, never linked: one reference to each function the
// program looks up at run time, declared with the very type the program
// calls it through. The compiler decorates each reference with the bytes
// that type pushes (_Name@N), which stdcall-sizes.sh compares with the
// system's import libraries.
#include <type_traits>

#include "platform/win32/RuntimeFunctions.h"

#define KVL_DECLARE(library, name) extern "C" std::remove_pointer_t<::kvl::win32::fn::name> name;
KVL_RUNTIME_FUNCTIONS(KVL_DECLARE)
#undef KVL_DECLARE

#define KVL_REFERENCE(library, name) reinterpret_cast<const void*>(&name),
extern "C" const void* const kvlRuntimeFunctions[] = {KVL_RUNTIME_FUNCTIONS(KVL_REFERENCE)};
#undef KVL_REFERENCE

// Names the library of each function for the script: kvlIn_<library>_<name>.
#define KVL_LIBRARY(library, name) extern "C" const char kvlIn_##library##_##name = 0;
KVL_RUNTIME_FUNCTIONS(KVL_LIBRARY)
#undef KVL_LIBRARY
