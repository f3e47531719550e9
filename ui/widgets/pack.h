// Stacking placement: widgets go into a container one after another, each with its own outer
// margins, either stretched across the container or anchored, optionally taking the room left.
#pragma once

#include <QBoxLayout>
#include <QWidget>

namespace larkspire {

// How a widget is placed. Margins are outer margins in pixels.
struct Pack {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool fill_across = false;   // stretched across the stacking direction
    bool expand_along = false;  // takes the room left along the stacking direction
    bool from_end = false;      // stacked from the far end (right or bottom)
    Qt::Alignment anchor_across;  // position across when not stretched; centred when unset

    Pack& padx(int both) { return padx(both, both); }
    Pack& padx(int l, int r) { left = l; right = r; return *this; }
    Pack& pady(int both) { return pady(both, both); }
    Pack& pady(int t, int b) { top = t; bottom = b; return *this; }
    Pack& fill(bool on = true) { fill_across = on; return *this; }
    Pack& expand(bool on = true) { expand_along = on; return *this; }
    Pack& at_end(bool on = true) { from_end = on; return *this; }
    Pack& anchor(Qt::Alignment a) { anchor_across = a; return *this; }
};

// Gives `container` an empty stacking layout (top to bottom or left to right), no margins, no
// spacing. Returns the existing one when it already has a stacking layout.
QBoxLayout* stack(QWidget* container, Qt::Orientation orientation = Qt::Vertical);

// Places `widget` in `container` after what it already holds (made its child; shown, or shown
// with the container when that is not shown yet). Placing a widget again moves it to the end. A
// container without a layout stacks top to bottom. The Tab stops in `widget` go after the one
// before it on screen, so a widget built after its panel takes its place in the Tab order all
// the same.
void pack(QWidget* container, QWidget* widget, const Pack& how = {});

// The last Tab stop before `widget` on screen: in the widgets stacked before it in its
// container, else the container itself if it takes the focus, else the same one level up.
// Null when nothing before it takes the focus.
QWidget* tab_stop_before(QWidget* widget);

// Moves the Tab stops in `widget` (itself included), keeping their order, to follow `before`
// in the Tab chain; with no `before` they only close up behind the first of them.
void chain_tab_stops(QWidget* before, QWidget* widget);

// Takes a placed widget out of its container's stacking and hides it; it keeps its parent.
void unpack(QWidget* widget);

// Destroys `widget` (deferred deletion, so a button may destroy itself or the panel it sits
// on); it leaves its parent and the parent's layout at once.
void discard(QWidget* widget);

// Takes the keyboard focus from any widget inside `container` without passing it on.
void drop_focus_within(QWidget* container);

// Gives the keyboard focus to `to` when `from` holds its window's focus (also while another
// window is active), as when `from` is about to be disabled: the toolkit would pass it on to
// the next widget in the Tab chain. Nothing when either is null or `to` is disabled.
void pass_focus(QWidget* from, QWidget* to);

// Destroys every child widget of `container`: at once, which spares their style sheets the
// work of a move, unless a command of a widget inside it is running (then see discard). Focus
// inside the container is dropped, not passed on to another widget.
void clear_children(QWidget* container);

// Marks `widget`'s command as running while the scope lives (on the event loop's thread), so
// that clear_children leaves the widget, and what holds it, to deferred destruction.
class RunningCommand {
public:
    explicit RunningCommand(QWidget* widget);
    ~RunningCommand();
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;
};

}  // namespace larkspire
