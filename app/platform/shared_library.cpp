/*
 * Keeps a dlopen handle shared by copies; the last to go closes it, ending the use of functions
 * looked up through it.
 */
#include "platform/shared_library.hpp"

#include <dlfcn.h>

namespace quillet {

struct SharedLibrary::Handle {
  void* library = nullptr;
  ~Handle() {
    if (library) ::dlclose(library);
  }
};

std::optional<SharedLibrary> SharedLibrary::open(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  // RTLD_NOW makes unresolved functions fail here, not when first called.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;
  auto handle = std::make_shared<Handle>();
  handle->library = library;
  return SharedLibrary(std::move(handle));
}

void* SharedLibrary::symbol(const char* name) const {
  return ::dlsym(handle_->library, name);
}

}  // namespace quillet
