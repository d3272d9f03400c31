// Cost of glossing one cell and of shaping whole inflection tables as the dictionary service sends them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "shaping/table_shaping.h"
#include "shaping/term_glossing.h"

namespace {

using uainflect::table_row;
using tables = std::vector<table_row>;

// A noun declined by case and number: the service's header row and seven cases.
const tables NOUN{{"відмінок", "однина", "множина"},
                  {"називний", "книга", "книги"},
                  {"родовий", "книги", "книг"},
                  {"давальний", "книзі", "книгам"},
                  {"знахідний", "книгу", "книги"},
                  {"орудний", "книгою", "книгами"},
                  {"місцевий", "на/у книзі", "на/у книгах"},
                  {"кличний", "книго", "книги"}};

// An adjective: number header over five cells, the gender row, seven cases.
const tables ADJECTIVE{{"відмінок", "однина", "", "", "множина"},
                       {"", "чол. р.", "жін. р.", "сер. р.", ""},
                       {"називний", "новий", "нова", "нове", "нові"},
                       {"родовий", "нового", "нової", "нового", "нових"},
                       {"давальний", "новому", "новій", "новому", "новим"},
                       {"знахідний", "новий, нового", "нову", "нове", "нові, нових"},
                       {"орудний", "новим", "новою", "новим", "новими"},
                       {"місцевий", "на/у новому, новім", "на/у новій", "на/у новому, новім", "на/у нових"},
                       {"кличний", "новий", "нова", "нове", "нові"}};

// A full verb: infinitive, three tenses by person (the past by gender), imperative, participles,
// adverbial participle and the impersonal form.
const tables VERB{{"Інфінітив", "читати"},
                  {"", "однина", "множина"},
                  {"ТЕПЕРІШНІЙ ЧАС"},
                  {"1 особа", "читаю", "читаємо"},
                  {"2 особа", "читаєш", "читаєте"},
                  {"3 особа", "читає", "читають"},
                  {"МАЙБУТНІЙ ЧАС"},
                  {"1 особа", "читатиму", "читатимемо"},
                  {"2 особа", "читатимеш", "читатимете"},
                  {"3 особа", "читатиме", "читатимуть"},
                  {"МИНУЛИЙ ЧАС"},
                  {"чол. р.", "читав", "читали"},
                  {"жін. р.", "читала", "читали"},
                  {"сер. р.", "читало", "читали"},
                  {"НАКАЗОВИЙ СПОСІБ"},
                  {"1 особа", "—", "читаймо"},
                  {"2 особа", "читай", "читайте"},
                  {"Активний дієприкметник", "—"},
                  {"Пасивний дієприкметник", "читаний"},
                  {"Дієприслівник", "читаючи, читавши"},
                  {"Безособова форма", "читано"}};

void report_per_cell(benchmark::State& state, std::size_t cells) {
    state.counters["per_cell"] =
        benchmark::Counter(static_cast<double>(cells),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_convert_cell(benchmark::State& state, const std::string& cell) {
    for (auto _ : state) benchmark::DoNotOptimize(uainflect::convert_ua_terms(cell));
}
BENCHMARK_CAPTURE(BM_convert_cell, word_form, std::string("читатимемо"));
BENCHMARK_CAPTURE(BM_convert_cell, case_label, std::string("називний"));
BENCHMARK_CAPTURE(BM_convert_cell, gender_label, std::string("чол. р."));
BENCHMARK_CAPTURE(BM_convert_cell, two_word_term, std::string("Активний дієприкметник"));
BENCHMARK_CAPTURE(BM_convert_cell, blank, std::string("\u00A0"));

// Every cell of a table glossed once: the mix a lookup really sees.
void BM_convert_table_cells(benchmark::State& state, const tables& rows) {
    std::size_t cells = 0;
    for (const auto& row : rows) cells += row.size();
    for (auto _ : state) {
        for (const auto& row : rows) {
            for (const auto& cell : row) benchmark::DoNotOptimize(uainflect::convert_ua_terms(cell));
        }
    }
    report_per_cell(state, cells);
}
BENCHMARK_CAPTURE(BM_convert_table_cells, noun, NOUN);
BENCHMARK_CAPTURE(BM_convert_table_cells, adjective, ADJECTIVE);
BENCHMARK_CAPTURE(BM_convert_table_cells, verb, VERB);

void BM_shape_display_rows(benchmark::State& state, const tables& rows) {
    for (auto _ : state) benchmark::DoNotOptimize(uainflect::shape_display_rows(rows));
}
BENCHMARK_CAPTURE(BM_shape_display_rows, noun, NOUN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shape_display_rows, adjective, ADJECTIVE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shape_display_rows, verb, VERB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
