#pragma once
// UserID: the label naming the signed-in account. When enabled it waits until the hub knows the backend
// id, then shows "USER ID : " and the id in the text of its object. Until then the text is left as it is.
//
// Main thread only.
#include "engine/component.h"
#include "engine/routine.h"

namespace wb::online {

class UserID : public Component {
public:
    void onEnable() override;

private:
    Routine showWhenKnown();
};

// The text the label shows for an id.
std::string userIdText(const std::string& id);

}  // namespace wb::online
