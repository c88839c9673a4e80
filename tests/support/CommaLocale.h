#pragma once
// A host-wide C++ locale that writes numbers with a decimal comma and grouped thousands, as a
// host or another plug-in in the same process may set it with std::locale::global, for the
// life of the object. A test that needs it skips, saying why, when the machine has no such
// locale (scripts/install-deps.sh makes de_DE.UTF-8):
//
//     ScopedCommaLocale comma;
//     if (!comma.isActive())
//         GTEST_SKIP() << ScopedCommaLocale::missing();

#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace talvo::test
{

class ScopedCommaLocale
{
public:
    static constexpr const char* name = "de_DE.UTF-8";

    ScopedCommaLocale()
    {
        try
        {
            previous = std::locale::global(std::locale(name));
        }
        catch (const std::runtime_error&)
        {
        }
    }

    ~ScopedCommaLocale()
    {
        if (previous.has_value())
            std::locale::global(*previous);
    }

    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    bool isActive() const { return previous.has_value(); }

    // Why a test skips when the locale is not active.
    static std::string missing()
    {
        return std::string("the locale ") + name
               + " is not installed (scripts/install-deps.sh makes it): numbers under a decimal-comma locale are"
                 " not tested";
    }

private:
    std::optional<std::locale> previous;
};

} // namespace talvo::test
