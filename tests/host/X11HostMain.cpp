// The entry point of the host tests that embed the plug-in's editors in X windows, and the
// interface identifiers of the SDK that the small host uses (defined once for the program).

#include <gtest/gtest.h>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/gui/iplugview.h"

#include "tests/support/TemporaryHome.h"

#include <X11/Xlib.h>

namespace Steinberg
{
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
namespace Linux
{
DEF_CLASS_IID(IEventHandler)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IRunLoop)
} // namespace Linux
} // namespace Steinberg

int main(int argc, char** argv)
{
    // Before the module reads or writes any file, and before any X call of the process.
    talvo::test::TemporaryHome home;
    XInitThreads();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
