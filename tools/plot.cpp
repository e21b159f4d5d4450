#include <cstdio>

#include "commands.hpp"

namespace tavrix::tool {

int run_plot(int, char**) {
    std::fprintf(stderr, "tavrix plot: not built yet\n");
    return 1;
}

}  // namespace tavrix::tool
