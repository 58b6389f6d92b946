/*
 * Tests a feed badge that shows a language pill and, when there is width and a country, a flag
 * next to it. The first test lays real badges out in windows of fixed width and waits for the flag
 * state to settle before reading the widgets. The other two build badges and flags without a
 * window, checking the label, the accessible name and what a flag holds when no image loads.
 */
#include "sources/views/feed_badge.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <string>

#include "kit/ui_kit.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using test::waitFor;

// A window whose title room is `width` wide, holding one badge.
struct BadgeInRoom {
  Gtk::Window window;
  FeedBadge* badge;
  BadgeInRoom(const std::string& language, const std::string& country, int width) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    badge = Gtk::make_managed<FeedBadge>(language, country);
    row->pack_start(*badge, false, false);
    auto* room = Gtk::make_managed<TitleRoom>(*row);
    room->set_size_request(width, -1);
    window.add(*room);
    // A window that can't be resized takes the size its content requests, so the width requested
    // for the room decides the layout.
    window.set_resizable(false);
    window.show_all();
  }
  std::string pill() const {
    auto* pill = test::named<Gtk::Label>(*badge, "language-pill");
    return pill ? std::string(pill->get_text()) : "";
  }
};

TEST(FeedBadgeView, AFlagBesideThePillOnlyWithRoomAndACountry) {
  struct Case {
    std::string language, country;
    int room;
    bool flag;
    std::string pill;
  };
  // The two "de" rows differ in width alone: 320 shows the flag and 280 drops it. The "nn" row has
  // ample room but no country, so it stays without one, and its pill reads NO.
  const Case cases[] = {
      {"de", "de", 320, true, "DE"},
      {"de", "de", 280, false, "DE"},
      {"pt-BR", "br", 400, true, "PT"},
      {"nn", "", 400, false, "NO"},
  };
  for (const Case& c : cases) {
    BadgeInRoom shown(c.language, c.country, c.room);
    ASSERT_TRUE(test::waitForFrame(shown.window));
    test::drain();
    // The flag is polled for because it may change after the first frame, once the room has its
    // width.
    ASSERT_TRUE(waitFor([&] { return shown.badge->showsFlag() == c.flag; }))
        << c.language << " in " << c.room;
    EXPECT_EQ(shown.pill(), c.pill);
    auto* flag = test::named<feed_badge_detail::Flag>(*shown.badge, "flag-" + c.country);
    EXPECT_EQ(flag != nullptr, c.flag);
    if (flag) {
      EXPECT_TRUE(flag->loaded());
    }
  }
}

TEST(FeedBadgeView, ReadsAsTheLanguageNameAndNeedsNoRoomAbove) {
  FeedBadge alone("pt-BR", "br");
  // Without a title room there is no room: the pill alone.
  EXPECT_FALSE(alone.showsFlag());
  // The region code has no name of its own here, although the same language gives the pill PT
  // above.
  EXPECT_EQ(alone.label(), "Other languages");
  EXPECT_EQ(alone.get_accessible()->get_name(), "Other languages");
  FeedBadge french("fr", "fr");
  EXPECT_EQ(french.label(), "French");
}

TEST(FeedBadgeView, AMissingFlagShowsItsFallbackOrNothing) {
  // An unknown code, a code shaped like a path and an empty code must all end the same way: not
  // loaded and without children.
  for (const std::string country : {"xq", "../icons/star", ""}) {
    feed_badge_detail::Flag flag(country, nullptr);
    EXPECT_FALSE(flag.loaded()) << country;
    EXPECT_TRUE(flag.get_children().empty()) << country;
  }
  auto* stand = Gtk::make_managed<Gtk::Box>();
  feed_badge_detail::Flag withFallback("xq", stand);
  ASSERT_EQ(withFallback.get_children().size(), 1u);
  EXPECT_EQ(withFallback.get_children()[0], stand);
  feed_badge_detail::Flag real("fr", nullptr);
  EXPECT_TRUE(real.loaded());
}

}  // namespace
}  // namespace quillet
