#pragma once
// What the presentation knows about the scene between frames: the enabled sprites, particle systems,
// interface graphics, canvases and cameras (each adds itself on enable and leaves on disable), and a counter
// that every visible change bumps. The drawing module compares it, and the transform versions of what it
// drew, with what it saw at the last drawn frame to decide whether to redraw.
#include <cstdint>
#include <vector>

namespace wb {
class Camera;
class Canvas;
class Component;
class ParticleSystem;
class SpriteRenderer;
class UiGraphic;
}  // namespace wb

namespace wb::detail {

template <class T>
struct Tracked {
    T* item;
    uint64_t seenVersion;  // the transform version at the last drawn frame
};

struct PresentationRegistry {
    std::vector<Tracked<SpriteRenderer>> sprites;
    std::vector<Tracked<ParticleSystem>> particles;
    std::vector<Tracked<UiGraphic>> graphics;
    std::vector<Canvas*> canvases;
    std::vector<Camera*> cameras;
    uint64_t changeCounter = 1;
    bool redrawAll = false;  // asked for by requestRedraw: the next drawn frame is drawn whole
    uint64_t nextSerial = 1;
};

PresentationRegistry& registry();
inline void markChanged() { ++registry().changeCounter; }
inline uint64_t nextSerial() { return registry().nextSerial++; }

template <class T>
void track(std::vector<Tracked<T>>& list, T* item) {
    for (const auto& t : list) {
        if (t.item == item) return;
    }
    list.push_back({item, 0});
    markChanged();
}

template <class T>
void untrack(std::vector<Tracked<T>>& list, T* item) {
    std::erase_if(list, [item](const Tracked<T>& t) { return t.item == item; });
    markChanged();
}

}  // namespace wb::detail
