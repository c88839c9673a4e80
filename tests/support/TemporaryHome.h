#pragma once
// A temporary home folder for the life of a test process: HOME and XDG_CONFIG_HOME point
// into it, and it is removed again at the end. Make one before the framework's first file
// call. A test that starts a second test process to share its files (as two hosts share the
// user's settings) names its own home in TALVO_TEST_SHARED_HOME; the second process then
// uses that folder and leaves it in place.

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
        if (const char* shared = std::getenv(sharedHomeVariable); shared != nullptr && *shared != 0)
        {
            use(shared);
            return;
        }

        std::string pattern = (std::filesystem::temp_directory_path() / "talvo-home-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data()))
        {
            use(made);
            owned = true;
        }
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        if (owned && !path.empty())
            std::filesystem::remove_all(path, ignored);
    }

    static constexpr const char* sharedHomeVariable = "TALVO_TEST_SHARED_HOME";

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& folder() const { return path; }

private:
    void use(const char* folder)
    {
        path = folder;
        ::setenv("HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path / ".config").c_str(), 1);
        std::filesystem::create_directories(path / ".config");
    }

    std::filesystem::path path;
    bool owned = false;
};

} // namespace talvo::test
