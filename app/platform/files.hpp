#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::files {

// Writes `bytes` to `path` whole: into `path.tmp` first, flushed and synced, then
// renamed over `path`, so that a crash leaves either the old or the new file and
// never a torn one. `mode` is the permission of a newly created file (0600 for
// files holding secrets). Throws std::system_error on failure, leaving `path` as it was.
void writeAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                 unsigned mode = 0644);
void writeAtomic(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644);

// The whole file, or nothing when it is missing or unreadable. Files larger than
// `maxBytes` are refused (nothing).
std::optional<std::vector<std::uint8_t>> readAll(const std::filesystem::path& path,
                                                 std::size_t maxBytes = 256u << 20);
std::optional<std::string> readText(const std::filesystem::path& path,
                                    std::size_t maxBytes = 256u << 20);

}  // namespace quillet::files
