#include "ui/pages/page_list_box.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <optional>

#include "ui/widgets/pack.h"
#include "ui/widgets/sidebar_item.h"

namespace larkspire {
namespace {

constexpr int ROW_GAP = 2;  // space above and below each button

}  // namespace

PageListBox::Rebuild::Rebuild(PageListBox& list) : list_(list) {
    // As if the buttons were destroyed: none keeps the focus.
    drop_focus_within(&list_);
    list_.rows_.clear();
    list_.rebuilding_ = true;
}

PageListBox::Rebuild::~Rebuild() {
    list_.rebuilding_ = false;
    list_.show_rows();
}

PageListBox::PageListBox() { stack(this); }

void PageListBox::follow(QScrollArea* area) {
    area_ = area;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { show_rows(); });
    area->viewport()->installEventFilter(this);
    show_rows();
}

bool PageListBox::eventFilter(QObject* watched, QEvent* event) {
    if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize) show_rows();
    return false;
}

void PageListBox::add_row(Row row) {
    rows_.push_back(std::move(row));
    if (!rebuilding_) show_rows();
}

int PageListBox::row_height() { return sidebar_item_look(false).height + 2 * ROW_GAP; }

int PageListBox::button_count() const {
    // The view at its tallest, known before it is first laid out: the screen's height, or the
    // view's when taller. Two rows more for those cut at the view's edges, and one more above
    // and below, so the keyboard focus can move on to the rows out of view.
    int tallest = screen() ? screen()->availableGeometry().height() : 0;
    if (area_) tallest = std::max(tallest, area_->viewport()->height());
    return static_cast<int>(std::min<std::size_t>(rows_.size(), tallest / row_height() + 4));
}

void PageListBox::show_rows() {
    const int count = button_count();
    const int scrolled = area_ ? area_->verticalScrollBar()->value() : 0;
    const std::size_t first = std::min<std::size_t>(std::max(scrolled / row_height() - 1, 0),
                                                    rows_.size() - count);

    // The keyboard focus stays with its row: on the button that shows it now, else nowhere.
    // Taken first: a button that goes would pass it on.
    QWidget* focused = window()->focusWidget();
    std::optional<std::size_t> focused_row;
    for (std::size_t k = 0; k < buttons_.size(); ++k) {
        if (buttons_[k] == focused) focused_row = first_ + k;
    }
    if (focused_row) focused->clearFocus();

    while (static_cast<int>(buttons_.size()) > count) {
        discard(buttons_.back());
        buttons_.pop_back();
    }
    while (static_cast<int>(buttons_.size()) < count) {
        const std::size_t slot = buttons_.size();
        auto* button = new StyledButton(QString(), sidebar_item_look(false), this);
        button->setObjectName("page_button");
        on_click(button, [this, slot] {
            if (on_press && first_ + slot < rows_.size()) on_press(rows_[first_ + slot].page_id);
        });
        pack(this, button, Pack().fill().pady(ROW_GAP));
        buttons_.push_back(button);
    }

    first_ = first;
    for (int k = 0; k < count; ++k) {
        const Row& row = rows_[first_ + k];
        StyledButton* button = buttons_[k];
        button->setText(row.label);
        // Restyled only when its look changes: a new style sheet is parsed and applied.
        const ButtonLook look = sidebar_item_look(row.active);
        if (button->look() != look) button->set_look(look);
    }
    if (focused_row && *focused_row >= first_ && *focused_row < first_ + count) {
        buttons_[*focused_row - first_]->setFocus(Qt::OtherFocusReason);
    }

    // The rows without buttons keep their room above and below.
    const int below = static_cast<int>(rows_.size() - first_ - count);
    layout()->setContentsMargins(0, static_cast<int>(first_) * row_height(), 0, below * row_height());
    // Placed at once, so the view never shows a button at its old row's place.
    layout()->activate();
}

}  // namespace larkspire
