// The fixture of every test that works on files: each test in a fresh directory of its own,
// since the files it makes are named relative to it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vellori::test {

class InScratch : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "vellori-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temp_dir = pattern;
        std::filesystem::current_path(temp_dir);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(temp_dir);
    }
    std::filesystem::path temp_dir;

private:
    std::filesystem::path previous_;
};

}  // namespace vellori::test
