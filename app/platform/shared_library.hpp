#pragma once

// A shared library opened at run time by its absolute path, whose C functions are looked
// up one by one: a function the library lacks is a null pointer, never a crash.

#include <filesystem>
#include <memory>
#include <optional>

namespace quillet {

class SharedLibrary {
 public:
  // Opens the library at `path`, which must be absolute (a bare name would be searched
  // for along the loader's path); none when it is relative or cannot be opened.
  static std::optional<SharedLibrary> open(const std::filesystem::path& path);

  // The function `name`, or null when the library has none of that name.
  template <typename F>
  F* function(const char* name) const {
    return reinterpret_cast<F*>(symbol(name));
  }
  void* symbol(const char* name) const;

 private:
  struct Handle;
  explicit SharedLibrary(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
  std::shared_ptr<Handle> handle_;
};

}  // namespace quillet
