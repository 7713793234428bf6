#pragma once
// Helpers for engine tests: run frames of a headless engine at 1/60 s.
#include "engine/engine.h"
#include "engine/log.h"

namespace wbtest {

inline constexpr float kFrame = 1.f / 60.f;

inline void runFrames(wb::Engine& e, int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) e.frame(dt);
}

}  // namespace wbtest
