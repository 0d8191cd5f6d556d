// Included by every header of platform/posix/ and platform/win32/: those are
// the platform layer's own. The layers above reach the system through the
// headers of platform/ alone, so an OS detail cannot leak upwards; the
// platform library (and the tests of its private pieces) say so in CMake.
#pragma once

#ifndef MORVALIN_PLATFORM_PRIVATE
#error \
    "This header is the platform layer's own: include the header of platform/ that declares what you need."
#endif
