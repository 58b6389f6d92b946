#include "platform/lazy_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace quillet::lazy_library {

void* symbol(const char* soname, const char* name) {
  // The loader counts the opens of one library and hands back the same handle; it is
  // never closed.
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  void* found = library ? ::dlsym(library, name) : nullptr;
  if (!found) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "QUILLET: %s from %s is missing: %s\n", name, soname,
                 why ? why : "not found");
    std::abort();
  }
  return found;
}

}  // namespace quillet::lazy_library
