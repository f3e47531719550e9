#include "ui/pages/page_list_box.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>

#include "ui/widgets/pack.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/sidebar_item.h"

namespace larkspire {
namespace {

constexpr int ROW_GAP = 2;  // space above and below each button

}  // namespace

PageListBox::Rebuild::Rebuild(PageListBox& list) : list_(list) {
    if (const SidebarItem* focused = list_.focused_button()) {
        if (const auto row = list_.row_of(focused)) focused_page_ = list_.rows_[*row].page_id;
    }
    list_.rows_.clear();
    list_.rebuilding_ = true;
}

PageListBox::Rebuild::~Rebuild() {
    list_.rebuilding_ = false;
    // The focused button goes to its page's new row, where it stays: the focus never leaves it.
    const auto& rows = list_.rows_;
    const auto found = std::find_if(rows.begin(), rows.end(), [this](const Row& row) {
        return focused_page_ && row.page_id == *focused_page_;
    });
    const SidebarItem* focused = list_.focused_button();
    if (found == rows.end()) {
        drop_focus_within(&list_);
    } else if (focused) {
        const auto row = static_cast<std::size_t>(found - rows.begin());
        for (Shown& shown : list_.shown_) {
            if (shown.button == focused)
                shown.row = row;
            else if (shown.row == row)
                shown.row = rows.size();  // free for another row
        }
    }
    list_.show_rows();
}

PageListBox::PageListBox() {
    stack(this);
    // A row out of view kept its button only for the focus: once the focus has gone, so has it.
    focus_watch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        if (old && row_of(old) && old != focused_button()) show_rows();
    });
}

// The buttons are destroyed after this: one with the focus would report its loss to a list
// already gone.
PageListBox::~PageListBox() { disconnect(focus_watch_); }

void PageListBox::follow(QScrollArea* area) {
    area_ = area;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        show_rows();
        follow_pointer();
    });
    area->viewport()->installEventFilter(this);
    show_rows();
}

bool PageListBox::eventFilter(QObject* watched, QEvent* event) {
    if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize) show_rows();
    return false;
}

void PageListBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const Shown& shown : shown_) shown.button->setGeometry(row_rect(shown.row));
}

void PageListBox::add_row(Row row) {
    rows_.push_back(std::move(row));
    if (!rebuilding_) show_rows();
}

int PageListBox::row_height() { return sidebar_item_look(false).height + 2 * ROW_GAP; }

QRect PageListBox::row_rect(std::size_t row) const {
    return {0, static_cast<int>(row) * row_height() + ROW_GAP, width(), sidebar_item_look(false).height};
}

int PageListBox::button_count() const {
    // The view at its tallest, known before it is first laid out: the screen's height, or the
    // view's when taller. Two rows more for those cut at the view's edges, and one more above
    // and below, so the keyboard focus can move on to the rows next to the view.
    int tallest = screen() ? screen()->availableGeometry().height() : 0;
    if (area_) tallest = std::max(tallest, area_->viewport()->height());
    return static_cast<int>(std::min<std::size_t>(rows_.size(), tallest / row_height() + 4));
}

SidebarItem* PageListBox::focused_button() const {
    QWidget* focused = window()->focusWidget();
    for (const Shown& shown : shown_) {
        if (shown.button == focused) return shown.button;
    }
    return nullptr;
}

std::optional<std::size_t> PageListBox::row_of(const QWidget* button) const {
    for (const Shown& shown : shown_) {
        if (shown.button == button) return shown.row;
    }
    return std::nullopt;
}

SidebarItem* PageListBox::button_of(std::size_t row) const {
    for (const Shown& shown : shown_) {
        if (shown.row == row) return shown.button;
    }
    return nullptr;
}

void PageListBox::show_rows() {
    const std::size_t count = button_count();
    const int scrolled = area_ ? area_->verticalScrollBar()->value() : 0;
    const std::size_t first =
        std::min<std::size_t>(std::max(scrolled / row_height() - 1, 0), rows_.size() - count);
    const std::size_t end = first + count;

    // Buttons whose rows stay in range keep them, and so does the focused one wherever its row
    // is: the focus stays on its row as in a list of plain buttons. The others are free.
    const SidebarItem* focused = focused_button();
    std::vector<Shown> next;
    std::vector<SidebarItem*> free;
    for (const Shown& shown : shown_) {
        const bool kept =
            shown.row < rows_.size() && ((shown.row >= first && shown.row < end) || shown.button == focused);
        if (kept) {
            next.push_back(shown);
        } else {
            free.push_back(shown.button);
        }
    }
    for (std::size_t row = first; row < end; ++row) {
        if (std::any_of(next.begin(), next.end(), [row](const Shown& s) { return s.row == row; })) continue;
        SidebarItem* button = nullptr;
        if (!free.empty()) {
            button = free.back();
            free.pop_back();
        } else {
            button = new SidebarItem(QString(), false, this);
            button->setObjectName("page_button");
            on_click(button, [this, button] {
                if (const auto row = row_of(button); on_press && row) on_press(rows_[*row].page_id);
            });
            button->show();
        }
        next.push_back({button, row});
    }
    for (SidebarItem* button : free) discard(button);
    std::sort(next.begin(), next.end(), [](const Shown& a, const Shown& b) { return a.row < b.row; });

    const bool reordered = !std::equal(next.begin(), next.end(), shown_.begin(), shown_.end(),
                                       [](const Shown& a, const Shown& b) { return a.button == b.button; });
    shown_ = std::move(next);
    for (const Shown& shown : shown_) {
        const Row& row = rows_[shown.row];
        SidebarItem* button = shown.button;
        if (button->text() != button_text(row.label)) button->setText(row.label);
        if (button->accessibleDescription() != row.description)
            button->setAccessibleDescription(row.description);
        button->set_active(row.active);
        button->setGeometry(row_rect(shown.row));
    }
    // Tab goes through the rows in their order, where the list stands on screen.
    if (reordered) {
        QWidget* before = tab_stop_before(this);
        for (const Shown& shown : shown_) {
            chain_tab_stops(before, shown.button);
            before = shown.button;
        }
    }

    // The list is as tall as all its rows.
    const int height = static_cast<int>(rows_.size()) * row_height();
    if (layout()->contentsMargins().bottom() != height) layout()->setContentsMargins(0, 0, 0, height);
}

void PageListBox::follow_pointer() {
    // The rows moved under a resting pointer, which the toolkit notices only when the mouse
    // moves: it is told of a move to where the pointer is, and marks the row under it. Not
    // while a button is held (the scroll bar being dragged).
    if (!area_ || !area_->viewport()->underMouse() || QGuiApplication::mouseButtons() != Qt::NoButton) return;
    QWindow* handle = window()->windowHandle();
    if (!handle) return;
    const QPoint pointer = QCursor::pos();
    QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(pointer), pointer, Qt::NoButton, Qt::NoButton,
                     QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(handle, &move);
}

void PageListBox::scroll_to(std::size_t row) {
    if (!area_) return;
    const QRect rect = row_rect(row);
    const int top = area_->verticalScrollBar()->value();
    if (rect.top() >= top && rect.bottom() < top + area_->viewport()->height()) return;
    // With the scroll area's margin of 50 pixels around a child that it brings into view.
    area_->ensureVisible(0, rect.center().y(), 0, 50 + rect.height() / 2);
}

bool PageListBox::focusNextPrevChild(bool next) {
    const SidebarItem* focused = focused_button();
    const std::optional<std::size_t> row = focused ? row_of(focused) : std::nullopt;
    // Past the first or last row the window's Tab chain goes on.
    if (!row || (next ? *row + 1 >= rows_.size() : *row == 0)) return QWidget::focusNextPrevChild(next);
    const std::size_t target = next ? *row + 1 : *row - 1;
    scroll_to(target);
    SidebarItem* button = button_of(target);
    if (!button) return QWidget::focusNextPrevChild(next);
    button->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace larkspire
