#include <cstdio>

#include "commands.hpp"

namespace tavrix::tool {

int run_eval(int, char**) {
    std::fprintf(stderr, "tavrix eval: not built yet\n");
    return 1;
}

}  // namespace tavrix::tool
