// The sidebar's page list: one row per page, each shown as a page button in the sidebar item
// look. Only the rows in and next to the view have buttons: a fixed set of buttons, enough for
// the view at its tallest, is given the rows in view as the list scrolls and the new rows when
// the list is rebuilt, so a list of any length costs what the view shows.
#pragma once

#include <QScrollArea>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/widgets/styled_button.h"

namespace larkspire {

class PageListBox : public QWidget {
    Q_OBJECT
public:
    // One row: the page it selects, its label, and whether it is the marked one.
    struct Row {
        std::int64_t page_id = 0;
        QString label;
        bool active = false;
    };

    // Replaces the rows while it lives: the list is emptied at once, and the rows added
    // meanwhile are given to the buttons when it ends (also when it ends by an exception).
    class Rebuild {
    public:
        explicit Rebuild(PageListBox& list);
        ~Rebuild();
        Rebuild(const Rebuild&) = delete;
        Rebuild& operator=(const Rebuild&) = delete;

    private:
        PageListBox& list_;
    };

    PageListBox();
    // The scroll area that shows the list (the list is its widget); the buttons follow its view.
    void follow(QScrollArea* area);

    // Runs with the row's page when a button is pressed.
    std::function<void(std::int64_t page_id)> on_press;

    // Adds a row at the bottom.
    void add_row(Row row);
    const std::vector<Row>& rows() const { return rows_; }

    // Height of a row: a button and the space above and below it.
    static int row_height();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the buttons the rows in and next to the view; makes or destroys buttons as needed.
    void show_rows();
    int button_count() const;

    QScrollArea* area_ = nullptr;
    std::vector<Row> rows_;
    std::vector<StyledButton*> buttons_;  // buttons_[k] shows rows_[first_ + k]
    std::size_t first_ = 0;
    bool rebuilding_ = false;
};

}  // namespace larkspire
