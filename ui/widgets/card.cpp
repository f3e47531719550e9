/*
 * Builds the card containers that panels fill: a frame styled by a rule scoped to its object name
 * and packed into its parent, then an optional left-aligned heading and a content frame that
 * callers fill. transparent_frame gives an unstyled container that stacks its children.
 */
#include "ui/widgets/card.h"

#include "ui/theme.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/themed_label.h"

namespace larkspire {

QWidget* transparent_frame(QWidget* parent, Qt::Orientation orientation) {
    auto* frame = new QWidget(parent);
    stack(frame, orientation);
    return frame;
}

void apply_card_look(QFrame* frame) {
    // The "QFrame#card" selector keeps the rule off child frames, labels included.
    frame->setObjectName("card");
    frame->setStyleSheet(QStringLiteral("QFrame#card { background-color: %1; border: %2px solid %3;"
                                        " border-radius: %4px; }")
                             .arg(Theme::BG_SURFACE)
                             .arg(Theme::CARD_BORDER_WIDTH)
                             .arg(Theme::BORDER_SUBTLE)
                             .arg(Theme::CARD_CORNER));
}

std::pair<QFrame*, QFrame*> _make_card(QWidget* parent, const std::optional<QString>& title) {
    auto* card = new QFrame(parent);
    apply_card_look(card);
    stack(card);
    // The card is placed at once: 16 at each side, nothing above, 12 below, stretched.
    pack(parent, card, Pack().padx(Theme::CARD_PAD_OUTER).pady(0, Theme::SECTION_GAP).fill());

    // An empty title adds no heading row.
    if (title && !title->isEmpty()) {
        QLabel* label = themed_label(card, *title, Theme::FONT_HEADING_MD, Theme::TEXT_PRIMARY);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        pack(card, label,
             Pack().padx(Theme::CARD_PAD_INNER_X).pady(Theme::CARD_PAD_INNER_Y, 4).anchor(Qt::AlignLeft));
    }
    auto* content = new QFrame(card);
    stack(content);
    // The content has 20 at the sides and 16 below.
    pack(card, content, Pack().padx(Theme::CARD_PAD_INNER_X).pady(0, Theme::CARD_PAD_INNER_Y).fill());
    return {card, content};
}

}  // namespace larkspire
