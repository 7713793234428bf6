#include "game/online/canvas_network_loader.h"

#include "engine/engine.h"
#include "engine/language.h"
#include "engine/ui.h"
#include "game/ui/ui_kit.h"

namespace wb::online {

Ref<CanvasNetworkLoader> CanvasNetworkLoader::Instance;

void CanvasNetworkLoader::awake() {
    if (Instance && Instance.get() != this) {
        wb::destroy(object());
        return;
    }
    Instance = this;
    object().dontDestroyOnLoad();
}

void CanvasNetworkLoader::onDestroy() {
    // A surplus copy destroyed by awake also ends up here, so Instance is cleared only by the
    // object it points to; otherwise the surviving overlay would become unreachable.
    if (Instance.get() == this) Instance = nullptr;
}

void CanvasNetworkLoader::ShowLoader() {
    if (loader) loader->setActive(true);
}

void CanvasNetworkLoader::HideLoader() {
    if (loader) loader->setActive(false);
}

bool CanvasNetworkLoader::shown() const { return loader && loader->activeSelf(); }

CanvasNetworkLoader& CanvasNetworkLoader::build(Engine& engine) {
    Object& root = engine.createObject("CanvasNetworkLoader");
    root.addComponent<Canvas>().sortingOrder = 900;
    Object& busy = ui::popupRoot(root, "loader", ui::kBackdrop);
    ui::label(busy, "Text", tr("Connecting..."),
 {0.f, 0.f}, {900.f, 160.f}, 72.f);
    auto& c = root.addComponent<CanvasNetworkLoader>();
    c.loader = &busy;
    return c;
}

void showBusy() {
    if (CanvasNetworkLoader::Instance) CanvasNetworkLoader::Instance->ShowLoader();
}

void hideBusy() {
    if (CanvasNetworkLoader::Instance) CanvasNetworkLoader::Instance->HideLoader();
}

}  // namespace wb::online
