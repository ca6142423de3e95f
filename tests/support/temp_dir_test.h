// GoogleTest fixture base: every test runs in its own fresh temporary
// directory, entered in SetUp and left (and removed) in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/support/temp_dir.h"

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { temp_.emplace(); }
  void TearDown() override { temp_.reset(); }

  // The temporary directory, which is also the current directory.
  std::filesystem::path directory() const { return temp_->path(); }

 private:
  std::optional<TempDir> temp_;
};
