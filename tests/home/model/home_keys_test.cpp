/*
 * Checks two decisions about keys on the home screen: which action a press stands for, and which
 * row a step up or down leads to. Both are called with plain values and compared with an expected
 * result, so no window is needed. An arrow press yields stepDown or stepUp, and stepTarget is
 * tried with the matching +1 or -1.
 */
#include "home/model/home_keys.hpp"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::home_model;

namespace {

using K = HomeKey;
using A = HomeKeyAction;

TEST(HomeKeys, WhatEachKeyDoes) {
  struct Case {
    const char* what;
    HomeKeyPress press;
    // An empty state means an active screen, no typing, no selection and no guest; the row with a
    // dialog on top has to turn active off itself.
    HomeKeyState state;
    A action;
  } cases[] = {
      {"down", {.key = K::down}, {}, A::stepDown},
      {"up", {.key = K::up}, {}, A::stepUp},
      {"a held key repeating", {.key = K::down, .repeat = true}, {}, A::pass},
      {"a release", {.key = K::down, .release = true}, {}, A::pass},
      {"down while typing", {.key = K::down}, {.typing = true}, A::pass},
      {"ctrl+down", {.key = K::down, .ctrl = true}, {}, A::pass},
      {"alt+up", {.key = K::up, .alt = true}, {}, A::pass},
      {"escape with a selection", {.key = K::escape}, {.selecting = true}, A::clearSelection},
      {"escape without one", {.key = K::escape}, {}, A::pass},
      {"ctrl+f", {.key = K::f, .ctrl = true}, {}, A::focusSearch},
      {"ctrl+f while typing", {.key = K::f, .ctrl = true}, {.typing = true}, A::focusSearch},
      {"ctrl+p", {.key = K::p, .ctrl = true}, {}, A::print},
      {"ctrl+d while typing", {.key = K::d, .ctrl = true}, {.typing = true}, A::markDone},
      {"ctrl+enter", {.key = K::enter, .ctrl = true}, {}, A::play},
      {"plain f", {.key = K::f}, {}, A::pass},
      {"plain enter", {.key = K::enter}, {}, A::pass},
      {"ctrl+alt+f", {.key = K::f, .ctrl = true, .alt = true}, {}, A::pass},
      {"ctrl+other", {.key = K::other, .ctrl = true}, {}, A::pass},
      {"a guest's down", {.key = K::down}, {.guest = true}, A::pass},
      {"a guest's ctrl+enter", {.key = K::enter, .ctrl = true}, {.guest = true}, A::pass},
      {"a dialog on top", {.key = K::p, .ctrl = true}, {.active = false}, A::pass},
  };
  for (const auto& c : cases) EXPECT_EQ(homeKeyAction(c.press, c.state), c.action) << c.what;
}

TEST(HomeKeys, StepsStayInsideTheList) {
  Entry a, b, c;
  a.name = "a";
  b.name = "b";
  c.name = "c";
  const std::vector<const Entry*> rows = {&a, &b, &c};
  struct Case {
    std::optional<std::string> suggestion;
    int delta;
    // Without a suggestion, or with a name no row has, +1 enters at the first row and -1 at the
    // last. There is no wrapping: from "c" at index 2, +1 has no target.
    std::optional<std::size_t> target;
  } cases[] = {
      {std::nullopt, +1, 0}, {std::nullopt, -1, 2},   {"gone", +1, 0},         {"a", +1, 1},
      {"b", -1, 0},          {"c", +1, std::nullopt}, {"a", -1, std::nullopt}, {"c", -1, 1},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(stepTarget(rows, k.suggestion, k.delta), k.target)
        << k.suggestion.value_or("none") << k.delta;
  }
  // An empty list has no row to enter at, whatever the suggestion.
  EXPECT_EQ(stepTarget({}, std::string("a"), +1), std::nullopt);
}

}  // namespace
