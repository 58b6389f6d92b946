#pragma once

// A folder of its own under the temporary folder for a benchmark's files, removed at the end.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quillet::bench {

struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillet-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

}  // namespace quillet::bench
