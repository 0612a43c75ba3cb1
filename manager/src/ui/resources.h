#pragma once

// Makes the compiled-in pictures available. They live in a static library,
// whose resource registration the linker would otherwise drop; safe to call
// more than once.
void loadManagerResources();
