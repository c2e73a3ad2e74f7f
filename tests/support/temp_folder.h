// A fresh folder for a test of files written by a program, removed with
// it; entries() shows whatever a write left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "ambrel-files-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make a folder " << pattern;
        else
            folder = pattern;
    }
    ~TempFolder()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string at(const std::string& name) const { return (folder / name).string(); }

    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::filesystem::path folder;
};

// A test with a folder of its own.
class TempFolderTest : public testing::Test, protected TempFolder {};
