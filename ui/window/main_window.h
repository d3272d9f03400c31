// The main window: the wiring of the word bar, the grid, the status line, the lookup command, the
// clipboard watch and the cell copy.
#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shaping/table_row.h"
#include "ui/clipboard/clipboard_watch.h"
#include "ui/lookup/dictionary_service.h"
#include "ui/lookup/lookup_runner.h"
#include "ui/suggestions/morphology_dictionary.h"
#include "ui/window/announcer.h"
#include "ui/window/status_line.h"

class QCloseEvent;
class QShowEvent;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace uainflect {

class copy_confirmation;
class form_finder;
class suggestion_bar;
class inflection_grid;
class input_hold;

/// The program's one window. Widgets are touched only on the UI thread; a lookup runs in the lookup
/// runner while the window goes on painting, and the user's input made meanwhile takes effect after it.
class main_window : public QWidget {
    Q_OBJECT

  public:
    /// `fetch` is called once per lookup with the trimmed word; `source` says where the clipboard watch
    /// reads the clipboard. With `morphology`, a word whose table is not found is offered the dictionary
    /// forms that dictionary knows it as; the dictionary is loaded when the first such word comes.
    explicit main_window(fetch_function fetch, QWidget* parent = nullptr,
                         clipboard_source source = clipboard_source::automatic,
                         std::optional<morphology_files> morphology = std::nullopt);
    explicit main_window(std::unique_ptr<dictionary_service> service, QWidget* parent = nullptr,
                         clipboard_source source = clipboard_source::automatic,
                         std::optional<morphology_files> morphology = std::nullopt);
    ~main_window() override;

    /// The lookup command of Enter and the fetch button: reads and trims the word and hands it to the
    /// lookup engine; the outcome is shown when it comes (show_outcome()), while the window paints and
    /// holds the user's input, which takes effect after it. Asked for while a lookup runs, it runs once
    /// that one has ended, in order with the input held; however often it is asked for meanwhile, it runs
    /// once. An empty word ends it at once with a warning dialog.
    void get_declension();
    /// True from the start of a lookup until its outcome is shown.
    bool is_looking_up() const;
    /// The Enter key of the whole window: one lookup.
    void on_enter();
    /// Esc, and the fetch button while a lookup runs: ends the lookup without a dialog, the grid as it was.
    void cancel_lookup();
    /// The clipboard toggle's command: switches the watch and, when it comes on, runs one check at once.
    void toggle_clipboard();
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
    /// The status line; each of its messages is also said to a screen reader.
    status_line* status = nullptr;
    /// What says the status line's messages and a table's arrival to a screen reader.
    announcer* news = nullptr;
    clipboard_watch* watch = nullptr;
    /// The dictionary forms offered after a word without a table.
    suggestion_bar* suggestions = nullptr;
    /// The engine behind them; null without a morphology dictionary.
    form_finder* finder = nullptr;

  signals:
    /// Emitted after every check of the clipboard watch that ran.
    void clipboard_checked();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    /// The lookup's ending: the rows into the grid, or its dialog; then the input held takes effect.
    void show_outcome(const lookup_outcome& outcome);
    void show_message(QMessageBox::Icon icon, const QString& title, const QString& text);
    void apply_clipboard_look();
    /// A lookup of `word` has started: the forms offered for the one before go.
    void on_lookup_started(const std::string& word);
    /// The lookup found no table and its dialog is closed: the forms of its word are asked for.
    void offer_dictionary_forms();
    /// The table of a dictionary form reached from another form is shown: the cells of that form are
    /// marked and their places named on the status line, unless lookup `serial` is no longer the latest.
    void mark_reached_form(const std::vector<display_row>& rows, unsigned serial);
    /// Puts a sentence about the latest lookup's word on the status line; it goes when the next
    /// lookup starts.
    void say_of_word(const QString& sentence);

    /// A form reached from the form the user had: a dictionary form chosen among the suggestions.
    struct reached_form {
        std::string from;  ///< the word as the user looked it up
        std::string form;  ///< the dictionary form, as its lookup sends it
    };

    std::unique_ptr<dictionary_service> service_;
    // Declared after the service it calls, so that it stops first.
    std::unique_ptr<lookup_runner> runner_;
    input_hold* input_ = nullptr;
    // The lookups asked for while one runs, numbered: only the last one queued runs.
    unsigned queued_lookup_ = 0;
    bool warned_of_xwayland_ = false;
    copy_confirmation* copier_ = nullptr;
    bool opened_ = false;
    QMessageBox* open_box_ = nullptr;      ///< the dialog being shown
    bool close_asked_ = false;             ///< the window manager asked the window to close
    std::string looked_up_;                ///< the word of the latest lookup, as sent
    unsigned lookup_serial_ = 0;           ///< counts the lookups started
    std::optional<reached_form> chosen_;   ///< chosen, its lookup not started yet
    std::optional<reached_form> reached_;  ///< what the latest lookup was reached from, if anything
    QString word_status_;                  ///< what the status line says of the latest lookup's word
};

}  // namespace uainflect
