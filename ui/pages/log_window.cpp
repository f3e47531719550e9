#include "ui/pages/log_window.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>

#include "core/db.h"
#include "core/text.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/style_sheet.h"
#include "ui/widgets/themed_label.h"

namespace larkspire {

namespace {

constexpr int CELL_PAD = 4;     // space beside each cell's text
constexpr int ROW_HEIGHT = 25;  // text line, 4 above and below, 1 between lines

// The first n characters of a stored text, as shown.
QString cut_to(const std::string& text, std::size_t n) {
    return qs(text::first_chars(text, n));
}

QTableWidgetItem* cell(const QString& text, const QFont& font, const char* color, const QColor& fill) {
    auto* item = new QTableWidgetItem(text);
    item->setFont(font);
    item->setForeground(QColor(color));
    item->setBackground(fill);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// The current cell of the focused table shows the window's focus ring inside its edge, in place
// of the style's own faint mark.
class CellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem unmarked(option);
        unmarked.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, unmarked, index);
        if (!(option.state & QStyle::State_HasFocus)) return;
        const QRect r = option.rect;
        const int w = Theme::FOCUS_RING_WIDTH;
        const QColor ring(Theme::FOCUS_RING);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), w), ring);
        painter->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), ring);
        painter->fillRect(QRect(r.left(), r.top(), w, r.height()), ring);
        painter->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), ring);
    }
};

// The table shows every line and the scroll area around it scrolls, so the view's own page is
// the whole table: PageUp and PageDown move by the lines that the area shows instead.
class LogTable final : public QTableWidget {
public:
    LogTable(int rows, int columns, QWidget* parent, QScrollArea* area)
        : QTableWidget(rows, columns, parent), area_(area) {}

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        const QModelIndex current = currentIndex();
        if ((action != MovePageUp && action != MovePageDown) || !current.isValid() || !area_) {
            return QTableWidget::moveCursor(action, modifiers);
        }
        const int page = std::max(1, area_->viewport()->height() / ROW_HEIGHT);
        const int row = std::clamp(current.row() + (action == MovePageDown ? page : -page), 0, rowCount() - 1);
        return model()->index(row, current.column());
    }

private:
    QPointer<QScrollArea> area_;
};

}  // namespace

// A dialog-type window (not modal): the window system keeps it above `parent`; X11 gets the
// transient-for hint only for such types.
LogWindow::LogWindow(QWidget* parent, const db::PageRecord& page) : QWidget(parent, Qt::Dialog) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Post Log - " + qs(page.name));
    resize(800, 500);
    setObjectName("log_window");
    setStyleSheet(QStringLiteral("QWidget#log_window { background-color: %1; }").arg(Theme::BG_PRIMARY));
    setAttribute(Qt::WA_StyledBackground);

    const std::vector<db::PostLogEntry> rows = db::get_post_log(page.id, ROW_LIMIT);

    stack(this);
    build_header(rows.size());
    QScrollArea* scroll = build_scroll_area();
    QWidget* content = scroll->widget();
    build_table(scroll, static_cast<int>(rows.size()));
    set_headings();
    fill_rows(rows);
    fit_table(content, static_cast<int>(rows.size()));
    follow_current_cell(scroll);

    // Closed by the keyboard as a dialog is.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    }

    show();
}

void LogWindow::build_header(std::size_t row_count) {
    auto* header = new QFrame(this);
    header->setObjectName("log_header");
    header->setStyleSheet(QStringLiteral("QFrame#log_header { background-color: %1; border-radius: %2px; }")
                              .arg(Theme::BG_SURFACE)
                              .arg(Theme::CARD_CORNER));
    stack(header);
    count_label = themed_label(header, QString::number(row_count) + " posts logged", Theme::FONT_HEADING_MD,
                               Theme::TEXT_PRIMARY);
    pack(header, count_label, Pack().anchor(Qt::AlignLeft).padx(16).pady(10));
    pack(this, header, Pack().fill().padx(12).pady(8));
}

// The headings scroll with the lines: both sit in one scrolling column, which this returns.
QScrollArea* LogWindow::build_scroll_area() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("log_scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not a Tab stop: it says and shows nothing of its own; the table takes the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#log_scroll, QWidget#log_content { background-color: %1; border: none; }")
            .arg(Theme::BG_PRIMARY) +
        scroll_bar_css(Theme::BG_PRIMARY, Theme::BORDER_SUBTLE, Theme::BG_HOVER,
                       Qt::Vertical | Qt::Horizontal));
    scroll->viewport()->setStyleSheet(QStringLiteral("background-color: %1;").arg(Theme::BG_PRIMARY));
    auto* content = new QWidget;
    content->setObjectName("log_content");
    scroll->setWidget(content);
    pack(this, scroll, Pack().fill().expand().padx(12).pady(0, 8));
    return scroll;
}

void LogWindow::build_table(QScrollArea* scroll, int row_count) {
    table = new LogTable(row_count, std::size(COLUMNS), scroll->widget(), scroll);
    table->setObjectName("log_table");
    table->setFrameShape(QFrame::NoFrame);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideNone);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab reaches the table and leaves it; the arrow keys go from cell to cell.
    table->setFocusPolicy(Qt::StrongFocus);
    table->setTabKeyNavigation(false);
    table->setItemDelegate(new CellDelegate(table));
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    // The style draws an item's text a margin of its own inside the item's padding.
    const int item_text_margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    table->setStyleSheet(
        QStringLiteral(
            "QTableWidget#log_table { background-color: %1; border: none; }"
            " QTableWidget#log_table::item { padding: 0 %6px; }"
            " QHeaderView { background-color: %1; border: none; border-bottom: 6px solid %1; }"
            " QHeaderView::section { background-color: %3; color: %4; border: none;"
            " padding: 6px %2px; %5 }"
            " QHeaderView::section:first { border-top-left-radius: 8px; border-bottom-left-radius: 8px; }"
            " QHeaderView::section:last { border-top-right-radius: 8px; border-bottom-right-radius: 8px; }")
            .arg(Theme::BG_PRIMARY)
            .arg(CELL_PAD)
            .arg(Theme::BG_SURFACE, Theme::TEXT_SECONDARY, Theme::FONT_HEADING_SM.css())
            .arg(std::max(0, CELL_PAD - item_text_margin)));
}

void LogWindow::set_headings() {
    QHeaderView* headings = table->horizontalHeader();
    headings->setSectionResizeMode(QHeaderView::Fixed);
    headings->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    headings->setHighlightSections(false);
    headings->setSectionsClickable(false);
    headings->setStretchLastSection(true);
    QStringList labels;
    for (int c = 0; c < static_cast<int>(std::size(COLUMNS)); ++c) {
        labels << COLUMNS[c].heading;
        table->setColumnWidth(c, COLUMNS[c].width + 2 * CELL_PAD);
    }
    table->setHorizontalHeaderLabels(labels);
}

void LogWindow::fill_rows(const std::vector<db::PostLogEntry>& rows) {
    const QFont body = Theme::FONT_BODY_SM.qfont();
    const QFont mono = Theme::FONT_MONO_SM.qfont();
    const QColor stripes[2] = {QColor(Theme::BG_PRIMARY), QColor(Theme::BG_SURFACE_ALT)};
    table->setUpdatesEnabled(false);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::PostLogEntry& row = rows[r];
        const QColor& fill = stripes[r % 2];
        table->setItem(r, 0, cell(cut_to(row.image_filename, 25), body, Theme::TEXT_PRIMARY, fill));
        table->setItem(r, 1, cell(cut_to(row.caption.value_or(""), 30), body, Theme::TEXT_SECONDARY, fill));
        table->setItem(r, 2, cell(cut_to(row.scheduled_time, 19), body, Theme::TEXT_SECONDARY, fill));
        const char* status_color = row.status == db::POST_SCHEDULED ? Theme::ACCENT_GREEN : Theme::ACCENT_RED;
        table->setItem(r, 3, cell(qs(row.status), body, status_color, fill));
        table->setItem(r, 4, cell(cut_to(row.fb_post_id.value_or(""), 20), mono, Theme::TEXT_TERTIARY, fill));
    }
    table->setUpdatesEnabled(true);
}

// The table shows every line, so the scroll area around it brings the current cell into view.
void LogWindow::follow_current_cell(QScrollArea* scroll) {
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, scroll,
            [this, scroll](const QModelIndex& current) {
                if (!current.isValid()) return;
                const QRect cell = table->visualRect(current).translated(table->viewport()->pos());
                const QPoint at = table->mapTo(scroll->widget(), cell.center());
                // The area keeps a point's margins in view short of their last pixel: one more
                // shows the whole cell.
                scroll->ensureVisible(at.x(), at.y(), cell.width() / 2 + 1, cell.height() / 2 + 1);
            });
}

// The table shows every line; the scroll area around it does the scrolling.
void LogWindow::fit_table(QWidget* content, int row_count) {
    int columns_width = 0;
    for (const Column& column : COLUMNS) columns_width += column.width + 2 * CELL_PAD;
    const int heading_height = table->horizontalHeader()->sizeHint().height();
    table->setMinimumWidth(columns_width);
    table->setFixedHeight(heading_height + ROW_HEIGHT * row_count);
    stack(content);
    pack(content, table, Pack().fill());
}

}  // namespace larkspire
