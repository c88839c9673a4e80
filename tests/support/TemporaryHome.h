#pragma once
// A temporary home folder for the life of a test process: HOME and XDG_CONFIG_HOME point
// into it, and it is removed again at the end. Make one before the framework's first file
// call.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace talvo::test
{

class TemporaryHome
{
public:
    TemporaryHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "talvo-home-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data()))
        {
            path = made;
            ::setenv("HOME", path.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (path / ".config").c_str(), 1);
            std::filesystem::create_directories(path / ".config");
        }
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& folder() const { return path; }

private:
    std::filesystem::path path;
};

} // namespace talvo::test
