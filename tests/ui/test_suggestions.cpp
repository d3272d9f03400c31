// The dictionary forms the window offers after a word without a table, with Debian's Ukrainian
// morphology dictionary and a fake of the online dictionary that knows only dictionary forms.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <set>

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

const QString COMING = QStringLiteral("辞書形の候補を準備しています。まもなく表示します…");
const QString MISSING =
    QStringLiteral("辞書形の候補は使えません: ウクライナ語の形態辞書（hunspell-uk）が見つかりません");

}  // namespace

class suggestions_test : public QObject {
    Q_OBJECT

  private:
    fake_service service;
    std::unique_ptr<main_window> window;

    void open_window(std::optional<morphology_files> morphology) {
        service = fake_service{};
        const std::set<std::string> known{"вода", "книжка", "нове"};
        service.answer = [known](const std::string& word) {
            return known.count(word) != 0 ? fetch_result{noun_rows()} : fetch_result{};
        };
        window = std::make_unique<main_window>(service.fetcher(), nullptr, clipboard_source::automatic,
                                               std::move(morphology));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void open_with_dictionary() {
        open_window(debian_ukrainian_morphology());
        QVERIFY(window->finder != nullptr);
    }
    /// The window as after its first word not found: the dictionary loaded, nothing offered.
    void open_with_dictionary_loaded() {
        open_with_dictionary();
        look_up(QStringLiteral("кхвщьпр"));
        QTRY_VERIFY_WITH_TIMEOUT(window->finder->is_loaded(), LOAD_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(window->status->text(), QString(), ANSWER_WAIT_MS);
        service.calls.clear();
    }
    /// Looks up `word` as Return does; the not-found dialogs it showed.
    std::vector<shown_dialog> look_up(const QString& word) {
        window->entry->setText(word);
        dialog_closer closer;
        [&] { QVERIFY(run_lookup(*window)); }();
        return closer.seen;
    }

  private slots:
    void cleanup() { window.reset(); }

    void the_dictionary_loads_for_the_first_word_not_found() {
        open_with_dictionary();
        // Words that are found never need it.
        QVERIFY(look_up(QStringLiteral("вода")).empty());
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));
        QCoreApplication::processEvents();
        QVERIFY(!window->finder->is_loaded());
        // The dialog closed at once, long before the load ends: the status line says the forms come.
        QSignalSpy loaded(window->finder, &form_finder::loaded);
        look_up(QStringLiteral("води"));
        QCOMPARE(window->status->text(), COMING);
        QVERIFY(window->suggestions->forms().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, LOAD_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(window->suggestions->forms(), QStringList({"водити", "вода"}),
                                  ANSWER_WAIT_MS);
        QCOMPARE(window->status->text(), QStringLiteral("辞書形の候補: водити、вода"));
    }

    void a_lookup_started_before_the_load_ends_takes_the_promise_back() {
        open_with_dictionary();
        look_up(QStringLiteral("води"));
        QCOMPARE(window->status->text(), COMING);
        QVERIFY(look_up(QStringLiteral("вода")).empty());
        QCOMPARE(window->status->text(), QString());
        QSignalSpy offered(window->suggestions, &suggestion_bar::offered);
        QTRY_VERIFY_WITH_TIMEOUT(window->finder->is_loaded(), LOAD_WAIT_MS);
        QCoreApplication::processEvents();
        QCOMPARE(offered.size(), 0);
        QVERIFY(window->suggestions->forms().isEmpty());
    }

    void forms_follow_the_not_found_dialog() {
        open_with_dictionary_loaded();
        const std::vector<shown_dialog> seen = look_up(QStringLiteral("води"));
        // The dialog as it always was.
        QCOMPARE(seen.size(), 1u);
        QCOMPARE(seen[0].title, QStringLiteral("検索結果"));
        QCOMPARE(seen[0].text, QStringLiteral("変化表が見つかりませんでした。"));
        QTRY_COMPARE_WITH_TIMEOUT(window->suggestions->forms(), QStringList({"водити", "вода"}),
                                  ANSWER_WAIT_MS);
        QVERIFY(window->suggestions->isVisible());
        QCOMPARE(window->suggestions->button(0)->text(), QStringLiteral("водити"));
        QVERIFY(window->suggestions->button(1)->isVisible());
        QVERIFY(!window->suggestions->button(2)->isVisible());
        QCOMPARE(window->status->text(), QStringLiteral("辞書形の候補: водити、вода"));
        // Nothing is looked up by itself, and the field keeps what was typed.
        QCOMPARE(service.calls, std::vector<std::string>{"води"});
        QCOMPARE(window->entry->text(), QStringLiteral("води"));
    }

    void choosing_a_form_looks_it_up_once_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("word");
        QTest::addColumn<std::vector<std::string>>("calls");
        QTest::newRow("alt_1") << "alt_1"
                               << "воді" << std::vector<std::string>{"воді", "вода"};
        QTest::newRow("click") << "click"
                               << "воді" << std::vector<std::string>{"воді", "вода"};
        QTest::newRow("alt_2_picks_the_second") << "alt_2"
                                                << "нового" << std::vector<std::string>{"нового", "нове"};
        QTest::newRow("space_on_the_focused_button")
            << "space"
            << "книжки" << std::vector<std::string>{"книжки", "книжка"};
        QTest::newRow("alt_beyond_the_forms_does_nothing") << "alt_2"
                                                           << "воді" << std::vector<std::string>{"воді"};
    }
    void choosing_a_form_looks_it_up_once() {
        QFETCH(QString, how);
        QFETCH(QString, word);
        QFETCH(std::vector<std::string>, calls);
        open_with_dictionary_loaded();
        look_up(word);
        QTRY_VERIFY_WITH_TIMEOUT(!window->suggestions->forms().isEmpty(), ANSWER_WAIT_MS);
        // Window shortcuts act in the active window, which the closed dialog may have left none.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const QStringList offered = window->suggestions->forms();
        dialog_closer closer;
        if (how == QLatin1String("alt_1")) {
            QTest::keyClick(window.get(), Qt::Key_1, Qt::AltModifier);
        } else if (how == QLatin1String("alt_2")) {
            QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
        } else if (how == QLatin1String("click")) {
            QTest::mouseClick(window->suggestions->button(0), Qt::LeftButton);
        } else {
            window->suggestions->button(0)->setFocus();
            QTest::keyClick(window->suggestions->button(0), Qt::Key_Space);
        }
        QVERIFY(
            wait_until([&] { return !window->is_looking_up(); }, std::chrono::milliseconds{ANSWER_WAIT_MS}));
        QCOMPARE(service.calls, calls);
        if (calls.size() == 1) {
            QCOMPARE(window->suggestions->forms(), offered);
            return;
        }
        QCOMPARE(window->entry->text(), QString::fromStdString(calls.back()));
        QVERIFY(closer.seen.empty());
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));
        // The forms went when their lookup started.
        QVERIFY(window->suggestions->forms().isEmpty());
        QVERIFY(!window->suggestions->isVisible());
    }

    void a_word_that_is_found_offers_none() {
        open_with_dictionary_loaded();
        QSignalSpy offered(window->suggestions, &suggestion_bar::offered);
        look_up(QStringLiteral("воді"));
        QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 1, ANSWER_WAIT_MS);
        // "нове" is found, and is also a form of "новий": the forms of the word before go and none come.
        QVERIFY(look_up(QStringLiteral("нове")).empty());
        QVERIFY(window->suggestions->forms().isEmpty());
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));
        // The next word not found is answered behind anything asked for "нове", on the same thread.
        look_up(QStringLiteral("столом"));
        QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 2, ANSWER_WAIT_MS);
        QCOMPARE(offered.at(1).at(0).toString(), QStringLiteral("辞書形の候補: стіл"));
        QCOMPARE(window->suggestions->forms(), QStringList{"стіл"});
    }

    void a_word_the_dictionary_does_not_know_offers_none() {
        open_with_dictionary();
        QSignalSpy answered(window->finder, &form_finder::forms_found);
        look_up(QStringLiteral("кхвщьпр"));
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, ANSWER_WAIT_MS);
        QCOMPARE(answered.at(0).at(1).toStringList(), QStringList{});
        QVERIFY(!window->suggestions->isVisible());
        QCOMPARE(window->status->text(), QString());
        QCOMPARE(window->entry->text(), QStringLiteral("кхвщьпр"));
    }

    void the_forms_lie_in_the_tab_order() {
        open_with_dictionary_loaded();
        look_up(QStringLiteral("води"));
        QTRY_COMPARE_WITH_TIMEOUT(window->suggestions->forms().size(), 2, ANSWER_WAIT_MS);
        // The chain Tab follows, without the hidden buttons it skips.
        QList<QWidget*> order;
        for (QWidget* w = window->btn_clipboard->nextInFocusChain(); w != window->tree;
             w = w->nextInFocusChain())
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) != 0) order << w;
        QCOMPARE(order, (QList<QWidget*>{window->suggestions->button(0), window->suggestions->button(1)}));
    }

    void without_the_dictionary_words_are_still_looked_up() {
        open_window(morphology_files{"/nonexistent/uk_UA.aff", "/nonexistent/uk_UA.dic"});
        QSignalSpy said(window->finder, &form_finder::unavailable);
        const std::vector<shown_dialog> seen = look_up(QStringLiteral("воді"));
        QCOMPARE(seen.size(), 1u);
        QCOMPARE(seen[0].text, QStringLiteral("変化表が見つかりませんでした。"));
        QTRY_COMPARE_WITH_TIMEOUT(window->status->text(), MISSING, LOAD_WAIT_MS);
        QVERIFY(look_up(QStringLiteral("вода")).empty());
        QCOMPARE(grid_lines(*window->tree), as_lines(noun_grid()));
        QVERIFY(look_up(QStringLiteral("води")).size() == 1u);
        QCOMPARE(service.calls, (std::vector<std::string>{"воді", "вода", "води"}));
        QVERIFY(!window->suggestions->isVisible());
        // Said once, and not again for the next word not found, nor promised.
        QCoreApplication::processEvents();
        QCOMPARE(said.size(), 1);
        QCOMPARE(window->status->text(), QString(MISSING));
    }

    void a_later_question_replaces_an_earlier_one() {
        form_finder finder(debian_ukrainian_morphology());
        QSignalSpy answered(&finder, &form_finder::forms_found);
        // Asked before the load: kept until then, and only the last word is answered.
        finder.find_forms(QStringLiteral("воді"));
        finder.find_forms(QStringLiteral("столом"));
        finder.start_loading();
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, LOAD_WAIT_MS);
        QCOMPARE(answered.at(0).at(0).toString(), QStringLiteral("столом"));
        QCOMPARE(answered.at(0).at(1).toStringList(), QStringList{"стіл"});
        // A forgotten question is not answered, and the next one is.
        finder.find_forms(QStringLiteral("воді"));
        finder.forget();
        finder.find_forms(QStringLiteral("книжки"));
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, ANSWER_WAIT_MS);
        QCOMPARE(answered.at(1).at(0).toString(), QStringLiteral("книжки"));
    }
};

QTEST_MAIN(suggestions_test)
#include "test_suggestions.moc"
