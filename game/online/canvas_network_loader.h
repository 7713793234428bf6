#pragma once
// CanvasNetworkLoader: the busy overlay shown while a sign-in or a full download runs. ShowLoader() and
// HideLoader() switch its `loader` element on and off (nothing happens when the element is missing).
//
// One live instance, kept across scene loads; a second one destroys its own object at once.
#include "engine/component.h"
#include "engine/ref.h"

namespace wb {
class Engine;
}

namespace wb::online {

class CanvasNetworkLoader : public Component {
public:
    static Ref<CanvasNetworkLoader> Instance;

    Ref<Object> loader;

    void ShowLoader();
    void HideLoader();
    bool shown() const;

    void awake() override;
    void onDestroy() override;

    // Builds the overlay object "CanvasNetworkLoader": a canvas above every other, a dimmed screen with
    // "Connecting..." as its `loader`, hidden.
    static CanvasNetworkLoader& build(Engine& engine);
};

// ShowLoader/HideLoader on the instance, if one exists.
void showBusy();
void hideBusy();

}  // namespace wb::online
