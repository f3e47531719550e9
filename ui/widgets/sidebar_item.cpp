#include "ui/widgets/sidebar_item.h"

namespace larkspire {

ButtonLook sidebar_item_look(bool active) {
    ButtonLook look{.fill = active ? Theme::SIDEBAR_ITEM_ACTIVE : "transparent",
                    .hover = Theme::SIDEBAR_ITEM_HOVER,
                    .text_color = active ? Theme::ACCENT_BLUE : Theme::TEXT_SECONDARY,
                    .font = active ? FontSpec{Theme::FONT_FAMILY, 12, true} : Theme::FONT_BODY_SM,
                    .corner_radius = 6,
                    .height = 34,
                    .text_align = Qt::AlignLeft};
    return look;
}

void style_sidebar_item(StyledButton* button, bool active) {
    if (!button) return;
    const ButtonLook wanted = sidebar_item_look(active);
    ButtonLook look = button->look();
    look.fill = wanted.fill;
    look.text_color = wanted.text_color;
    look.font = wanted.font;
    button->set_look(look);
}

}  // namespace larkspire
