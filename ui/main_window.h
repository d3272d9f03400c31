// The main window: the wiring of the word bar, the grid, the status line, the lookup command, the
// clipboard watch and the cell copy.
#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "ui/clipboard/clipboard_watch.h"
#include "ui/dictionary_service.h"

class QCloseEvent;
class QShowEvent;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace uainflect {

class copy_confirmation;
class inflection_grid;
class input_hold;

/// The program's one window. Widgets are touched only on the UI thread; a lookup's exchange runs on a
/// thread of its own while the window goes on painting, and the user's input made meanwhile takes effect
/// after it.
class main_window : public QWidget {
    Q_OBJECT

  public:
    /// `fetch` is called once per lookup with the trimmed word; `source` says where the clipboard watch
    /// reads the clipboard.
    explicit main_window(fetch_function fetch, QWidget* parent = nullptr,
                         clipboard_source source = clipboard_source::automatic);
    explicit main_window(std::unique_ptr<dictionary_service> service, QWidget* parent = nullptr,
                         clipboard_source source = clipboard_source::automatic);
    ~main_window() override;

    /// The lookup command: reads and trims the word, fetches, shapes and shows the table, and reports
    /// every other outcome in a modal dialog. Returns when all that is done; meanwhile the window paints
    /// and holds the user's input, which takes effect after it. Asked for while a lookup runs, it runs
    /// once that one has ended, in order with the input held.
    void get_declension();
    /// True from the start of a lookup's exchange until its outcome has been shown.
    bool is_looking_up() const { return looking_up_; }
    /// The Enter key of the whole window: one lookup.
    void on_enter();
    /// The clipboard toggle's command: switches the watch and, when it comes on, runs one check at once.
    void toggle_clipboard();
    /// One check of the watch, as its timer runs it.
    void check_clipboard();
    /// Copies the cell under `pos` (viewport coordinates of the grid) to the clipboard, and confirms
    /// it in the status line once the window system holds the copy.
    void on_tree_double_click(QPoint pos);
    /// Copies `text` to the clipboard and confirms it in the status line once the window system holds
    /// the copy: what every copy command of the window runs.
    void copy_to_clipboard(const QString& text);

    bool clipboard_on() const;
    const QString& last_clipboard() const;

    // The window's parts, under the short names the rest of the code knows them by.
    QWidget* top = nullptr;
    QLineEdit* entry = nullptr;
    QPushButton* btn_fetch = nullptr;
    QPushButton* btn_clipboard = nullptr;
    inflection_grid* tree = nullptr;
    QScrollBar* sb = nullptr;
    QLabel* status = nullptr;
    clipboard_watch* watch = nullptr;

  signals:
    /// Emitted after every check of the clipboard watch that ran.
    void clipboard_checked();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    enum class outcome { shown, no_table, no_rows, failed, abandoned };
    struct preparation;

    outcome run_lookup(const std::string& word, std::shared_ptr<preparation> search, std::string& failure);
    /// Starts preparing the next lookup's search, unless one is being prepared or a usable one waits.
    void prepare_next();
    bool is_expired(const preparation& search) const;
    void show_message(QMessageBox::Icon icon, const QString& title, const QString& text);
    void apply_clipboard_look();

    std::unique_ptr<dictionary_service> service_;
    input_hold* input_ = nullptr;
    bool looking_up_ = false;
    // While an exchange runs: the loop the UI thread turns meanwhile, and the exchange's stop.
    QEventLoop* exchange_loop_ = nullptr;
    std::stop_source exchange_stop_;
    bool closed_during_lookup_ = false;
    bool warned_of_xwayland_ = false;
    copy_confirmation* copier_ = nullptr;
    bool opened_ = false;
    // The search prepared (or being prepared) for the next lookup, and the thread preparing it; the
    // thread is declared after the service it calls, so that it is joined first.
    std::shared_ptr<preparation> next_search_;
    std::jthread preparer_;
};

}  // namespace uainflect
