// The dictionary forms with Debian's Ukrainian morphology dictionary: the load and its resident memory,
// the stemming of 10,000 forms, and one question's way through the engine's thread and back.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ui/suggestions/form_finder.h"
#include "ui/suggestions/morphology_dictionary.h"

namespace {

using uainflect::debian_ukrainian_morphology;
using uainflect::morphology_dictionary;

constexpr std::size_t FORMS = 10'000;

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/// 10,000 words built from lemmas spread over the whole word list, each given a common inflectional
/// ending in place of its own: many are real forms, the others are what a typo or an unknown word costs.
std::vector<std::string> forms_to_look_up() {
    std::ifstream list(debian_ukrainian_morphology().words);
    std::vector<std::string> lemmas;
    for (std::string line; std::getline(list, line);) {
        const std::string lemma = line.substr(0, line.find('/'));
        if (lemma.size() >= 6) lemmas.push_back(lemma);
    }
    const std::vector<std::pair<std::string, std::string>> endings = {
        {"а", "і"},  {"а", "ою"},  {"а", "и"},    {"ти", "ю"},
        {"ти", "в"}, {"ти", "ла"}, {"ий", "ому"}, {"ий", "их"}};
    std::vector<std::string> forms;
    const std::size_t step = lemmas.size() / FORMS;
    for (std::size_t i = 0; forms.size() < FORMS && i < lemmas.size(); i += step) {
        std::string word = lemmas[i];
        for (const auto& [from, to] : endings)
            if (word.size() > from.size() &&
                word.compare(word.size() - from.size(), from.size(), from) == 0) {
                word = word.substr(0, word.size() - from.size()) + to;
                break;
            }
        forms.push_back(word);
    }
    return forms;
}

morphology_dictionary& loaded() {
    static morphology_dictionary dictionary(debian_ukrainian_morphology());
    return dictionary;
}

void load(benchmark::State& state) {
    const double before = resident_mb();
    for (auto _ : state) benchmark::DoNotOptimize(&loaded());
    state.counters["resident_MB_added"] = resident_mb() - before;
}
BENCHMARK(load)->Iterations(1)->Unit(benchmark::kMillisecond);

void dictionary_forms_of_10000_words(benchmark::State& state) {
    const std::vector<std::string> forms = forms_to_look_up();
    morphology_dictionary& dictionary = loaded();
    std::size_t with_forms = 0;
    for (auto _ : state) {
        with_forms = 0;
        for (const std::string& form : forms) with_forms += dictionary.dictionary_forms(form).empty() ? 0 : 1;
    }
    state.counters["per_form"] =
        benchmark::Counter(static_cast<double>(forms.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["share_with_forms"] = static_cast<double>(with_forms) / static_cast<double>(forms.size());
}
BENCHMARK(dictionary_forms_of_10000_words)->Unit(benchmark::kMillisecond);

/// What the window waits for once the not-found dialog has closed: the question to the dictionary's
/// thread and the answer back through the event loop.
void engine_round_trip(benchmark::State& state) {
    uainflect::form_finder finder(debian_ukrainian_morphology());
    finder.start_loading();
    while (!finder.is_loaded()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    bool answered = false;
    QObject::connect(&finder, &uainflect::form_finder::forms_found, [&] { answered = true; });
    for (auto _ : state) {
        answered = false;
        finder.find_forms(QStringLiteral("воді"));
        while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(engine_round_trip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
