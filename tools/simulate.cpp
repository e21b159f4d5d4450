/*
 * Prints a message to standard error and returns status 1.
 */
#include <cstdio>

#include "commands.hpp"

namespace tavrix::tool {

int run_simulate(int, char**) {
    std::fprintf(stderr, "tavrix simulate: not built yet\n");
    return 1;
}

}  // namespace tavrix::tool
