#include <cstdio>

#include "commands.hpp"

namespace tavrix::tool {

int run_replay(int, char**) {
    std::fprintf(stderr, "tavrix replay: not built yet\n");
    return 1;
}

}  // namespace tavrix::tool
