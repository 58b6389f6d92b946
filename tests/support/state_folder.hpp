#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "support/scoped_env.hpp"

namespace quillet::testing_support {

// A test whose state files (settings, progress, own grids) live in a fresh temporary
// folder, removed afterwards.
class StateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillet-state-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    settingsEnv.emplace("QUILLET_SETTINGS", (dir / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  std::optional<ScopedEnv> settingsEnv;
  std::optional<ScopedEnv> testRun;
};

}  // namespace quillet::testing_support
