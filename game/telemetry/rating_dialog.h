#pragma once
// The rating dialog of the desktop, standing in for the store's review dialog: a question with four
// answers (rate now, send feedback, later, no thanks). Pressing one closes the dialog and hands the answer
// to the callback once. The dialog is an object "RatingDialog" on the kept canvas "CanvasRating", with the
// buttons "Panel/Rate", "Panel/Feedback", "Panel/Later" and "Panel/Never".
#include <functional>

#include "game/telemetry/rating_manager.h"

namespace wb {

class Engine;
class Object;

Object& showRatingDialog(Engine& engine, std::function<void(RatingAction)> answer);

}  // namespace wb
