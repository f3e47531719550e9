// A page's post log: the newest 500 rows, read once when the window opens.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <vector>

class QLabel;
class QScrollArea;
class QTableWidget;

namespace larkspire {

namespace db {
struct PageRecord;
struct PostLogEntry;
}

class LogWindow : public QWidget {
    Q_OBJECT

public:
    // Builds and shows the window, transient for `parent` and not modal; it deletes itself when
    // closed. A database error reaches the caller and leaves no window behind.
    LogWindow(QWidget* parent, const db::PageRecord& page);

    // The shown columns: heading and width of each cell's text.
    struct Column {
        const char* heading;
        int width;
    };
    static constexpr Column COLUMNS[] = {
        {"File", 180}, {"Caption", 200}, {"Scheduled", 160}, {"Status", 80}, {"Post ID", 140}};
    static constexpr int ROW_LIMIT = 500;

    QPointer<QLabel> count_label;   // "<n> posts logged"
    QPointer<QTableWidget> table;   // headings and one line per row, newest first

private:
    // The parts of the window, top to bottom.
    void build_header(std::size_t row_count);
    QScrollArea* build_scroll_area();
    void build_table(QScrollArea* scroll, int row_count);
    void set_headings();
    void fill_rows(const std::vector<db::PostLogEntry>& rows);
    void fit_table(QWidget* content, int row_count);
    void follow_current_cell(QScrollArea* scroll);
};

}  // namespace larkspire
