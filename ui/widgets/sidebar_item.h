// The sidebar's items, tool buttons and page buttons: one look, active or not.
#pragma once

#include "ui/widgets/styled_button.h"

namespace larkspire {

// The look of a sidebar item, tool or page button: text at the left, corner 6, height 34.
ButtonLook sidebar_item_look(bool active);

// Gives `button` the active or inactive item look: only its fill, text colour and font change;
// hover, text, size and command stay as built. Nothing for a null button.
void style_sidebar_item(StyledButton* button, bool active);

}  // namespace larkspire
