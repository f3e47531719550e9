/*
 * Builds the sidebar's tool and page buttons on StyledButton and reports the selected one to a
 * screen reader. sidebar_item_look gives the whole look for either state. The constructor applies
 * it and installs the accessible wrapper. set_active swaps only the state-dependent fields of the
 * current look, then raises a state-change event only when the flag really flips, so state() and
 * active() agree.
 */
#include "ui/widgets/sidebar_item.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/widgets/accessible.h"
#include "ui/widgets/plain_text.h"

namespace larkspire {

namespace {

// What a screen reader is told of a sidebar item: a push button named by its text, selected
// while it is the active one.
class AccessibleSidebarItem final : public QAccessibleWidget {
public:
    explicit AccessibleSidebarItem(SidebarItem* item) : QAccessibleWidget(item, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        const QString text = QAccessibleWidget::text(t);
        // Only an empty Name falls back to the item's text through shown_button_text; a name set
        // explicitly, and every other text kind, come from the base.
        return t == QAccessible::Name && text.isEmpty() ? shown_button_text(item()->text()) : text;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // selectable is set on every item, so a reader can tell the inactive items apart from the
        // one whose selected bit follows active().
        s.pressed = item()->isDown();
        s.selectable = true;
        s.selected = item()->active();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // animateClick presses and releases the button visibly and emits clicked, so the
            // command runs as for a mouse click.
            item()->animateClick();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    SidebarItem* item() const { return static_cast<SidebarItem*>(widget()); }
};

}  // namespace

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

SidebarItem::SidebarItem(const QString& text, bool active, QWidget* parent)
    : StyledButton(text, sidebar_item_look(active), parent), active_(active) {
    install_accessible<SidebarItem, AccessibleSidebarItem>();
}

void SidebarItem::set_active(bool active) {
    // Only fill, text colour and font come from the wanted look, so a hover, height or border set
    // later through set_look survives.
    const ButtonLook wanted = sidebar_item_look(active);
    ButtonLook new_look = look();
    new_look.fill = wanted.fill;
    new_look.text_color = wanted.text_color;
    new_look.font = wanted.font;
    // Restyled only when the look changes: a new style sheet is parsed and applied.
    if (new_look != look()) set_look(new_look);
    // The look is refreshed before this return, so a repeated call with the same state still
    // restores the state's fields.
    if (active == active_) return;
    active_ = active;
    // Only the selected bit is marked as changed; the reader then asks state() for its new value.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace larkspire
