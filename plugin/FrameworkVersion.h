#pragma once
// The framework version that the code reaching past the framework's public interface was
// checked against. Such code (an internal header of the framework, a private member written
// through a const reference, a function the framework defines without declaring it in a
// header) relies on the framework as Debian ships it, JUCE 7.0.5; another version may change
// what it relies on without any compile error. Each such use therefore sits beside a check of
// its own:
//
//     static_assert(talvo::frameworkIs(7, 0, 5), "<what to re-check here>");
//
// Another framework version stops the build at every such check, with a message that says
// what to re-check there; once that holds for the new version, that check names it. (The
// patched copy of the framework's VST3 client wrapper is checked by its text instead, in
// cmake/Vst3Wrapper.cmake.)

#include <juce_core/juce_core.h>

namespace talvo
{

constexpr bool frameworkIs(int major, int minor, int build)
{
    return JUCE_MAJOR_VERSION == major && JUCE_MINOR_VERSION == minor && JUCE_BUILDNUMBER == build;
}

} // namespace talvo
