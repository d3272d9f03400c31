// The main window: builds the widgets, lays them out and wires them to the lookup command, the
// clipboard watch and the cell copy.
#include "ui/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "shaping/form_places.h"
#include "text/whitespace.h"
#include "ui/clipboard/clipboard_watch.h"
#include "ui/clipboard/copy_confirmation.h"
#include "ui/fonts/fonts.h"
#include "ui/fonts/glyph_warmup.h"
#include "ui/grid/grid_accessibility.h"
#include "ui/grid/inflection_grid.h"
#include "ui/lookup/lookup_runner.h"
#include "ui/suggestions/form_finder.h"
#include "ui/suggestions/suggestion_bar.h"
#include "ui/window/accessibility.h"
#include "ui/window/announcer.h"
#include "ui/window/close_request.h"
#include "ui/window/input_hold.h"
#include "ui/window/status_line.h"
#include "ui/window/word_field.h"
#include "ui/window/wrapping_bar.h"

namespace uainflect {

namespace {

// From the window's showing to the first search prepared: after its first frame, long before a word is
// typed.
constexpr int FIRST_PREPARATION_AFTER_MS = 100;

// The toggle's two fixed backgrounds take a fixed dark text, whatever the palette's text colour: a dark
// palette's white on them is unreadable. The focus shows in the palette's highlight.
const QString TOGGLE_STYLE = QStringLiteral(
    "QPushButton { background-color: %1; color: %2; border: 1px solid #8c8c8c; border-radius: 3px;"
    " padding: 4px 10px; }"
    "QPushButton:focus { border-color: palette(highlight); }"
    "QPushButton:pressed { border-style: inset; }");
const QString TOGGLE_TEXT_COLOUR = QStringLiteral("black");

// The status line while the dictionary forms of a word not found wait for the dictionary's first load.
const QString FORMS_COMING = QStringLiteral("辞書形の候補を準備しています。まもなく表示します…");

}  // namespace

main_window::main_window(fetch_function fetch, QWidget* parent, clipboard_source source,
                         std::optional<morphology_files> morphology)
    : main_window(service_of(std::move(fetch)), parent, source, std::move(morphology)) {}

main_window::main_window(std::unique_ptr<dictionary_service> service, QWidget* parent,
                         clipboard_source source, std::optional<morphology_files> morphology)
    : QWidget(parent), service_(std::move(service)), runner_(std::make_unique<lookup_runner>(*service_)) {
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
    word_label->setFont(unshaped(FONT));
    entry = new word_field(top);
    entry->setFont(FONT);
    entry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The label names the field for screen readers.
    word_label->setBuddy(entry);
    btn_fetch = new QPushButton(QStringLiteral("取得"), top);
    btn_fetch->setFont(unshaped(FONT));
    btn_fetch->setAutoDefault(false);
    btn_clipboard = new QPushButton(top);
    btn_clipboard->setFont(unshaped(arial(14, QFont::Normal)));
    btn_clipboard->setAutoDefault(false);
    // Checked while the watch is on, so that its state is told, not only shown.
    btn_clipboard->setCheckable(true);
    watch = new clipboard_watch(source, this);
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
    // While a lookup runs, the fetch button is its stop, and its clicks are not held.
    connect(btn_fetch, &QPushButton::clicked, this, [this] {
        if (runner_->is_running())
            cancel_lookup();
        else
            get_declension();
    });
    input_->let_through(btn_fetch);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &main_window::cancel_lookup);
    connect(runner_.get(), &lookup_runner::finished, this, &main_window::show_outcome);
    // A close asked for while a dialog is open ends the dialog and then the window.
    connect(new close_request(*this), &close_request::requested, this, [this] {
        // The request is seen as it arrives, before the input that came just ahead of it has been
        // handled: a Return there may still open a dialog, which would make the toolkit refuse the
        // close it delivers next. Once asked, the window shows no more dialogs.
        close_asked_ = true;
        if (open_box_ == nullptr) return;
        open_box_->reject();
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    // The user is on the next word: searches that can no longer serve it are made again now, never on
    // a timer, so that an idle window sends nothing.
    connect(entry, &QLineEdit::textChanged, runner_.get(), &lookup_runner::word_edited);
    connect(btn_clipboard, &QPushButton::clicked, this, &main_window::toggle_clipboard);

    tree = new inflection_grid(this);
    sb = new QScrollBar(Qt::Vertical, this);
    link_scroll_bar(*tree, *sb);
    sb->setFocusPolicy(Qt::NoFocus);
    connect(tree, &inflection_grid::copy_requested, this, &main_window::on_tree_double_click);
    setTabOrder(entry, btn_fetch);
    setTabOrder(btn_fetch, btn_clipboard);
    setTabOrder(btn_clipboard, tree);

    suggestions = new suggestion_bar(this);
    suggestions->place_in_tab_order(btn_clipboard, tree);
    connect(suggestions, &suggestion_bar::chosen, this, [this](const QString& form) {
        // Its table will show where the word the user had stands in it.
        chosen_ = reached_form{looked_up_, text::trim_spaces(form.toStdString())};
        entry->setText(form);
        get_declension();
    });
    if (morphology) {
        finder = new form_finder(std::move(*morphology), this);
        connect(finder, &form_finder::forms_found, suggestions,
                [this](const QString&, const QStringList& forms) {
                    // No forms: the promise of some goes.
                    if (forms.isEmpty() && status->text() == FORMS_COMING) status->clear();
                    suggestions->offer(forms);
                });
    }

    news = new announcer(*this);
    status = new status_line(*news, this);
    copier_ = new copy_confirmation(*status, watch->reader(), this);
    connect(tree, &inflection_grid::table_copy_requested, copier_, &copy_confirmation::copy_table);
    connect(tree, &inflection_grid::zoomed, status, [this] { status->setText(tree->zoom().status_text()); });
    connect(watch, &clipboard_watch::notice, status, &status_line::setText);
    connect(suggestions, &suggestion_bar::offered, this, &main_window::say_of_word);
    if (finder) connect(finder, &form_finder::unavailable, status, &status_line::setText);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(top);
    outer->addWidget(suggestions);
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
    runner_->stop();
}

void main_window::get_declension() {
    // One lookup at a time: those asked for meanwhile (a shortcut fires before the window sees the key)
    // become one, in the place of the last of them among the input held, and it reads the field as the
    // input before it left it.
    if (runner_->is_running()) {
        const unsigned queued = ++queued_lookup_;
        input_->defer([this, queued] {
            if (queued == queued_lookup_) get_declension();
        });
        return;
    }
    // The field keeps what was typed; only the looked-up word is trimmed.
    const std::string word = text::trim_spaces(entry->text().toStdString());
    if (word.empty()) {
        show_message(QMessageBox::Warning, QStringLiteral("入力エラー"),
                     QStringLiteral("単語を入力してください。"));
        return;
    }
    // The window shows that it is busy before the lookup's thread can ask the service anything.
    input_->begin();
    watch->hold();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    btn_fetch->setText(QStringLiteral("中止"));
    if (!runner_->run(word)) {
        // Only a window that is closing refuses a lookup.
        QApplication::restoreOverrideCursor();
        btn_fetch->setText(QStringLiteral("取得"));
        input_->end();
        watch->release();
        return;
    }
    on_lookup_started(word);
}

bool main_window::is_looking_up() const {
    return runner_->is_running();
}

void main_window::on_enter() {
    get_declension();
}

void main_window::cancel_lookup() {
    runner_->cancel();
}

void main_window::show_outcome(const lookup_outcome& outcome) {
    QApplication::restoreOverrideCursor();
    btn_fetch->setText(QStringLiteral("取得"));
    input_->end();
    // A check that fell due meanwhile runs now; later ones run on time, during a dialog too.
    watch->release();
    if (outcome.rows) {
        const quiet_replacement replacing(*tree);
        tree->set_rows(*outcome.rows);
        replacing.done();
        // The focus stays in the word field: a screen reader hears of the table all the same.
        if (!outcome.rows->empty() && !outcome.cancelled)
            news->announce(table_arrival(QString::fromStdString(looked_up_), *outcome.rows));
        // Queued behind the rows' first paint, which was asked for while they went in.
        if (reached_ && !outcome.rows->empty())
            QMetaObject::invokeMethod(
                this,
                [this, rows = *outcome.rows, serial = lookup_serial_] { mark_reached_form(rows, serial); },
                Qt::QueuedConnection);
    }
    if (outcome.cancelled) {
        // Stopped by the user: the grid as it was, no dialog.
    } else if (outcome.failure) {
        show_message(QMessageBox::Critical, QStringLiteral("エラー"),
                     QStringLiteral("取得に失敗しました: ") + *outcome.failure);
    } else if (!outcome.rows) {
        // The dictionary is loaded the first time it has a word to serve, on its own thread while the
        // dialog is read, so that a window whose words are all found never holds it.
        if (finder && !close_asked_) finder->start_loading();
        show_message(QMessageBox::Information, QStringLiteral("検索結果"),
                     QStringLiteral("変化表が見つかりませんでした。"));
        offer_dictionary_forms();
    } else if (outcome.rows->empty()) {
        show_message(QMessageBox::Information, QStringLiteral("検索結果"),
                     QStringLiteral("変化表の行が取得できませんでした。"));
    }
    // What the user did meanwhile takes effect now, in order; an Enter among it starts the next lookup.
    input_->replay();
}

void main_window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (opened_) return;
    opened_ = true;
    // The first search is prepared once the window has had its first frame: its thread, TLS set-up and
    // parser process would otherwise compete with it for the processor.
    QTimer::singleShot(FIRST_PREPARATION_AFTER_MS, runner_.get(), &lookup_runner::start_preparing);
    // So does the grid's first text, drawn off screen so that the first table does not wait for its
    // fonts.
    QTimer::singleShot(FIRST_PREPARATION_AFTER_MS, tree, [this] { warm_up_glyphs(tree->font()); });
}

void main_window::closeEvent(QCloseEvent* event) {
    // Closing is the one input that does not wait for the lookup: it ends it, and the program is
    // ending, so nothing more is shown or handed on.
    const bool was_running = runner_->is_running();
    runner_->stop();
    if (was_running) {
        QApplication::restoreOverrideCursor();
        input_->end();
        input_->discard();
    }
    QWidget::closeEvent(event);
}

void main_window::on_lookup_started(const std::string& word) {
    looked_up_ = word;
    ++lookup_serial_;
    // Only the lookup that a choice started is reached from the word before; one typed meanwhile is not.
    reached_ = chosen_ && chosen_->form == word ? chosen_ : std::nullopt;
    chosen_.reset();
    suggestions->clear();
    if (status->text() == FORMS_COMING) status->clear();
    if (finder) finder->forget();
    // What was said of the word before goes with it (the forms offered for it, where it stood).
    if (!word_status_.isEmpty() && status->text() == word_status_) status->clear();
    word_status_.clear();
}

void main_window::say_of_word(const QString& sentence) {
    word_status_ = sentence;
    status->setText(sentence);
}

void main_window::mark_reached_form(const std::vector<display_row>& rows, unsigned serial) {
    if (serial != lookup_serial_ || !reached_) return;
    const std::vector<form_place> places = find_form_places(rows, reached_->from);
    std::vector<cell_place> cells;
    cells.reserve(places.size());
    for (const form_place& place : places) cells.push_back(place.cell);
    tree->set_marked_cells(cells, QStringLiteral("探している形: ") + QString::fromStdString(reached_->from));
    say_of_word(QString::fromStdString(describe_form_places(reached_->from, reached_->form, places)));
}

void main_window::offer_dictionary_forms() {
    if (!finder || close_asked_) return;
    finder->find_forms(QString::fromStdString(looked_up_));
    // A dialog closed before the dictionary's first load ended: the forms follow when it does.
    if (!finder->is_loaded() && !finder->is_unavailable()) status->setText(FORMS_COMING);
}

void main_window::show_message(QMessageBox::Icon icon, const QString& title, const QString& text) {
    if (close_asked_) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // An instance, not the static helpers: those interpret markup in the error's description.
    QMessageBox box(this);
    box.setIcon(icon);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    open_box_ = &box;
    box.exec();
    open_box_ = nullptr;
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
    if (const std::optional<QString> cell = tree->cell_text_at(pos)) copy_to_clipboard(*cell);
}

void main_window::copy_to_clipboard(const QString& text) {
    copier_->copy(text);
}

}  // namespace uainflect
