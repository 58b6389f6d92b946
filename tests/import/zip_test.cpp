/*
 * Tests reading ZIP archives: finding and walking the directory, unpacking entries under an output
 * cap, and decrypting AES entries. Most archives are built in memory and then damaged at offsets
 * counted from the fixed header sizes; others are fixture files. Refusals are mostly compared by
 * the reason a ReadProblem carries, while a missing or wrong password has an exception type of its
 * own. The AES helpers are also called directly, with key derivation compared against OpenSSL.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "import/import_zip.hpp"
#include "import/inflate_io.hpp"
#include "import/zip_aes.hpp"
#include "puzzle/read_problem.hpp"
#include "support/zip_builder.hpp"

using namespace quillet;
using quillet::testing::buildZip;
using quillet::testing::ZipItem;
using quillet::testing::ZipOptions;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) {
  return {s.begin(), s.end()};
}

// A file that cannot be opened yields an empty vector rather than an error, so a missing fixture
// shows up only in the checks that follow.
Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(QUILLET_FIXTURES_DIR) + "/zip/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Turns the reason of a refusal into a value that can be compared. Exceptions of other types pass
// through to the test; when nothing is thrown the test is already marked failed, and the returned
// reason only satisfies the return type.
template <typename F>
Why whyOf(F&& f) {
  try {
    f();
  } catch (const ReadProblem& p) {
    return p.why();
  }
  ADD_FAILURE() << "no ReadProblem";
  return Why::pictureClues;
}

Bytes readOne(const Bytes& zip, std::size_t limit = zipSyncCap,
              std::optional<std::string> password = std::nullopt) {
  const auto entries = readZipDirectory(zip);
  EXPECT_EQ(entries.size(), 1u);
  // EXPECT_EQ does not stop the function, so at() is what turns an empty directory into an
  // exception instead of an invalid access.
  return entries.at(0).readSync(zip, limit, password);
}

}  // namespace

TEST(ZipDirectory, ReadsArchivesOfDebiansZipTool) {
  const Bytes zip = fixture("plain.zip");
  const auto entries = readZipDirectory(zip);
  ASSERT_EQ(entries.size(), 4u);
  // Folders are listed as entries of their own, so the files start at index 1. Method 8 is deflate
  // and 0 is stored.
  EXPECT_EQ(entries[0].name, "week/");
  EXPECT_EQ(entries[1].name, "week/mon.xd");
  EXPECT_EQ(entries[1].method, 8);
  EXPECT_EQ(entries[3].name, "readme.txt");
  EXPECT_EQ(entries[3].method, 0);
  EXPECT_EQ(entries[3].readSync(zip, 100, std::nullopt), bytesOf("Puzzles of the week\n"));

  std::ifstream xd(std::string(QUILLET_FIXTURES_DIR) + "/xd/rebus_circles.xd", std::ios::binary);
  const Bytes original{std::istreambuf_iterator<char>(xd), {}};
  EXPECT_EQ(entries[1].readSync(zip, zipSyncCap, std::nullopt), original);
  EXPECT_EQ(entries[1].readPlainSync(zip), original);
}

TEST(ZipDirectory, RefusesWhatItCannotRead) {
  const Bytes one = buildZip({{"a.puz", bytesOf("x")}});
  // The end record takes 22 bytes, so cutting 30 also removes the last 8 bytes of the directory.
  Bytes cut(one.begin(), one.end() - 30);  // the end record torn off
  // 65,535 is the largest length the 16-bit comment field can hold, so an end record can start at
  // most 22 + 65,535 bytes before the end.
  Bytes farComment = buildZip({{"a.puz", bytesOf("x")}}, {std::string(65'535, 'c')});
  farComment.push_back(0);  // the end record now lies one byte too far from the end
  // Large, but not the ZIP64 marker 0xFFFFFFFF, so it counts as an ordinary offset that lies past
  // the data.
  Bytes badOffset = buildZip({{"a.puz", bytesOf("x")}}, {.directoryOffset = 0x7FFFFFF0u});
  Bytes fewer = buildZip({{"a.puz", bytesOf("x")}}, {.declaredEntries = 2});
  Bytes brokenHeader = one;
  // Counted back from the end: 22 for the end record, 46 for the fixed part of the central header
  // and 5 for the name "a.puz".
  brokenHeader[one.size() - 22 - 46 - 5] ^= 0xFF;  // the central header's signature
  // These zeros hold no end record either, so expecting archiveTooLarge also fixes the order: size
  // is checked before the record is looked for.
  Bytes tooLarge(zipArchiveCap + 1, 0);

  // Some cases break several rules, and the reason shows which check comes first. 0xFFFF is above
  // 2,000 but must be reported as ZIP64, and 2,001 announced entries are refused for their number
  // although the archive holds none.
  struct Case {
    const char* what;
    Bytes bytes;
    Why why;
  } cases[] = {
      {"shorter than an end record", bytesOf("PK\5\6"), Why::notReadableZip},
      {"no end record", cut, Why::notReadableZip},
      {"end record beyond the longest comment", farComment, Why::notReadableZip},
      {"ZIP64 entry count", buildZip({}, {.declaredEntries = 0xFFFF}),
       Why::archiveFormatNotSupported},
      {"ZIP64 offset", buildZip({}, {.directoryOffset = 0xFFFFFFFFu}),
       Why::archiveFormatNotSupported},
      {"2,001 entries", buildZip({}, {.declaredEntries = 2001}), Why::archiveTooManyFiles},
      {"directory beyond the data", badOffset, Why::damagedArchive},
      {"fewer headers than announced", fewer, Why::damagedArchive},
      {"broken header signature", brokenHeader, Why::damagedArchive},
      {"over 25 MiB", tooLarge, Why::archiveTooLarge},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whyOf([&] { readZipDirectory(c.bytes); }), c.why) << c.what;
  }
}

TEST(ZipDirectory, AcceptsTheLongestCommentAnd2000Entries) {
  const Bytes commented = buildZip({{"a.puz", bytesOf("x")}}, {std::string(65'535, 'c')});
  EXPECT_EQ(readZipDirectory(commented).size(), 1u);

  std::vector<ZipItem> many;
  for (int i = 0; i < 2000; ++i) many.push_back({std::to_string(i), {}, false});
  EXPECT_EQ(readZipDirectory(buildZip(many)).size(), 2000u);
}

TEST(ZipEntry, StopsAZipBombAtTheCapWhileInflating) {
  const Bytes zeros(64 << 20, 0);  // 64 MiB of zeros deflate to some 64 KiB
  const Bytes bomb = buildZip({{"bomb.puz", zeros, true, {}, 3, 2, false, 1000u}});
  // Guards the test itself: the archive must be small, so that the refusal can only come from the
  // size of the output.
  ASSERT_LT(bomb.size(), 200'000u);
  EXPECT_EQ(whyOf([&] { readOne(bomb); }), Why::tooLargeForCrossword);

  // Output of exactly the cap is accepted; one byte more is not.
  const Bytes exact(1000, 'a');
  const Bytes zip = buildZip({{"a.puz", exact}});
  EXPECT_EQ(readOne(zip, 1000), exact);
  EXPECT_EQ(whyOf([&] { readOne(zip, 999); }), Why::tooLargeForCrossword);
  const Bytes stored = buildZip({{"a.puz", exact, false}});
  EXPECT_EQ(readOne(stored, 1000), exact);
  EXPECT_EQ(whyOf([&] { readOne(stored, 999); }), Why::tooLargeForCrossword);
}

TEST(ZipEntry, DamagedDataAndUnknownMethods) {
  const Bytes good = buildZip({{"a.puz", Bytes(5000, 'q')}});
  // The deflate stream: damaged in its first byte, or cut short.
  Bytes damaged = good;
  // The data follows 30 bytes of local header and 5 of name. The low three bits of 0xFF mark a
  // final block of the reserved type 3.
  damaged[30 + 5] = 0xFF;  // first byte of data: an invalid block type
  Bytes unsupported = good;
  unsupported[8] = 12;  // the local method does not matter; patch the directory's
  const std::size_t dirAt = good.size() - 22 - 46 - 5;
  // The method sits at offset 10 in the central header but at offset 8 in the local one.
  unsupported[dirAt + 10] = 12;
  Bytes badLocal = good;
  // Only the local header is spoiled; the directory that points to it stays intact.
  badLocal[0] = 'X';

  EXPECT_THROW(readOne(damaged), FormatError);
  EXPECT_EQ(whyOf([&] { readOne(unsupported); }), Why::unsupportedCompression);
  EXPECT_EQ(whyOf([&] { readOne(badLocal); }), Why::damagedArchive);
  // The first byte opens a stored block and the next two give its length, 5; the length's
  // complement and the data are absent.
  EXPECT_EQ(whyOf([&] {
              inflateCappedSync(Bytes{0x00, 0x05, 0x00}, 100);
            }),
            Why::damagedArchive);  // a stored block cut short
  // A complete deflate stream in one call.
  const Bytes text = bytesOf("hello hello hello");
  EXPECT_EQ(inflateCappedSync(quillet::testing::rawDeflate(text), 100), text);
}

TEST(ZipEntry, OldPkwareEncryptionIsRefused) {
  const Bytes zip = fixture("zipcrypto.zip");
  const auto entries = readZipDirectory(zip);
  ASSERT_EQ(entries.size(), 1u);
  // A password does not help here, as the scheme itself is refused. readPlainSync takes no
  // password and reports only that the entry is encrypted.
  EXPECT_EQ(whyOf([&] { entries[0].readSync(zip, zipSyncCap, "secret"); }), Why::zipCrypto);
  EXPECT_EQ(whyOf([&] { entries[0].readPlainSync(zip); }), Why::encryptedArchive);
}

TEST(ZipAes, EveryStrengthAndVersionWithRightAndWrongPassphrases) {
  // 780 bytes are 48 AES blocks and 12 bytes over, so the stored variants end in a partial block.
  const Bytes puzzle = bytesOf(std::string(777, 'z') + "end");
  for (int strength : {1, 2, 3}) {
    for (int version : {1, 2}) {
      for (bool deflate : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "AES strength " << strength << " AE-" << version);
        ZipItem item{"p.puz", puzzle, deflate, "Open sesame", strength, version};
        const Bytes zip = buildZip({item});
        EXPECT_EQ(readOne(zip, zipSyncCap, "Open sesame"), puzzle);
        // Passphrases are matched exactly: a changed capital or a trailing space makes them wrong,
        // while giving none is reported by a different exception.
        EXPECT_THROW(readOne(zip, zipSyncCap, "open sesame"), ZipPasswordWrong);
        EXPECT_THROW(readOne(zip, zipSyncCap, "Open sesame "), ZipPasswordWrong);
        EXPECT_THROW(readOne(zip), ZipPasswordNeeded);
        EXPECT_EQ(whyOf([&] { readZipDirectory(zip)[0].readPlainSync(zip); }),
                  Why::encryptedArchive);
      }
    }
  }
}

TEST(ZipAes, AlteredShortOrUnknownEntries) {
  const Bytes salt(16, 7);
  const Bytes sealed = quillet::testing::aesEncrypt(bytesOf("secret puzzle"), "pw", 3, salt);
  Bytes altered = sealed;
  // Skips the 16-byte salt and 2-byte check value to flip a bit in the fourth encrypted byte. The
  // password check still passes, so only the authentication code can reveal the change.
  altered[16 + 2 + 3] ^= 1;
  Bytes badCode = sealed;
  // The last byte belongs to the 10-byte authentication code; here the data is intact and the code
  // is wrong.
  badCode.back() ^= 1;
  const Bytes shortData(27, 0);  // one less than 16 + 2 + 10

  EXPECT_EQ(zip_aes::aesDecryptEntry(sealed, "pw", 3), bytesOf("secret puzzle"));
  EXPECT_EQ(whyOf([&] { zip_aes::aesDecryptEntry(altered, "pw", 3); }),
            Why::damagedOrAlteredArchive);
  EXPECT_EQ(whyOf([&] { zip_aes::aesDecryptEntry(badCode, "pw", 3); }),
            Why::damagedOrAlteredArchive);
  EXPECT_EQ(whyOf([&] { zip_aes::aesDecryptEntry(shortData, "pw", 3); }), Why::damagedArchive);
  EXPECT_EQ(whyOf([&] { zip_aes::aesDecryptEntry(sealed, "pw", 4); }),
            Why::unsupportedEncryptionStrength);

  // Empty data: salt, check value and code only.
  const Bytes empty = quillet::testing::aesEncrypt({}, "pw", 1, Bytes(8, 1));
  ASSERT_EQ(empty.size(), 8u + 2 + 10);
  EXPECT_TRUE(zip_aes::aesDecryptEntry(empty, "pw", 1).empty());

  // Strength 4 in the extra field reaches the reader as its own reason.
  ZipItem item{"p.puz", bytesOf("x"), false, "pw", 3};
  Bytes zip = buildZip({item});
  // After 30 bytes of header and 5 of name, the record holds id, size, version and vendor, two
  // bytes each, and then the strength. The directory's copy keeps 3, so the refusal depends on the
  // local record being read.
  zip[30 + 5 + 8] = 4;  // the strength byte of the local AES record
  EXPECT_EQ(whyOf([&] { readOne(zip, zipSyncCap, "pw"); }), Why::unsupportedEncryptionStrength);
}

TEST(ZipAes, ExtraFieldRecords) {
  // Another record first, then the AES record.
  const Bytes two = {0x55, 0x54, 1, 0, 9, 0x01, 0x99, 7, 0, 2, 0, 'A', 'E', 2, 8, 0};
  // The first record has one byte of data, so the search must step over 4 + 1 bytes to reach id
  // 0x9901, stored low byte first.
  const auto found = zip_aes::readAesExtra(two);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->strength, 2);
  EXPECT_EQ(found->method, 8);
  // A first record whose size runs past the end hides everything after it.
  EXPECT_FALSE(zip_aes::readAesExtra(Bytes{0x55, 0x54, 40, 0, 1, 2}));
  // A record of the AES id that is too small is passed over.
  EXPECT_FALSE(zip_aes::readAesExtra(Bytes{0x01, 0x99, 2, 0, 1, 0}));
}

TEST(ZipAes, KeyDerivationAndCounterModeMatchOpenSsl) {
  const Bytes password = bytesOf("passphrase");
  const Bytes salt = bytesOf("0123456789abcdef");
  // SHA-1 yields 20 bytes a block: 2 cuts the first block short, 20 fills it exactly, 34 needs two
  // and 66 needs four, the last cut to 6. The last two are also the lengths for two 16-byte or two
  // 32-byte keys plus the check value.
  for (std::size_t length : {2u, 20u, 34u, 66u}) {
    Bytes expected(length);
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(password.data()),
                                     static_cast<int>(password.size()), salt.data(),
                                     static_cast<int>(salt.size()), 1000, static_cast<int>(length),
                                     expected.data()),
              1);
    EXPECT_EQ(zip_aes::pbkdf2Sha1(password, salt, length), expected) << length;
  }
  // The last, partial block uses as many key-stream bytes as remain; the transform is
  // its own inverse and keeps the length.
  const Bytes key(32, 3);
  // 17 + 20,000 bytes are 1,251 full blocks and one byte, so the last block uses a single
  // key-stream byte and the block count goes well beyond what one counter byte can hold.
  const Bytes data = bytesOf("seventeen bytes!!" + std::string(20000, 'x'));
  const Bytes once = zip_aes::_aesCtr(key, data);
  EXPECT_EQ(once.size(), data.size());
  EXPECT_NE(once, data);
  EXPECT_EQ(zip_aes::_aesCtr(key, once), data);
  EXPECT_TRUE(zip_aes::_same(data, data));
  EXPECT_FALSE(zip_aes::_same(data, once));
  // Different lengths compare as unequal even when the shorter value is a prefix of the longer.
  EXPECT_FALSE(zip_aes::_same(Bytes{1}, Bytes{1, 2}));
}
