// Frames and cards: a frame without a fill of its own, and the bordered card of every panel.
#pragma once

#include <QFrame>
#include <QString>
#include <optional>
#include <utility>

namespace larkspire {

// A frame in `parent`, not placed, without a fill of its own, that stacks its children in one
// direction (see ui/widgets/pack.h).
QWidget* transparent_frame(QWidget* parent, Qt::Orientation orientation);

// Builds a card in `parent` (placed stretched after what it holds, 16 at the sides, 12 below)
// with an optional title, and returns (card, content frame). Callers build into the content
// frame, which stacks top to bottom (see ui/widgets/pack.h).
std::pair<QFrame*, QFrame*> _make_card(QWidget* parent,
                                       const std::optional<QString>& title = std::nullopt);

// The card look (fill, border, corner) on a frame, for cards that are placed by their caller.
void apply_card_look(QFrame* frame);

}  // namespace larkspire
