#pragma once
// The scratch directory of one station test: named by the process and the test so
// parallel runs never meet, emptied first, with the station's program, system and
// registry folders (and any extra ones) and the station's paths pointing at them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "app/AppPaths.h"

inline std::filesystem::path MakeScratchStation(const std::string& prefix, AppPaths& paths,
                                                std::initializer_list<const char*> extraFolders = {}) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    for (const char* sub : {"program", "system", "registry"}) std::filesystem::create_directories(dir / sub);
    for (const char* sub : extraFolders) std::filesystem::create_directories(dir / sub);
    paths.programDir = (dir / "program").string();
    paths.systemDir = (dir / "system").string();
    paths.registryRoot = (dir / "registry").string();
    return dir;
}
