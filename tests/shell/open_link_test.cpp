/*
 * Lists addresses the program may open and others it must refuse, then checks that launchLink()
 * turns down a refused one too.
 */
#include "shell/open_link.hpp"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

TEST(OpenLink, OnlyWebAndMailAddressesAreOpened) {
  struct Case {
    const char* address;
    bool allowed;
  };
  for (const auto& c :
       {Case{"https://quillet.example/privacy", true}, Case{"http://example.org/a?b=c#d", true},
        Case{"HTTPS://EXAMPLE.ORG", true}, Case{"mailto:help@example.org?subject=Hi", true},
        Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
        Case{"ftp://example.org/x", false}, Case{"steam://run/1", false}, Case{"https://", false},
        Case{"example.org/page", false}, Case{"/etc/passwd", false}, Case{"", false},
        Case{"https://exa mple.org", false}, Case{"https://example.org/\n--upload", false},
        Case{"-https://example.org", false}}) {
    EXPECT_EQ(linkAllowed(c.address), c.allowed) << c.address;
  }
  EXPECT_FALSE(launchLink("file:///etc/passwd"));
}

}  // namespace
