// The main window, the lookup command, the clipboard watch and the cell copy.
#include "ui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "shaping/table_shaping.h"
#include "shaping/whitespace.h"

namespace uainflect {

namespace {

constexpr int COLUMN_WIDTH = 180;
constexpr int ROW_HEIGHT = 36;
constexpr int VISIBLE_ROWS = 14;
constexpr int WORD_FIELD_CHARS = 20;
constexpr int CLIPBOARD_TICK_MS = 1000;
constexpr int STATUS_CLEAR_MS = 1200;
constexpr int STATUS_SHOWN_CHARS = 30;

const QString TOGGLE_STYLE = QStringLiteral(
    "QPushButton { background-color: %1; border: 1px solid #8c8c8c; border-radius: 3px;"
    " padding: 4px 10px; }"
    "QPushButton:pressed { border-style: inset; }");

/// Arial where installed; otherwise its metric-compatible twins keep the widths the layout was made
/// for. Glyphs that none of them has (kana, kanji, fullwidth parentheses) come from the system's
/// font fallback, so no cell shows empty boxes.
QFont arial(int points, QFont::Weight weight) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    font.setPointSize(points);
    font.setWeight(weight);
    return font;
}

/// Shows the busy cursor for as long as it lives, whichever way the lookup ends.
class busy_cursor {
  public:
    busy_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~busy_cursor() { QApplication::restoreOverrideCursor(); }
    busy_cursor(const busy_cursor&) = delete;
    busy_cursor& operator=(const busy_cursor&) = delete;
};

/// Every row of the grid is ROW_HEIGHT high, whatever its font asks for.
class fixed_row_delegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(ROW_HEIGHT);
        return size;
    }
};

/// The grid asks for five 180 px columns and fourteen rows below its header strip.
class inflection_grid : public QTreeWidget {
  public:
    using QTreeWidget::QTreeWidget;
    std::function<void()> on_geometries_updated;

    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        return {static_cast<int>(MAX_COLS) * COLUMN_WIDTH + frame,
                header()->sizeHint().height() + VISIBLE_ROWS * ROW_HEIGHT + frame};
    }

  protected:
    // The view sets its scroll bar's range and page step here; the outer bar follows them.
    void updateGeometries() override {
        QTreeWidget::updateGeometries();
        if (on_geometries_updated) on_geometries_updated();
    }
};

/// A line edit as wide as WORD_FIELD_CHARS average characters of its font.
class word_field : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;
    QSize sizeHint() const override {
        QSize hint = QLineEdit::sizeHint();
        const QFontMetrics metrics(font());
        // QLineEdit's own hint is 17 'x' wide plus frame and margins; keep those, change the text part.
        hint.rwidth() +=
            WORD_FIELD_CHARS * metrics.averageCharWidth() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
        return hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

main_window::main_window(fetch_function fetch, QWidget* parent) : QWidget(parent), fetch_(std::move(fetch)) {
    setWindowTitle(QStringLiteral("ウクライナ語変化表"));
    const QFont FONT = arial(18, QFont::Bold);

    top = new QWidget(this);
    auto* bar = new QHBoxLayout(top);
    bar->setContentsMargins(0, 5, 0, 5);
    bar->setSpacing(0);
    auto* word_label = new QLabel(QStringLiteral("単語:"), top);
    word_label->setFont(FONT);
    entry = new word_field(top);
    entry->setFont(FONT);
    entry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btn_fetch = new QPushButton(QStringLiteral("取得"), top);
    btn_fetch->setFont(FONT);
    btn_fetch->setAutoDefault(false);
    btn_clipboard = new QPushButton(top);
    btn_clipboard->setFont(arial(14, QFont::Normal));
    btn_clipboard->setAutoDefault(false);
    apply_clipboard_look();
    bar->addWidget(word_label, 0, Qt::AlignVCenter);
    bar->addSpacing(5);
    bar->addWidget(entry, 0, Qt::AlignVCenter);
    bar->addSpacing(5);
    bar->addWidget(btn_fetch, 0, Qt::AlignVCenter);
    bar->addSpacing(10);
    bar->addWidget(btn_clipboard, 0, Qt::AlignVCenter);
    bar->addSpacing(10);

    // Return and the keypad's Enter are two keys; each runs one lookup whatever has the focus.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &main_window::on_enter);
    }
    connect(btn_fetch, &QPushButton::clicked, this, &main_window::get_declension);
    connect(btn_clipboard, &QPushButton::clicked, this, &main_window::toggle_clipboard);

    auto* grid = new inflection_grid(this);
    tree = grid;
    tree->setColumnCount(static_cast<int>(MAX_COLS));
    tree->setHeaderLabels(QStringList(static_cast<int>(MAX_COLS), QString()));
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setItemDelegate(new fixed_row_delegate(tree));
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's own bar at its right edge stands in for the view's.
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = tree->header();
    header->setDefaultSectionSize(COLUMN_WIDTH);
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignCenter);

    sb = new QScrollBar(Qt::Vertical, this);
    QScrollBar* inner = tree->verticalScrollBar();
    // Captures the two bars only: the grid calls it while the window's base part tears its children down.
    const auto follow_view = [outer_bar = sb, inner] {
        outer_bar->setRange(inner->minimum(), inner->maximum());
        outer_bar->setPageStep(inner->pageStep());
        outer_bar->setSingleStep(inner->singleStep());
        outer_bar->setValue(inner->value());
    };
    grid->on_geometries_updated = follow_view;
    connect(inner, &QAbstractSlider::rangeChanged, sb, follow_view);
    connect(inner, &QAbstractSlider::valueChanged, sb, &QAbstractSlider::setValue);
    connect(sb, &QAbstractSlider::valueChanged, inner, &QAbstractSlider::setValue);
    follow_view();

    tree->viewport()->installEventFilter(this);

    status = new QLabel(this);
    status->setTextFormat(Qt::PlainText);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->setMinimumHeight(status->fontMetrics().height());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(top, 0, Qt::AlignHCenter);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    auto* grid_box = new QVBoxLayout;
    grid_box->setContentsMargins(10, 10, 10, 10);
    grid_box->addWidget(tree);
    middle->addLayout(grid_box, 1);
    middle->addWidget(sb);
    outer->addLayout(middle, 1);
    auto* status_box = new QVBoxLayout;
    status_box->setContentsMargins(10, 0, 10, 8);
    status_box->addWidget(status);
    outer->addLayout(status_box);

    // A top-level window would otherwise open at no more than two thirds of the screen's width.
    resize(sizeHint());
}

main_window::~main_window() {
    tree->viewport()->removeEventFilter(this);
}

void main_window::get_declension() {
    // The field keeps what was typed; only the looked-up word is trimmed.
    const std::string word = trim_spaces(entry->text().toStdString());
    if (word.empty()) {
        show_message(QMessageBox::Warning, QStringLiteral("入力エラー"),
                     QStringLiteral("単語を入力してください。"));
        return;
    }

    outcome result = outcome::failed;
    std::string failure;
    {
        const busy_cursor busy;
        try {
            result = run_lookup(word);
        } catch (const std::exception& e) {
            result = outcome::failed;
            failure = e.what();
        }
    }

    switch (result) {
        case outcome::shown:
            break;
        case outcome::no_table:
            show_message(QMessageBox::Information, QStringLiteral("検索結果"),
                         QStringLiteral("変化表が見つかりませんでした。"));
            break;
        case outcome::no_rows:
            show_message(QMessageBox::Information, QStringLiteral("検索結果"),
                         QStringLiteral("変化表の行が取得できませんでした。"));
            break;
        case outcome::failed:
            show_message(QMessageBox::Critical, QStringLiteral("エラー"),
                         QStringLiteral("取得に失敗しました: ") + QString::fromStdString(failure));
            break;
    }
}

main_window::outcome main_window::run_lookup(const std::string& word) {
    const std::optional<std::vector<table_row>> rows = fetch_(word);
    if (!rows) return outcome::no_table;
    // A table was found: whatever it holds, the previous word's rows go.
    tree->clear();
    if (rows->empty()) return outcome::no_rows;
    for (const display_row& row : shape_display_rows(*rows)) append_row(row);
    return outcome::shown;
}

void main_window::append_row(const display_row& row) {
    static const QFont CELL_FONT = arial(16, QFont::Normal);
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    for (int column = 0; column < static_cast<int>(MAX_COLS); ++column) {
        const auto i = static_cast<std::size_t>(column);
        const QString text = i < row.size() ? QString::fromStdString(row[i]) : QString();
        item->setText(column, text);
        item->setTextAlignment(column, Qt::AlignCenter);
        // A long glossed label is elided in its column; the tooltip shows it whole. Tooltips take
        // markup, so the text goes in escaped inside a paragraph of our own and shows as it stands.
        if (!text.isEmpty())
            item->setToolTip(column, QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
                                         QStringLiteral("</p>"));
        item->setFont(column, CELL_FONT);
    }
    tree->addTopLevelItem(item);
}

void main_window::show_message(QMessageBox::Icon icon, const QString& title, const QString& text) {
    // An instance, not the static helpers: those interpret markup in the error's description.
    QMessageBox box(this);
    box.setIcon(icon);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void main_window::on_enter() {
    get_declension();
}

void main_window::toggle_clipboard() {
    clipboard_on_ = !clipboard_on_;
    apply_clipboard_look();
    // Switching off arms nothing: the pending tick finds the watch off and ends the chain.
    if (clipboard_on_) check_clipboard();
}

void main_window::apply_clipboard_look() {
    btn_clipboard->setText(clipboard_on_ ? QStringLiteral("クリップボード：ON")
                                         : QStringLiteral("クリップボード：OFF"));
    btn_clipboard->setStyleSheet(
        TOGGLE_STYLE.arg(clipboard_on_ ? QStringLiteral("lightgreen") : QStringLiteral("lightgray")));
}

void main_window::check_clipboard() {
    if (!clipboard_on_) {
        emit clipboard_checked();
        return;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data != nullptr && data->hasText() && !is_concealed_clipboard(*data)) {
        const QString text = QString::fromStdString(trim_spaces(data->text().toStdString()));
        if (!text.isEmpty() && text != last_clipboard_) {
            last_clipboard_ = text;
            entry->setText(text);
        }
    }
    QTimer::singleShot(CLIPBOARD_TICK_MS, this, &main_window::check_clipboard);
    emit clipboard_checked();
}

bool main_window::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) on_tree_double_click(mouse->position().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

void main_window::on_tree_double_click(QPoint pos) {
    const QModelIndex index = tree->indexAt(pos);
    // Below the last row, and in an empty grid, there is no index; the header strip never gets here.
    if (!index.isValid()) return;
    QTreeWidgetItem* item = tree->itemFromIndex(index);
    // The cell's place in the row is the column's display position.
    const int cell = tree->header()->visualIndex(index.column());
    if (item == nullptr || cell < 0 || cell >= static_cast<int>(MAX_COLS)) return;
    const QString text = item->text(cell);

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    // Lets the window system take the new content before anything else happens.
    QCoreApplication::processEvents();

    status->setText(QStringLiteral("コピーしました: ") + first_code_points(text, STATUS_SHOWN_CHARS));
    // One clearing per copy, never cancelled by a later copy.
    QTimer::singleShot(STATUS_CLEAR_MS, this, [this] { status->clear(); });
}

bool is_concealed_clipboard(const QMimeData& data) {
    for (const QString& format : data.formats()) {
        // KDE's and KeePassXC's marker on X11 and Wayland.
        if (format == QLatin1String("x-kde-passwordManagerHint")) {
            if (data.data(format) == QByteArrayLiteral("secret")) return true;
            continue;
        }
        // The macOS pasteboard type and the Windows clipboard format, as Qt names foreign formats.
        if (format.contains(QLatin1String("org.nspasteboard.ConcealedType")) ||
            format.contains(QLatin1String("ExcludeClipboardContentFromMonitorProcessing")))
            return true;
    }
    return false;
}

QString first_code_points(const QString& text, int n) {
    qsizetype end = 0;
    for (int count = 0; count < n && end < text.size(); ++count) {
        const bool pair =
            text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

}  // namespace uainflect
