// How many processor cores there are to work with.
#pragma once

namespace morvalin {

// Number of processor cores this process may use (at least 1).
unsigned UsableCores();

}  // namespace morvalin
