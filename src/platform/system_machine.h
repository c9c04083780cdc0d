// The platform classes of the system the program is built for: the machine, the media host
// and the file source the program makes. The POSIX classes on POSIX systems, the Windows
// classes on Windows; the conversion code names only these.
#pragma once

#ifdef _WIN32
#include "platform/win_machine.h"
#else
#include "platform/posix_machine.h"
#endif

namespace korrin {
#ifdef _WIN32
using SystemMachine = WinMachine;
using SystemMediaHost = WinMediaHost;
using SystemFileSrc = WinFileSrc;
#else
using SystemMachine = PosixMachine;
using SystemMediaHost = PosixMediaHost;
using SystemFileSrc = PosixFileSrc;
#endif
}  // namespace korrin
