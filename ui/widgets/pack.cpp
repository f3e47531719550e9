#include "ui/widgets/pack.h"

#include <QPointer>
#include <QSpacerItem>
#include <QWidgetItem>
#include <stdexcept>
#include <vector>

namespace larkspire {
namespace {

// Separates the items stacked from the start from those stacked from the far end.
class EndMarker final : public QSpacerItem {
public:
    explicit EndMarker(Qt::Orientation o)
        : QSpacerItem(0, 0, o == Qt::Vertical ? QSizePolicy::Minimum : QSizePolicy::Expanding,
                      o == Qt::Vertical ? QSizePolicy::Expanding : QSizePolicy::Minimum) {}
};

// A widget item with outer margins.
class PaddedItem final : public QWidgetItem {
public:
    PaddedItem(QWidget* w, QMargins m) : QWidgetItem(w), margins_(m) {}

    QSize sizeHint() const override { return grow(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return grow(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override {
        QSize s = QWidgetItem::maximumSize();
        if (isEmpty()) return s;
        return QSize(std::min(QWIDGETSIZE_MAX, s.width() + margins_.left() + margins_.right()),
                     std::min(QWIDGETSIZE_MAX, s.height() + margins_.top() + margins_.bottom()));
    }
    // Only the widget's own policy: a container's stacking layout ends in an expanding marker,
    // which must not make the container take room it was not packed to take.
    Qt::Orientations expandingDirections() const override {
        return isEmpty() ? Qt::Orientations() : widget()->sizePolicy().expandingDirections();
    }
    void setGeometry(const QRect& r) override { QWidgetItem::setGeometry(r.marginsRemoved(margins_)); }
    QRect geometry() const override { return QWidgetItem::geometry().marginsAdded(margins_); }
    int heightForWidth(int w) const override {
        int h = QWidgetItem::heightForWidth(w - margins_.left() - margins_.right());
        return h < 0 ? h : h + margins_.top() + margins_.bottom();
    }

private:
    QSize grow(QSize s) const { return isEmpty() ? s : s.grownBy(margins_); }
    QMargins margins_;
};

// Searched from the far end: only the few widgets stacked from there lie behind the marker.
int marker_index(QBoxLayout* layout) {
    for (int i = layout->count() - 1; i >= 0; --i) {
        if (dynamic_cast<EndMarker*>(layout->itemAt(i)->spacerItem())) return i;
    }
    return -1;
}

// A widget that Tab stops at: it takes the focus by Tab and passes it to no proxy.
bool is_tab_stop(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

// The Tab stops in `root` (itself included) in their order in the Tab chain.
std::vector<QWidget*> tab_stops(QWidget* root) {
    QWidget* const window = root->window();
    std::size_t wanted = is_tab_stop(root) ? 1 : 0;
    for (const QWidget* child : root->findChildren<QWidget*>()) {
        if (child->window() == window && is_tab_stop(child)) ++wanted;
    }
    std::vector<QWidget*> stops;
    QWidget* w = root;
    while (stops.size() < wanted) {
        if (is_tab_stop(w) && (w == root || root->isAncestorOf(w))) stops.push_back(w);
        w = w->nextInFocusChain();
        if (w == root) break;
    }
    return stops;
}

// The widgets whose commands are running, innermost last (a command may run a nested loop).
std::vector<QPointer<QWidget>>& running_commands() {
    static std::vector<QPointer<QWidget>> widgets;
    return widgets;
}

bool holds_running_command(const QWidget* widget) {
    for (const QPointer<QWidget>& running : running_commands()) {
        if (running && (running == widget || widget->isAncestorOf(running))) return true;
    }
    return false;
}

QWidget* graveyard() {
    static QWidget* holder = new QWidget;  // never shown; lives as long as the process
    return holder;
}

}  // namespace

QBoxLayout* stack(QWidget* container, Qt::Orientation orientation) {
    if (auto* existing = qobject_cast<QBoxLayout*>(container->layout())) {
        if (marker_index(existing) >= 0) return existing;
    }
    if (container->layout()) throw std::logic_error("container already has another layout");
    auto* layout = new QBoxLayout(
        orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addItem(new EndMarker(orientation));
    return layout;
}

void pack(QWidget* container, QWidget* widget, const Pack& how) {
    QBoxLayout* layout = stack(container, Qt::Vertical);
    if (widget->parentWidget() == container) layout->removeWidget(widget);
    else widget->setParent(container);

    const bool vertical = layout->direction() == QBoxLayout::TopToBottom ||
                          layout->direction() == QBoxLayout::BottomToTop;
    auto* item = new PaddedItem(widget, QMargins(how.left, how.top, how.right, how.bottom));
    if (!how.fill_across) {
        Qt::Alignment across = how.anchor_across & (vertical ? Qt::AlignHorizontal_Mask
                                                             : Qt::AlignVertical_Mask);
        if (!across) across = vertical ? Qt::AlignHCenter : Qt::AlignVCenter;
        item->setAlignment(across);
    }
    const int marker = marker_index(layout);
    const int index = how.from_end ? marker + 1 : marker;
    layout->insertItem(index, item);
    if (how.expand_along) layout->setStretch(index, 1);
    // A widget placed in a container not yet shown is shown with it, in one pass; showing it here
    // would polish it and lay out its own container again for every widget placed.
    if (widget->isHidden()) widget->show();
    chain_tab_stops(tab_stop_before(widget), widget);
}

QWidget* tab_stop_before(QWidget* widget) {
    for (QWidget* w = widget; !w->isWindow(); w = w->parentWidget()) {
        QWidget* container = w->parentWidget();
        auto* layout = qobject_cast<QBoxLayout*>(container->layout());
        if (layout && marker_index(layout) >= 0) {
            for (int i = layout->indexOf(w) - 1; i >= 0; --i) {
                QWidget* before = layout->itemAt(i)->widget();
                if (!before) continue;
                if (const std::vector<QWidget*> stops = tab_stops(before); !stops.empty())
                    return stops.back();
            }
        }
        if (is_tab_stop(container)) return container;
    }
    return nullptr;
}

void chain_tab_stops(QWidget* before, QWidget* widget) {
    for (QWidget* stop : tab_stops(widget)) {
        if (before) QWidget::setTabOrder(before, stop);
        before = stop;
    }
}

void unpack(QWidget* widget) {
    if (QWidget* parent = widget->parentWidget(); parent && parent->layout()) {
        parent->layout()->removeWidget(widget);
    }
    widget->hide();
}

void discard(QWidget* widget) {
    widget->hide();
    widget->setParent(graveyard());
    widget->deleteLater();
}

void drop_focus_within(QWidget* container) {
    if (QWidget* focused = container->window()->focusWidget(); focused && container->isAncestorOf(focused)) {
        focused->clearFocus();
    }
}

void pass_focus(QWidget* from, QWidget* to) {
    if (from && to && to->isEnabled() && from->window()->focusWidget() == from)
        to->setFocus(Qt::OtherFocusReason);
}

void clear_children(QWidget* container) {
    // Hiding the focused widget would pass focus on to the next one in the chain (a sibling
    // about to go too, or a widget elsewhere), and a scroll area follows focus moved that way.
    drop_focus_within(container);
    const auto children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (holds_running_command(child)) discard(child);
        else delete child;
    }
}

RunningCommand::RunningCommand(QWidget* widget) { running_commands().emplace_back(widget); }

RunningCommand::~RunningCommand() { running_commands().pop_back(); }

}  // namespace larkspire
