/*
 * Checks how AccountStorage keeps the sign-in, the sync state and the progress texts as files in
 * one folder, and which texts SignIn accepts. A storage built without arguments has to land in the
 * fixture's folder `dir`, so the tests can inspect the same files directly and pin their names and
 * permission bits. The SignIn cases need no folder.
 */
#include "account/storage/account_storage.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "account/sync/sign_in.hpp"
#include "support/state_folder.hpp"

using namespace quillet;

namespace {
class AccountStorageTest : public testing_support::StateFolderTest {};

// Keeps just the nine permission bits, so the file type does not enter the comparison. A missing
// path gives 0, since `info` starts zeroed, and so fails a check for 0600.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}
}  // namespace

TEST_F(AccountStorageTest, SignInAndStateFilesAreOwnerOnlyAndDeletable) {
  const AccountStorage storage;
  EXPECT_EQ(storage.folder(), dir);
  EXPECT_FALSE(storage.readSignIn());
  EXPECT_NO_THROW(storage.writeSignIn(std::nullopt));  // nothing to delete
  storage.writeSignIn("{\"token\":\"t\"}");
  EXPECT_EQ(storage.readSignIn(), "{\"token\":\"t\"}");
  EXPECT_EQ(modeOf(dir / "account.dat"), 0600u);
  storage.writeState("{}");
  EXPECT_EQ(storage.readState(), "{}");
  EXPECT_EQ(modeOf(dir / "sync.json"), 0600u);
  // A sign-in file found with wider permissions is tightened when read.
  ::chmod((dir / "account.dat").c_str(), 0644);
  EXPECT_TRUE(storage.readSignIn());
  EXPECT_EQ(modeOf(dir / "account.dat"), 0600u);
  storage.writeSignIn(std::nullopt);
  storage.writeState(std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir / "account.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "sync.json"));
  EXPECT_TRUE(std::filesystem::is_empty(dir));  // no temporary left behind
}

TEST_F(AccountStorageTest, ProgressFilesByIdOnly) {
  const AccountStorage storage;
  // Refused names are dropped without an exception, and no progress folder is created for them.
  // The 65 characters here and the 64 accepted below mark the length limit.
  for (const std::string& bad :
       std::vector<std::string>{"a/b", "a.b", std::string(65, 'x'), "", "..", "é"}) {
    storage.writeProgress(bad, "{}");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "progress"));
  storage.writeProgress("0123456789abcdef", "{\"p\":1}");
  storage.writeProgress(std::string(64, 'Z'), "{}");
  // The reading has to pass over a subfolder with its contents, a leftover temporary and a file
  // with another ending.
  std::filesystem::create_directories(dir / "progress" / "own");
  std::ofstream(dir / "progress" / "own" / "aaaaaaaaaaaaaaaa.json") << "{}";
  std::ofstream(dir / "progress" / "left.json.tmp") << "{}";
  std::ofstream(dir / "progress" / "notes.txt") << "{}";
  const auto all = storage.readAllProgress();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.at("0123456789abcdef"), "{\"p\":1}");
  EXPECT_TRUE(all.contains(std::string(64, 'Z')));
  storage.writeProgress("0123456789abcdef", std::nullopt);
  storage.writeProgress("a/b", std::nullopt);
  EXPECT_EQ(storage.readAllProgress().size(), 1u);
}

TEST(SignInText, ReadsOnlyAValidSignIn) {
  SignIn in;
  in.token = "tok";
  in.enc = true;
  in.key = "QL1-X";
  EXPECT_EQ(in.toText(), R"({"v":1,"token":"tok","enc":true,"key":"QL1-X","syncFeedLinks":false})");
  const auto back = SignIn::fromText(in.toText());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->token, "tok");
  EXPECT_TRUE(back->enc);
  EXPECT_EQ(back->key, "QL1-X");
  EXPECT_FALSE(back->syncFeedLinks);
  struct Case {
    std::optional<std::string> text;
    bool reads;
  };
  // An unusable token or a key of the wrong type rejects the whole text. The last case is
  // tolerated: a null key counts as no key, and flags that are not booleans read as false.
  const Case cases[] = {
      {std::nullopt, false},
      {"", false},
      {"[]", false},
      {R"({"token":""})", false},
      {R"({"token":5})", false},
      {R"({"token":"t","key":5})", false},
      {R"({"token":"t","key":null,"enc":"true","syncFeedLinks":1})", true},
  };
  for (const Case& c : cases) {
    const auto read = SignIn::fromText(c.text);
    EXPECT_EQ(read.has_value(), c.reads) << c.text.value_or("(none)");
    if (read) {
      EXPECT_FALSE(read->enc);
      EXPECT_FALSE(read->syncFeedLinks);
      EXPECT_FALSE(read->key);
    }
  }
}
