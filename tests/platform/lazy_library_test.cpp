#include "platform/lazy_library.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using quillet::lazy_library::symbol;

// The function found is the library's own and can be called; asking again gives the same.
TEST(LazyLibrary, FindsAFunctionOfALibraryOpenedOnFirstUse) {
  void* found = symbol("libz.so.1", "zlibVersion");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, symbol("libz.so.1", "zlibVersion"));
  const auto version = reinterpret_cast<const char* (*)()>(found);
  EXPECT_STREQ(version(), zlibVersion());
}

// A library or function that is missing ends the program, naming both.
TEST(LazyLibraryDeathTest, MissingLibraryOrFunctionEndsTheProgram) {
  EXPECT_DEATH(symbol("libquillet-no-such-library.so.0", "anything"),
               "anything from libquillet-no-such-library.so.0 is missing");
  EXPECT_DEATH(symbol("libz.so.1", "quilletNoSuchFunction"),
               "quilletNoSuchFunction from libz.so.1 is missing");
}

}  // namespace
