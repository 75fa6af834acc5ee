// What the shell tells each web process as it starts, read by the shell's
// module there: the process's role (see platform/spare_process.hpp), and
// environment variables to put back as they were before the window's process
// changed them for itself (a name and its value, or nothing to unset it).
#pragma once

namespace tamblin::platform::gtk {

inline constexpr char kWebProcessStartFormat[] = "(sa{sms})";

}  // namespace tamblin::platform::gtk
