// The window record, in the platform's own terms.
#pragma once
#include "base/window_definition.hpp"

namespace tamblin::platform {

using tamblin::Color;
using tamblin::TitleBarStyle;
using tamblin::WindowDefinition;

}  // namespace tamblin::platform
