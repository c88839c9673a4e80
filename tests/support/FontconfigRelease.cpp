// The test program owns the system font library (fontconfig) that the theme asks for fallback
// fonts: the library keeps what it loads for the life of the process, and loading its
// configuration leaves a block that nothing points to, which the leak checker would report in
// every test that draws a character no embedded font holds. So the library is shut down at
// exit, after the framework has shut down and the theme has let go of its font lists. (A
// plug-in never does this: the host's own code may use the library after it.)

#include <fontconfig/fontconfig.h>

namespace
{

struct ReleaseFontconfigAtExit
{
    ~ReleaseFontconfigAtExit() { FcFini(); }
} releaseFontconfigAtExit;

} // namespace
