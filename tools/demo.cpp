/*
 * The demo command only reports that it is not built and fails with status 1.
 */
#include <cstdio>

#include "commands.hpp"

namespace tavrix::tool {

int run_demo(int, char**) {
    std::fprintf(stderr, "tavrix demo: not built yet\n");
    return 1;
}

}  // namespace tavrix::tool
