// A form met in a text, led to its dictionary form's table through the suggestions (Debian's
// Ukrainian morphology dictionary) and marked there, its places named on the status line.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <memory>

#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"
#include "ui/suggestions/form_finder.h"
#include "ui/suggestions/suggestion_bar.h"

using namespace uainflect;
using namespace uainflect::test;

namespace {

// Far more than loading the dictionary takes, under the sanitizers on a loaded machine too.
constexpr int LOAD_WAIT_MS = 240'000;
// An answer may wait for the dictionary's load, which a busy machine under the sanitizers stretches far.
constexpr int ANSWER_WAIT_MS = LOAD_WAIT_MS;

const std::string NOUN = "вода";
const std::string ADJECTIVE = "добрий";
const std::string VERB = "читати";
const std::string APOSTROPHE_NOUN = "м'ясо";

// A table the dictionary might send for вода that leaves out the dative and locative.
const std::vector<table_row> NOUN_WITHOUT_DATIVE{
    {"", "однина", "множина"}, {"називний", "вода́", "во́ди"}, {"родовий", "води́", "вод"}};

const std::vector<table_row> APOSTROPHE_ROWS{{"", "однина", "множина"},
                                             {"називний", "м’я́со", "м’яса́"},
                                             {"родовий", "м’я́са", "м’яс"},
                                             {"давальний", "м’я́су", "м’яса́м"}};

using cells = std::vector<cell_place>;

}  // namespace

class reached_form_test : public QObject {
    Q_OBJECT

  private:
    fake_service service;
    std::unique_ptr<main_window> window;

    /// The window with the real morphology dictionary loaded; the fake knows only `tables`.
    void open_window(std::map<std::string, std::vector<table_row>> tables) {
        service = fake_service{};
        service.answer = [tables](const std::string& word) {
            const auto found = tables.find(word);
            return found != tables.end() ? fetch_result{found->second} : fetch_result{};
        };
        window = std::make_unique<main_window>(service.fetcher(), nullptr, clipboard_source::automatic,
                                               debian_ukrainian_morphology());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->finder != nullptr);
        // Loaded ahead, as after an earlier word not found, so that the forms follow each dialog at once.
        window->finder->start_loading();
        QTRY_VERIFY_WITH_TIMEOUT(window->finder->is_loaded(), LOAD_WAIT_MS);
    }
    std::map<std::string, std::vector<table_row>> the_fakes_tables() {
        return {{NOUN, fake_expected_rows(NOUN)},
                {ADJECTIVE, fake_expected_rows(ADJECTIVE)},
                {VERB, fake_expected_rows(VERB)},
                {APOSTROPHE_NOUN, APOSTROPHE_ROWS}};
    }
    /// Looks up `word` as Return does; the dialogs it showed.
    std::vector<shown_dialog> look_up(const QString& word) {
        window->entry->setText(word);
        dialog_closer closer;
        [&] { QVERIFY(run_lookup(*window)); }();
        return closer.seen;
    }
    /// Looks up `word`, which has no table, and chooses `lemma` among the forms offered with its Alt key.
    void reach(const QString& word, const QString& lemma) {
        QCOMPARE(look_up(word).size(), 1u);
        QTRY_VERIFY_WITH_TIMEOUT(!window->suggestions->forms().isEmpty(), ANSWER_WAIT_MS);
        const qsizetype at = window->suggestions->forms().indexOf(lemma);
        QVERIFY2(at >= 0, qPrintable(window->suggestions->forms().join(QLatin1Char(' '))));
        // Window shortcuts act in the active window, which the closed dialog may have left none.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), static_cast<Qt::Key>(Qt::Key_1 + at), Qt::AltModifier);
        QVERIFY(
            wait_until([&] { return !window->is_looking_up(); }, std::chrono::milliseconds{ANSWER_WAIT_MS}));
        QCOMPARE(service.calls.back(), lemma.toStdString());
    }
    QModelIndex index_of(const cell_place& cell) const {
        return window->tree->model()->index(static_cast<int>(cell.row), static_cast<int>(cell.column));
    }

  private slots:
    void cleanup() { window.reset(); }

    void the_form_is_marked_and_named_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("lemma");
        QTest::addColumn<cells>("marked");
        QTest::addColumn<QString>("status");
        QTest::newRow("noun form in two cells, one with a preposition")
            << "воді"
            << "вода" << cells{{3, 1}, {6, 1}} << "воді → вода：与格・単数、前置格・単数";
        QTest::newRow("with a stress mark, as copied from a stressed text")
            << "Воді\u0301"
            << "вода" << cells{{3, 1}, {6, 1}} << "Воді\u0301 → вода：与格・単数、前置格・単数";
        QTest::newRow("adjective form under the gender row")
            << "добрій"
            << "добрий" << cells{{4, 2}, {7, 2}} << "добрій → добрий：与格・単数・女性、前置格・単数・女性";
        QTest::newRow("verb form by tense, person and number")
            << "читаєш"
            << "читати" << cells{{4, 1}} << "читаєш → читати：現在・2人称・単数";
        QTest::newRow("typographic apostrophe")
            << "м’яса"
            << "м'ясо" << cells{{1, 2}, {2, 1}} << "м’яса → м'ясо：主格・複数、生格・単数";
    }
    void the_form_is_marked_and_named() {
        QFETCH(QString, word);
        QFETCH(QString, lemma);
        QFETCH(cells, marked);
        QFETCH(QString, status);
        open_window(the_fakes_tables());
        reach(word, lemma);
        QTRY_COMPARE_WITH_TIMEOUT(window->tree->marked_cells(), marked, ANSWER_WAIT_MS);
        QCOMPARE(window->status->text(), status);
        // The offer's sentence went with the offer.
        QVERIFY(!window->status->text().contains(QStringLiteral("辞書形の候補")));
        for (const cell_place& cell : marked)
            QCOMPARE(index_of(cell).data(Qt::AccessibleDescriptionRole).toString(),
                     QStringLiteral("探している形: ") + word.trimmed());
        // The first is the current cell, in view; nothing is selected for it.
        QCOMPARE(window->tree->currentIndex(), index_of(marked.front()));
        QVERIFY(
            window->tree->viewport()->rect().intersects(window->tree->visualRect(index_of(marked.front()))));
        QVERIFY(window->tree->selectionModel()->selectedIndexes().isEmpty());
        // Cells that do not hold it carry no description.
        QCOMPARE(window->tree->model()->index(1, 1).data(Qt::AccessibleDescriptionRole).toString(),
                 QString());
    }

    void a_form_in_no_cell_is_said_to_be_missing() {
        open_window({{NOUN, NOUN_WITHOUT_DATIVE}});
        reach(QStringLiteral("воді"), QStringLiteral("вода"));
        QTRY_COMPARE_WITH_TIMEOUT(window->status->text(),
                                  QStringLiteral("воді → вода：この変化表には見つかりませんでした"),
                                  ANSWER_WAIT_MS);
        QVERIFY(window->tree->marked_cells().empty());
        QCOMPARE(window->tree->topLevelItemCount(), 3);
    }

    void a_lookup_started_directly_marks_nothing() {
        open_window(the_fakes_tables());
        reach(QStringLiteral("воді"), QStringLiteral("вода"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->tree->marked_cells().empty(), ANSWER_WAIT_MS);
        // The next word typed: what was said of воді goes as its lookup starts, and the offer's text
        // with it.
        QSignalSpy offered(window->suggestions, &suggestion_bar::offered);
        QCOMPARE(look_up(QStringLiteral("ккккк")).size(), 1u);
        QCOMPARE(window->status->text(), QString());
        // The same table typed directly: shown without marks, and nothing said of a form.
        QVERIFY(look_up(QStringLiteral("вода")).empty());
        QCoreApplication::processEvents();
        QVERIFY(window->tree->marked_cells().empty());
        QCOMPARE(window->status->text(), QString());
        QCOMPARE(service.calls, (std::vector<std::string>{"воді", "вода", "ккккк", "вода"}));
    }

    void the_offer_goes_when_the_next_lookup_starts() {
        open_window(the_fakes_tables());
        QCOMPARE(look_up(QStringLiteral("книжки")).size(), 1u);
        QTRY_COMPARE_WITH_TIMEOUT(window->status->text(), QStringLiteral("辞書形の候補: книжка"),
                                  ANSWER_WAIT_MS);
        QCOMPARE(look_up(QStringLiteral("ккккк")).size(), 1u);
        QCOMPARE(window->status->text(), QString());
    }

    void the_mark_survives_selection_and_zoom_and_leaves_the_copy_alone() {
        open_window(the_fakes_tables());
        reach(QStringLiteral("воді"), QStringLiteral("вода"));
        QTRY_COMPARE_WITH_TIMEOUT(window->tree->marked_cells(), (cells{{3, 1}, {6, 1}}), ANSWER_WAIT_MS);
        window->tree->selectAll();
        window->tree->zoom_by(2);
        QCOMPARE(window->tree->marked_cells(), (cells{{3, 1}, {6, 1}}));
        QCOMPARE(index_of({3, 1}).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("探している形: воді"));
        // What a copy takes is the cell's text as the dictionary gave it.
        QCOMPARE(window->tree->cells(3, 1, 3, 1), (QList<QStringList>{{QStringLiteral("воді́")}}));
        QCOMPARE(window->tree->cells(6, 1, 6, 1), (QList<QStringList>{{QStringLiteral("на/у воді́")}}));
    }
};

QTEST_MAIN(reached_form_test)
#include "test_reached_form.moc"
