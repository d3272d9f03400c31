// The main window: builds the widgets, lays them out and wires them to the lookup command, the
// clipboard watch and the cell copy.
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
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

#include "shaping/table_shaping.h"
#include "shaping/whitespace.h"
#include "ui/clipboard/clipboard_watch.h"
#include "ui/clipboard/copy_confirmation.h"
#include "ui/fonts.h"
#include "ui/inflection_grid.h"
#include "ui/input_hold.h"

namespace uainflect {

namespace {

constexpr int WORD_FIELD_CHARS = 20;

const QString TOGGLE_STYLE = QStringLiteral(
    "QPushButton { background-color: %1; border: 1px solid #8c8c8c; border-radius: 3px;"
    " padding: 4px 10px; }"
    "QPushButton:pressed { border-style: inset; }");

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
    watch = new clipboard_watch(source, this);
    connect(watch, &clipboard_watch::text_taken, entry, &QLineEdit::setText);
    connect(watch, &clipboard_watch::checked, this, &main_window::clipboard_checked);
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
    // A prepared search that has grown too old (or failed) is made again when the user starts on the
    // next word, never on a timer: an idle window sends nothing.
    connect(entry, &QLineEdit::textChanged, this, [this] {
        if (opened_ && !looking_up_) prepare_next();
    });
    connect(btn_clipboard, &QPushButton::clicked, this, &main_window::toggle_clipboard);

    tree = new inflection_grid(this);
    sb = new QScrollBar(Qt::Vertical, this);
    link_scroll_bar(*tree, *sb);
    connect(tree, &inflection_grid::cell_double_clicked, this, &main_window::on_tree_double_click);

    status = new QLabel(this);
    status->setTextFormat(Qt::PlainText);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->setMinimumHeight(status->fontMetrics().height());
    copier_ = new copy_confirmation(*status, watch->reader(), this);
    connect(watch, &clipboard_watch::notice, status, &QLabel::setText);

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
    // What the user should know of the way the clipboard is read (an X client on a Wayland desktop
    // never sees the password managers' mark) is said once, when it first matters.
    if (const QString caveat = watch->reader().caveat(); !warned_of_xwayland_ && !caveat.isEmpty()) {
        warned_of_xwayland_ = true;
        status->setText(caveat);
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
    btn_clipboard->setStyleSheet(
        TOGGLE_STYLE.arg(watch->is_on() ? QStringLiteral("lightgreen") : QStringLiteral("lightgray")));
}

void main_window::on_tree_double_click(QPoint pos) {
    if (const std::optional<QString> cell = tree->cell_text_at(pos)) copy_to_clipboard(*cell);
}

void main_window::copy_to_clipboard(const QString& text) {
    copier_->copy(text);
}

}  // namespace uainflect
