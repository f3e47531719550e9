// The sidebar's page list: one row per page, each shown as a page button in the sidebar item
// look. Only the rows in and next to the view have buttons: a fixed set of buttons, enough for
// the view at its tallest, is given the rows that come into view as the list scrolls and the
// new rows when the list is rebuilt, so a list of any length costs what the view shows. The
// button with the keyboard focus keeps its row wherever the list is scrolled, and keeps the
// focus on its page's row through a rebuild.
#pragma once

#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace larkspire {

class SidebarItem;

class PageListBox : public QWidget {
    Q_OBJECT
public:
    // One row: the page it selects, its label, its button's accessible description (the whole
    // name of a cut label), and whether it is the marked one.
    struct Row {
        std::int64_t page_id = 0;
        QString label;
        QString description;
        bool active = false;
    };

    // Replaces the rows while it lives: the list is emptied at once, and the rows added
    // meanwhile are given to the buttons when it ends (also when it ends by an exception). A
    // focused row keeps the focus when its page is listed again; otherwise the focus is dropped.
    class Rebuild {
    public:
        explicit Rebuild(PageListBox& list);
        ~Rebuild();
        Rebuild(const Rebuild&) = delete;
        Rebuild& operator=(const Rebuild&) = delete;

    private:
        PageListBox& list_;
        std::optional<std::int64_t> focused_page_;
    };

    PageListBox();
    ~PageListBox() override;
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
    // Tab and Shift+Tab go on row by row from the focused row, also from one out of view.
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shown {
        SidebarItem* button;
        std::size_t row;
    };

    // Gives the buttons the rows in and next to the view; makes or destroys buttons as needed.
    void show_rows();
    int button_count() const;
    // The button of ours that has the window's keyboard focus, or null.
    SidebarItem* focused_button() const;
    std::optional<std::size_t> row_of(const QWidget* button) const;
    SidebarItem* button_of(std::size_t row) const;
    QRect row_rect(std::size_t row) const;
    // Scrolls the least that shows the row whole, as the scroll area does for a focused child.
    void scroll_to(std::size_t row);
    // After a scroll: the hover look goes to the button under a resting pointer, and only to it.
    void follow_pointer();

    QScrollArea* area_ = nullptr;
    std::vector<Row> rows_;
    std::vector<Shown> shown_;  // in row order
    bool rebuilding_ = false;
    QMetaObject::Connection focus_watch_;
};

}  // namespace larkspire
