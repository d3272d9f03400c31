// The main window: builds the widgets, lays them out and wires them to the lookup command, the
// clipboard watch and the cell copy.
#include "ui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "shaping/code_points.h"
#include "shaping/table_shaping.h"
#include "shaping/whitespace.h"
#include "ui/accessibility.h"
#include "ui/background_selection.h"
#include "ui/clipboard_watch.h"
#include "ui/fonts.h"
#include "ui/inflection_grid.h"
#include "ui/input_hold.h"
#include "ui/wrapping_bar.h"

namespace uainflect {

namespace {

constexpr int WORD_FIELD_CHARS = 20;
constexpr int STATUS_CLEAR_MS = 1200;
constexpr int STATUS_SHOWN_CHARS = 30;
// How long a copy may take to show up as the compositor's selection before it counts as refused.
constexpr int COPY_SEEN_WITHIN_MS = 1000;
// The MIME type by which the window knows its own copy among the selections it sees.
const QString COPY_MARKER = QStringLiteral("application/x-ua-inflect-copy;serial=%1");
const QString XWAYLAND_WARNING = QStringLiteral("注意: Xwayland 上ではパスワードのコピーを見分けられません");

// The toggle's two fixed backgrounds take a fixed dark text, whatever the palette's text colour: a dark
// palette's white on them is unreadable. The focus shows in the palette's highlight.
const QString TOGGLE_STYLE = QStringLiteral(
    "QPushButton { background-color: %1; color: %2; border: 1px solid #8c8c8c; border-radius: 3px;"
    " padding: 4px 10px; }"
    "QPushButton:focus { border-color: palette(highlight); }"
    "QPushButton:pressed { border-style: inset; }");
const QString TOGGLE_TEXT_COLOUR = QStringLiteral("black");

/// Shows the busy cursor for as long as it lives, whichever way the lookup ends.
class busy_cursor {
  public:
    busy_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~busy_cursor() { QApplication::restoreOverrideCursor(); }
    busy_cursor(const busy_cursor&) = delete;
    busy_cursor& operator=(const busy_cursor&) = delete;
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

/// A search being prepared on the preparer's thread, and then its outcome until a lookup takes it.
struct main_window::preparation {
    dictionary_service::clock::time_point started;

    void finish(std::unique_ptr<dictionary_service::prepared> made) {
        std::lock_guard lock{mutex_};
        search_ = std::move(made);
        done_ = true;
        done_changed_.notify_all();
    }
    bool is_done() const {
        std::lock_guard lock{mutex_};
        return done_;
    }
    bool has_search() const {
        std::lock_guard lock{mutex_};
        return search_ != nullptr;
    }
    /// Waits for the preparation to end (or `stop`); its search, null when it failed.
    std::unique_ptr<dictionary_service::prepared> take(std::stop_token stop) {
        std::unique_lock lock{mutex_};
        done_changed_.wait(lock, stop, [this] { return done_; });
        return std::move(search_);
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any done_changed_;
    bool done_ = false;
    std::unique_ptr<dictionary_service::prepared> search_;
};

main_window::main_window(fetch_function fetch, QWidget* parent, clipboard_source source)
    : main_window(service_of(std::move(fetch)), parent, source) {}

main_window::main_window(std::unique_ptr<dictionary_service> service, QWidget* parent,
                         clipboard_source source)
    : QWidget(parent), service_(std::move(service)) {
    input_ = new input_hold(*this);
    setWindowTitle(QStringLiteral("ウクライナ語変化表"));
    const QFont FONT = arial(18, QFont::Bold);

    mark_as_window(*this);
    top = new QWidget(this);
    // Wraps where the window is too narrow for one row (a tiled window, a large font DPI), so that no
    // control is cut.
    auto* bar = new wrapping_bar(top);
    bar->setContentsMargins(0, 5, 0, 5);
    bar->setSpacing(5);
    auto* word_label = new QLabel(QStringLiteral("単語:"), top);
    word_label->setFont(FONT);
    entry = new word_field(top);
    entry->setFont(FONT);
    entry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The label names the field for screen readers.
    word_label->setBuddy(entry);
    btn_fetch = new QPushButton(QStringLiteral("取得"), top);
    btn_fetch->setFont(FONT);
    btn_fetch->setAutoDefault(false);
    btn_clipboard = new QPushButton(top);
    btn_clipboard->setFont(arial(14, QFont::Normal));
    btn_clipboard->setAutoDefault(false);
    // Checked while the watch is on, so that its state is told, not only shown.
    btn_clipboard->setCheckable(true);
    watch = new clipboard_watch(source, this);
    if (background_selection* background = watch->background())
        connect(background, &background_selection::selection_types, this, &main_window::on_selection_types);
    connect(watch, &clipboard_watch::text_taken, entry, &QLineEdit::setText);
    connect(watch, &clipboard_watch::checked, this, &main_window::clipboard_checked);
    apply_clipboard_look();
    bar->add_widget(word_label, 0);
    bar->add_widget(entry, 5);
    bar->add_widget(btn_fetch, 5);
    bar->add_widget(btn_clipboard, 10);

    // Return and the keypad's Enter are two keys; each runs one lookup whatever has the focus.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &main_window::on_enter);
    }
    // Back to the word field from anywhere, its text selected for the next word, as a browser's
    // address bar.
    auto* to_word = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    to_word->setContext(Qt::WindowShortcut);
    connect(to_word, &QShortcut::activated, this, [this] {
        entry->setFocus(Qt::ShortcutFocusReason);
        entry->selectAll();
    });
    connect(btn_fetch, &QPushButton::clicked, this, &main_window::get_declension);
    // A prepared search that has grown too old (or failed) is made again when the user starts on the
    // next word, never on a timer: an idle window sends nothing.
    connect(entry, &QLineEdit::textChanged, this, [this] {
        if (opened_ && !looking_up_) prepare_next();
    });
    connect(btn_clipboard, &QPushButton::clicked, this, &main_window::toggle_clipboard);

    tree = new inflection_grid(this);
    sb = new QScrollBar(Qt::Vertical, this);
    link_scroll_bar(*tree, *sb);
    sb->setFocusPolicy(Qt::NoFocus);
    connect(tree, &inflection_grid::copy_requested, this, &main_window::on_tree_double_click);
    setTabOrder(entry, btn_fetch);
    setTabOrder(btn_fetch, btn_clipboard);
    setTabOrder(btn_clipboard, tree);

    status = new QLabel(this);
    mark_as_status_line(*status);
    // The copied text shows here with its stress marks: the cells' families place U+0301 over Cyrillic.
    status->setFont(with_arial_families(status->font()));
    status->setTextFormat(Qt::PlainText);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->setMinimumHeight(status->fontMetrics().height());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(top);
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

main_window::~main_window() = default;

void main_window::get_declension() {
    // One lookup at a time: one asked for meanwhile (a shortcut fires before the window sees the key)
    // waits its turn among the input held.
    if (looking_up_) {
        input_->defer([this] { get_declension(); });
        return;
    }
    // The field keeps what was typed; only the looked-up word is trimmed.
    const std::string word = trim_spaces(entry->text().toStdString());
    if (word.empty()) {
        show_message(QMessageBox::Warning, QStringLiteral("入力エラー"),
                     QStringLiteral("単語を入力してください。"));
        return;
    }

    // The prepared search goes to this lookup and to no other; one past its age is dropped unused.
    std::shared_ptr<preparation> search = std::exchange(next_search_, nullptr);
    if (search && is_expired(*search)) {
        search.reset();
        preparer_.request_stop();
    }

    looking_up_ = true;
    input_->begin();
    watch->hold();
    std::string failure;
    const outcome result = run_lookup(word, std::move(search), failure);
    input_->end();
    if (result == outcome::abandoned) {
        // The window was closed: the program is ending, and nothing more is shown or handed on.
        input_->discard();
        looking_up_ = false;
        return;
    }
    // A check that fell due meanwhile runs now; later ones run on time, during a dialog too.
    watch->release();
    prepare_next();

    switch (result) {
        case outcome::shown:
        case outcome::abandoned:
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
    looking_up_ = false;
    // What the user did meanwhile takes effect now, in order; an Enter among it starts the next lookup.
    input_->replay();
}

main_window::outcome main_window::run_lookup(const std::string& word, std::shared_ptr<preparation> search,
                                             std::string& failure) {
    fetch_result rows;
    std::exception_ptr error;
    std::atomic<bool> finished{false};
    closed_during_lookup_ = false;
    {
        const busy_cursor busy;
        QEventLoop loop;
        {
            std::jthread exchange([&, service = service_.get()](std::stop_token stop) {
                try {
                    // A search still being prepared is waited for rather than started again.
                    rows = service->look_up(word, search ? search->take(stop) : nullptr, stop);
                } catch (...) {
                    error = std::current_exception();
                }
                finished = true;
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
            exchange_stop_ = exchange.get_stop_source();
            exchange_loop_ = &loop;
            // Everything but the held input goes on meanwhile: painting, the window manager, timers,
            // the window's close.
            loop.exec();
            exchange_loop_ = nullptr;
            // The loop also ends when the window closes or the application quits; the exchange is then
            // stopped, and the thread joined before anything it writes to goes away.
            if (!finished) exchange.request_stop();
        }
    }
    if (closed_during_lookup_ || !finished) return outcome::abandoned;

    try {
        if (error) std::rethrow_exception(error);
        if (!rows) return outcome::no_table;
        // A table was found: whatever it holds, the previous word's rows go.
        tree->clear();
        if (rows->empty()) return outcome::no_rows;
        for (const display_row& row : shape_display_rows(*rows)) tree->append_row(row);
        return outcome::shown;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure.clear();
    }
    return outcome::failed;
}

void main_window::prepare_next() {
    if (!service_->prepares_searches()) return;
    if (next_search_ &&
        (!next_search_->is_done() || (next_search_->has_search() && !is_expired(*next_search_))))
        return;
    auto made = std::make_shared<preparation>();
    made->started = service_->now();
    next_search_ = made;
    // The previous preparer has ended: its search was taken by a lookup that waited for it, or it
    // had finished before it was dropped.
    preparer_ = std::jthread([made, service = service_.get()](std::stop_token stop) {
        std::unique_ptr<dictionary_service::prepared> search;
        try {
            search = service->prepare(stop);
        } catch (...) {
            // A failed preparation stays silent: the lookup makes its own search then.
        }
        made->finish(std::move(search));
    });
}

bool main_window::is_expired(const preparation& search) const {
    return service_->now() - search.started >= service_->max_age();
}

void main_window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (opened_) return;
    opened_ = true;
    prepare_next();
}

void main_window::closeEvent(QCloseEvent* event) {
    preparer_.request_stop();
    if (exchange_loop_ != nullptr) {
        // Closing is the one input that does not wait for the lookup: it stops the exchange.
        closed_during_lookup_ = true;
        exchange_stop_.request_stop();
        exchange_loop_->quit();
    }
    QWidget::closeEvent(event);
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
    watch->set_on(!watch->is_on());
    apply_clipboard_look();
    if (!watch->is_on()) return;
    // An X client on a Wayland desktop never sees the password managers' mark: Xwayland passes on
    // only the text. Said once, when it first matters.
    if (!warned_of_xwayland_ && QGuiApplication::platformName() == QLatin1String("xcb") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        warned_of_xwayland_ = true;
        status->setText(XWAYLAND_WARNING);
    }
    watch->check_clipboard();
}

void main_window::check_clipboard() {
    watch->check_clipboard();
}

bool main_window::clipboard_on() const {
    return watch->is_on();
}

const QString& main_window::last_clipboard() const {
    return watch->last_clipboard();
}

void main_window::apply_clipboard_look() {
    btn_clipboard->setText(watch->is_on() ? QStringLiteral("クリップボード：ON")
                                          : QStringLiteral("クリップボード：OFF"));
    btn_clipboard->setChecked(watch->is_on());
    btn_clipboard->setStyleSheet(TOGGLE_STYLE.arg(
        watch->is_on() ? QStringLiteral("lightgreen") : QStringLiteral("lightgray"), TOGGLE_TEXT_COLOUR));
}

void main_window::on_tree_double_click(QPoint pos) {
    const std::optional<QString> cell = tree->cell_text_at(pos);
    if (!cell) return;
    const QString& text = *cell;

    const QString message = QStringLiteral("コピーしました: ") +
                            QString::fromStdString(first_code_points(text.toStdString(), STATUS_SHOWN_CHARS));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text);
    // A compositor may ignore a selection request without a word (a stale input serial); the
    // data-control connection sees what really became the selection, and the copy is confirmed
    // when it shows up there (possibly while the events below are processed).
    const bool confirm_when_seen = watch->background() != nullptr;
    if (confirm_when_seen) {
        const int serial = ++copy_serial_;
        pending_copy_ = pending_copy{COPY_MARKER.arg(serial), message, serial};
        data->setData(pending_copy_->marker, QByteArray());
        QTimer::singleShot(COPY_SEEN_WITHIN_MS, this, [this, serial] {
            if (pending_copy_ && pending_copy_->serial == serial) pending_copy_.reset();
        });
    }
    clipboard->setMimeData(data);
    // Lets the window system take the new content before anything else happens.
    QCoreApplication::processEvents();

    // On X11 Qt owns the selection only when the server gave it the ownership; on Wayland it drops
    // its source when the compositor cancels it.
    if (!clipboard->ownsClipboard()) {
        pending_copy_.reset();
        return;
    }
    if (!confirm_when_seen) show_copied(message);
}

void main_window::on_selection_types(const QStringList& types) {
    if (!pending_copy_ || !types.contains(pending_copy_->marker)) return;
    const QString message = std::move(pending_copy_->message);
    pending_copy_.reset();
    show_copied(message);
}

void main_window::show_copied(const QString& message) {
    status->setText(message);
    // One clearing per copy, never cancelled by a later copy.
    QTimer::singleShot(STATUS_CLEAR_MS, this, [this] { status->clear(); });
}

}  // namespace uainflect
