// Expectations over the laid-out window: long texts wrapped whole, Tab in the order of the
// screen, names shown as written.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/update_banner.h"
#include "ui/widgets/sidebar_item.h"
#include "ui/widgets/styled_button.h"

namespace larkspire::testsupport {

// The least height in which a label's text fits its width whole, every line inside the width,
// a word longer than a line included.
inline int every_line_height(const QLabel* label) {
    const QRect inner = label->contentsRect();
    return label->fontMetrics()
        .boundingRect(QRect(0, 0, inner.width(), 1000000), Qt::TextWrapAnywhere, label->text())
        .height();
}

// A label showing a text too long for one line shows it whole, wrapped inside `room` (an
// ancestor that leaves a margin at its left): on several lines, as tall as its lines need,
// with the last line drawn.
inline void expect_wrapped_within(QLabel* label, QWidget* room) {
    const QRect r(label->mapTo(room, QPoint(0, 0)), label->size());
    const std::string where = label->text().left(40).toStdString();
    EXPECT_TRUE(room->rect().contains(r)) << where;
    const int line = label->fontMetrics().height();
    EXPECT_GE(r.height(), 2 * line) << where;
    EXPECT_GE(r.height(), label->heightForWidth(r.width())) << where;
    EXPECT_GE(label->contentsRect().height(), every_line_height(label)) << where;
    const QImage drawn = room->grab().toImage();
    const QColor background = drawn.pixelColor(r.left() - 1, r.bottom());
    bool ink = false;
    for (int y = r.bottom() - line + 1; y <= r.bottom() && !ink; ++y) {
        for (int x = r.left(); x <= r.right() && !ink; ++x) ink = drawn.pixelColor(x, y) != background;
    }
    EXPECT_TRUE(ink) << where;
}

// Page names that the toolkit would read as shortcut marks or as markup; the last is long
// enough to be cut wherever a name is cut.
inline QStringList marked_up_names() {
    return {"Tom & Jerry Fans", "&Plain",
            "Fish && Chips",    "R&D <b>Lab</b>",
            "&lt;3 Heart Fans", "<i>Weekend</i> &amp; <b>Holiday</b> Specials for the Whole Family"};
}

// The text a label draws: its text, or what its markup shows when it reads the text as rich text.
inline QString displayed_text(const QLabel* label) {
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich) return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The text of the tooltip that `widget` shows when asked, as drawn; empty when it shows none.
inline QString shown_tool_tip(QWidget* widget) {
    const QPoint at = widget->rect().center();
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* tip = qobject_cast<QLabel*>(w);
        if (tip && w->windowType() == Qt::ToolTip && w->isVisible()) return displayed_text(tip);
    }
    return QString();
}

// A button or check box shows `text` as written (its accessible name reads shortcut marks as its
// drawing does) and has no keyboard shortcut.
inline void expect_button_shows(QAbstractButton* button, const QString& text) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), text);
    EXPECT_EQ(accessible->text(QAccessible::Accelerator), "") << text.toStdString();
}

// The widgets that Tab visits in the window, once round, from `start` (which gets the focus).
inline std::vector<QWidget*> tab_round(QWidget* start) {
    QWidget* window = start->window();
    start->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> visited{start};
    while (visited.size() < 1000) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QWidget* now = window->focusWidget();
        if (now == start || !now) break;
        if (std::find(visited.begin(), visited.end(), now) != visited.end()) {
            ADD_FAILURE() << "Tab goes round without coming back to the start";
            break;
        }
        visited.push_back(now);
    }
    return visited;
}

// Expects Tab to go through the main window in the order of the screen, from the first tool
// button: down the sidebar, then the update banner, then the right panel; in each, line by line
// from the top and from left to right on a line.
inline void expect_tab_follows_screen(App& app) {
    pump(20);  // widgets built meanwhile are laid out
    const std::vector<QWidget*> areas{app.sidebar, app._update_banner, app.right_panel};
    // A scroll area that holds an area comes first in it.
    auto area_of = [&](const QWidget* w) {
        return std::find_if(areas.begin(), areas.end(),
                            [w](QWidget* a) { return a->isAncestorOf(w) || w->isAncestorOf(a); }) -
               areas.begin();
    };
    auto name = [](const QWidget* w) {
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        return (button ? button->text() : QString(w->metaObject()->className()) + " " + w->objectName())
            .toStdString();
    };
    const std::vector<QWidget*> round = tab_round(app.sources.front().tool_button);
    std::string order, wrong;
    for (std::size_t i = 0; i < round.size(); ++i) {
        order += "[" + name(round[i]) + "] ";
        if (i == 0) continue;
        const QWidget* a = round[i - 1];
        const QWidget* b = round[i];
        const auto area_a = area_of(a), area_b = area_of(b);
        bool right = area_a < area_b;
        if (area_a == area_b && area_a < static_cast<long>(areas.size())) {
            QWidget* area = areas[area_a];
            // A scroll area comes before what it shows.
            if (a->isAncestorOf(b) || a->isAncestorOf(area) || b->isAncestorOf(area)) {
                if (b->isAncestorOf(a) || b->isAncestorOf(area)) {
                    wrong += "[" + name(a) + "] -> [" + name(b) + "] ";
                }
                continue;
            }
            const QRect ra(a->mapTo(area, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(area, QPoint(0, 0)), b->size());
            const bool same_line = (rb.center().y() >= ra.top() && rb.center().y() <= ra.bottom()) ||
                                   (ra.center().y() >= rb.top() && ra.center().y() <= rb.bottom());
            right = same_line ? rb.left() >= ra.right() : rb.center().y() > ra.center().y();
        }
        if (!right) wrong += "[" + name(a) + "] -> [" + name(b) + "] ";
    }
    EXPECT_EQ(wrong, "") << "Tab order: " << order;
}

}  // namespace larkspire::testsupport
