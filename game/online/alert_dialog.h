#pragma once
// Alert dialogs: the desktop's stand-in for the phone's native alerts. A dialog has a title, a message and
// one or two buttons; pressing one closes it and hands the button's index (0 first, 1 second) to its
// callback. Dialogs live on the canvas "CanvasAlerts" (made on first use, above everything, the busy overlay
// too, kept across scene loads); each is an object "Alert" with children "Panel/Message",
// "Panel/Button0" and "Panel/Button1".
//
// Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace wb {
class Engine;
class Object;
}  // namespace wb

namespace wb::online {

// The canvas the dialogs live on (made on first use).
Object& alertCanvas(Engine& engine);

// Opens a dialog and returns its object. `buttons` holds one or two captions.
Object& showAlert(Engine& engine, const std::string& title, const std::string& message,
                  const std::vector<std::string>& buttons, std::function<void(int button)> onButton = {});

// The dialogs open now, oldest first.
std::vector<Object*> openAlerts(Engine& engine);
// Presses button `index` of a dialog (tests and the keyboard).
void pressAlertButton(Object& alert, int index);
// The title and message of a dialog.
std::string alertTitle(const Object& alert);
std::string alertMessage(const Object& alert);

}  // namespace wb::online
