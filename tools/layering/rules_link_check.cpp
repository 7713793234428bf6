// Linked with the whole of wb_rules and the engine alone (no scenes, no window backend): that it links at all
// is the check. Run, it frames an engine once.
#include <cstdio>

#include "engine/engine.h"

int main() {
    wb::Engine engine;
    engine.frame(1.f / 60.f);
    std::puts("wb_rules links on its own");
    return 0;
}
