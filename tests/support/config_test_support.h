// Shared fixture of the configuration editor's screen tests: a fresh
// temporary directory as the current directory, the headless platform with
// the toolkit started as lmx starts it, and a script of stages that run
// whenever the screen waits for input with nothing left to read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/config.h"
#include "tests/support/byte_fields.h"
#include "tests/support/temp_dir_test.h"

class ConfigScreenTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Each stage may look at the screen and must push the input that follows.
  // After `run` every stage must have run.
  void run_stages(const std::function<void()>& screen, std::vector<std::function<void()>> stages);

  // Larkmesh.cfg in the temporary directory.
  static void write_config(const LarkmeshConfig& config);
  static void write_config_bytes(const std::vector<std::uint8_t>& bytes);
  static std::vector<std::uint8_t> read_config_bytes();  // empty when missing
  static bool config_exists();
};

// Characters of a screen row from a column on (code page 437 bytes).
std::string text_at(int row, int column, int length);

// NUL-terminated text at an offset.
std::string text_of(const std::vector<std::uint8_t>& bytes, std::size_t offset);
