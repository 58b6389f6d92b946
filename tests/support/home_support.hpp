#pragma once

// A home page's library state on a temporary library folder, with hooks that record what
// the page would have shown and answer its questions as the test says.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home/state/home_state.hpp"
#include "settings/settings.hpp"
#include "sources/state/state.hpp"
#include "support/loop_support.hpp"
#include "support/puz_builder.hpp"
#include "support/state_folder.hpp"

namespace quillet::testing_support {

// An entry with a name, a title and a puzzle key, the rest empty.
inline Entry entryOf(std::string name, std::string title = "",
                     std::optional<std::string> key = std::nullopt) {
  Entry entry;
  entry.name = std::move(name);
  entry.title = std::move(title);
  entry.key = std::move(key);
  return entry;
}

class HomeStateTest : public StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    library = dir / "Library";
    std::filesystem::create_directories(library);
    settings = Settings::live();
    sources = std::make_shared<SourcesState>();
    hooks.toast = [this](const std::string& text) { toasts.push_back(text); };
    hooks.toastUndo = [this](const std::string& text, std::function<void()> undo) {
      toasts.push_back(text);
      this->undo = std::move(undo);
    };
    hooks.confirm = [this](ConfirmQuestion question) -> Task<bool> {
      questions.push_back(question.title);
      icons.push_back(question.icon);
      co_return answer;
    };
    hooks.takeLaunch = []() -> Task<bool> { co_return false; };
    // No site is reached unless a test serves one.
    hooks.refreshCatalog = [](std::shared_ptr<SourcesState>) -> Task<void> { co_return; };
  }
  void TearDown() override {
    state.reset();
    StateFolderTest::TearDown();
  }

  // The state, made once with the hooks as the test left them.
  HomePageState& home() {
    if (!state) state = std::make_unique<HomePageState>(settings, hooks, sources);
    return *state;
  }
  void useLibrary() { settings->libraryPath = library.string(); }

  void put(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path path = library / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::uint8_t> puz(const std::string& title,
                                       const std::string& solution = "CATO.EWED") {
    testing::RawPuz p;
    p.solution = solution;
    p.title = title;
    p.author = "Ann";
    p.clues = {"Pet", "Bovine", "Colour", "Married"};
    return testing::buildPuz(p);
  }
  static std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
  }

  // The names of the state's entries, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Entry& entry : state->entries) out.push_back(entry.name);
    std::sort(out.begin(), out.end());
    return out;
  }
  const Entry& entry(const std::string& name) const {
    for (const Entry& e : state->entries) {
      if (e.name == name) return e;
    }
    throw std::runtime_error("no entry " + name);
  }
  void rescan() { awaitTask(home().rescan()); }

  std::filesystem::path library;
  std::shared_ptr<Settings> settings;
  std::shared_ptr<SourcesState> sources;
  HomePageHooks hooks;
  std::unique_ptr<HomePageState> state;
  std::vector<std::string> toasts;
  std::vector<std::string> questions;
  std::vector<std::string> icons;  // of the questions, in turn
  std::function<void()> undo;
  bool answer = true;
};

}  // namespace quillet::testing_support
