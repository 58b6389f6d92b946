// libFuzzer target for the zip reader: the central directory, then every entry read
// with and without a passphrase, and the inflater on its own. Each must give data
// within its cap or refuse with a format failure or a passphrase failure; anything
// else aborts.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "import/import_zip.hpp"
#include "import/inflate_io.hpp"
#include "import/zip_aes.hpp"
#include "puzzle/read_problem.hpp"

using namespace quillet;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::size_t cap = 1 << 16;

void readEntry(const ZipEntry& entry, std::span<const std::uint8_t> data,
               const std::optional<std::string>& password) {
  try {
    check(entry.readSync(data, cap, password).size() <= cap);
  } catch (const FormatError&) {
  } catch (const ZipPasswordNeeded&) {
    check(!password);
  } catch (const ZipPasswordWrong&) {
    check(password.has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> data(bytes, size);
  try {
    const auto entries = readZipDirectory(data);
    check(entries.size() <= zipMaxEntries);
    for (const ZipEntry& entry : entries) {
      readEntry(entry, data, std::nullopt);
      readEntry(entry, data, std::string("pw"));
      try {
        check(entry.readPlainSync(data).size() <= zipSyncCap);
      } catch (const FormatError&) {
      }
    }
  } catch (const FormatError&) {
  }
  try {
    check(inflateCappedSync(data, cap).size() <= cap);
  } catch (const FormatError&) {
  }
  return 0;
}
