// The main window: the wiring of the word bar, the grid, the status line, the lookup command, the
// clipboard watch and the cell copy.
#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shaping/table_row.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace uainflect {

class clipboard_watch;
class inflection_grid;

/// Fetches the inflection table of a trimmed word: absent when the answer holds none, otherwise its
/// rows (possibly none). A failure is thrown as an exception whose what() the user reads.
using fetch_function = std::function<std::optional<std::vector<table_row>>(const std::string&)>;

/// The program's one window. Everything runs on the UI thread; the lookup is synchronous.
class main_window : public QWidget {
    Q_OBJECT

  public:
    /// `fetch` is called once per lookup with the trimmed word.
    explicit main_window(fetch_function fetch, QWidget* parent = nullptr);
    ~main_window() override;

    /// The lookup command: reads and trims the word, fetches, shapes and shows the table, and reports
    /// every other outcome in a modal dialog.
    void get_declension();
    /// The Enter key of the whole window: one lookup.
    void on_enter();
    /// The clipboard toggle's command: switches the watch and, when it comes on, runs one check at once.
    void toggle_clipboard();
    /// One check of the watch, as its timer runs it.
    void check_clipboard();
    /// Copies the cell under `pos` (viewport coordinates of the grid) to the clipboard.
    void on_tree_double_click(QPoint pos);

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

  private:
    enum class outcome { shown, no_table, no_rows, failed };

    outcome run_lookup(const std::string& word);
    void show_message(QMessageBox::Icon icon, const QString& title, const QString& text);
    void apply_clipboard_look();

    fetch_function fetch_;
};

}  // namespace uainflect
