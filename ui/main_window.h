// The main window: the word bar, the inflection grid, the status line, the lookup command, the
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
class QMimeData;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTreeWidget;

namespace uainflect {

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
    /// The clipboard toggle's command: switches the watch and, when it comes on, runs one tick at once.
    void toggle_clipboard();
    /// One tick of the watch: takes a new, non-blank clipboard text into the word field and re-arms
    /// itself after 1000 ms while the watch is on.
    void check_clipboard();
    /// Copies the cell under `pos` (viewport coordinates of the grid) to the clipboard.
    void on_tree_double_click(QPoint pos);

    bool clipboard_on() const { return clipboard_on_; }
    const QString& last_clipboard() const { return last_clipboard_; }

    // The window's parts, under the short names the rest of the code knows them by.
    QWidget* top = nullptr;
    QLineEdit* entry = nullptr;
    QPushButton* btn_fetch = nullptr;
    QPushButton* btn_clipboard = nullptr;
    QTreeWidget* tree = nullptr;
    QScrollBar* sb = nullptr;
    QLabel* status = nullptr;

  signals:
    /// Emitted at the end of every run of check_clipboard, also the one that finds the watch off.
    void clipboard_checked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class outcome { shown, no_table, no_rows, failed };

    outcome run_lookup(const std::string& word);
    void append_row(const display_row& row);
    void show_message(QMessageBox::Icon icon, const QString& title, const QString& text);
    void apply_clipboard_look();

    fetch_function fetch_;
    bool clipboard_on_ = false;
    QString last_clipboard_;
};

/// True when the clipboard's owner marks its content as concealed (a password manager's copy).
bool is_concealed_clipboard(const QMimeData& data);

/// The first `n` code points of `text`; a surrogate pair counts as one.
QString first_code_points(const QString& text, int n);

}  // namespace uainflect
