// The sidebar's items, tool buttons and page buttons: one look, active or not.
#pragma once

#include "ui/widgets/styled_button.h"

namespace larkspire {

// The look of a sidebar item, tool or page button: text at the left, corner 6, height 34.
ButtonLook sidebar_item_look(bool active);

// A tool or page button of the sidebar. The active one (the shown tool, the selected page) has
// the active look and tells a screen reader that it is the selected one.
class SidebarItem : public StyledButton {
    Q_OBJECT
public:
    SidebarItem(const QString& text, bool active, QWidget* parent);
    bool active() const { return active_; }
    // The active or inactive item look: only its fill, text colour and font change; hover, text,
    // size and command stay as built.
    void set_active(bool active);

private:
    bool active_;
};

}  // namespace larkspire
