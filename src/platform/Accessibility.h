#pragma once

// How the program's windows and controls show themselves to assistive technologies (screen
// readers, on Linux through the accessibility bus).
namespace Accessibility {
// Installs the program's own accessible interfaces; once, before any window exists.
void install();
} // namespace Accessibility
