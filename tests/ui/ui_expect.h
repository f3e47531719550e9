// Expectations over the laid-out window: long texts wrapped whole, Tab in the order of the
// screen.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/ui/ui_support.h"
#include "ui/app.h"
#include "ui/pages/update_banner.h"
#include "ui/widgets/styled_button.h"

namespace larkspire::testsupport {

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
    const QImage drawn = room->grab().toImage();
    const QColor background = drawn.pixelColor(r.left() - 1, r.bottom());
    bool ink = false;
    for (int y = r.bottom() - line + 1; y <= r.bottom() && !ink; ++y) {
        for (int x = r.left(); x <= r.right() && !ink; ++x) ink = drawn.pixelColor(x, y) != background;
    }
    EXPECT_TRUE(ink) << where;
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
