// Cost of glossing one cell and of shaping whole inflection tables as the dictionary service sends them.
// `shaping_bench --print-tables` prints the tables and their shaped rows as JSON instead, for
// bench/gloss_baseline.py, which times a plain Python version on the same tables.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shaping/form_places.h"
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

// A perfective verb: no present tense, so the past by gender comes within the first eight rows and the
// table takes the gendered layout.
const tables VERB_PERFECTIVE{{"Інфінітив", "прочитати"},
                             {"", "однина", "множина"},
                             {"МАЙБУТНІЙ ЧАС"},
                             {"1 особа", "прочитаю", "прочитаємо"},
                             {"2 особа", "прочитаєш", "прочитаєте"},
                             {"3 особа", "прочитає", "прочитають"},
                             {"МИНУЛИЙ ЧАС"},
                             {"чол. р.", "прочитав", "прочитали"},
                             {"жін. р.", "прочитала", "прочитали"},
                             {"сер. р.", "прочитало", "прочитали"},
                             {"НАКАЗОВИЙ СПОСІБ"},
                             {"1 особа", "—", "прочитаймо"},
                             {"2 особа", "прочитай", "прочитайте"},
                             {"Активний дієприкметник", "—"},
                             {"Пасивний дієприкметник", "прочитаний"},
                             {"Дієприслівник", "прочитавши"},
                             {"Безособова форма", "прочитано"}};

// The tables are held by address, so this list copies no rows. The first member of each pair is
// printed unescaped as a JSON key by print_tables, so it must hold no quote, backslash or control
// character.
const std::vector<std::pair<const char*, const tables*>> ALL_TABLES{
    {"noun", &NOUN}, {"adjective", &ADJECTIVE}, {"verb", &VERB}, {"verb_perfective", &VERB_PERFECTIVE}};

// Call this after the timed loop with the cells of one iteration. The library multiplies the count
// by the iterations and divides by the elapsed time, and kInvert turns cells per second into
// seconds per cell: 24 cells at 12 µs an iteration show as 0.5 µs.
void report_per_cell(benchmark::State& state, std::size_t cells) {
    state.counters["per_cell"] =
        benchmark::Counter(static_cast<double>(cells),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// DoNotOptimize keeps the compiler from dropping a conversion whose result is otherwise unused.
void BM_convert_cell(benchmark::State& state, const std::string& cell) {
    for (auto _ : state) benchmark::DoNotOptimize(uainflect::convert_ua_terms(cell));
}
// The captured arguments are evaluated when the benchmark runs, ahead of its timed loop, so
// building the string is not in the figure.
BENCHMARK_CAPTURE(BM_convert_cell, word_form, std::string("читатимемо"));
BENCHMARK_CAPTURE(BM_convert_cell, case_label, std::string("називний"));
BENCHMARK_CAPTURE(BM_convert_cell, gender_label, std::string("чол. р."));
BENCHMARK_CAPTURE(BM_convert_cell, two_word_term, std::string("Активний дієприкметник"));
// The cell is one no-break space, two bytes in UTF-8, and so not an empty string.
BENCHMARK_CAPTURE(BM_convert_cell, blank, std::string("\u00A0"));

// Every cell of a table glossed once: the mix a lookup really sees.
void BM_convert_table_cells(benchmark::State& state, const tables& rows) {
    // Rows differ in length, so the cells are summed row by row instead of multiplying rows by
    // columns: VERB has 21 rows of one to three cells, 50 in all. The sum is taken before the
    // timed loop.
    std::size_t cells = 0;
    for (const auto& row : rows) cells += row.size();
    for (auto _ : state) {
        // One iteration is the whole table, so the time column grows with the table; per_cell is
        // the figure to compare between tables.
        for (const auto& row : rows) {
            for (const auto& cell : row) benchmark::DoNotOptimize(uainflect::convert_ua_terms(cell));
        }
    }
    report_per_cell(state, cells);
}
BENCHMARK_CAPTURE(BM_convert_table_cells, noun, NOUN);
BENCHMARK_CAPTURE(BM_convert_table_cells, adjective, ADJECTIVE);
BENCHMARK_CAPTURE(BM_convert_table_cells, verb, VERB);
BENCHMARK_CAPTURE(BM_convert_table_cells, verb_perfective, VERB_PERFECTIVE);

// The returned rows are a temporary destroyed within the iteration, so the figure includes freeing
// them as well as building them.
void BM_shape_display_rows(benchmark::State& state, const tables& rows) {
    for (auto _ : state) benchmark::DoNotOptimize(uainflect::shape_display_rows(rows));
}
BENCHMARK_CAPTURE(BM_shape_display_rows, noun, NOUN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shape_display_rows, adjective, ADJECTIVE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shape_display_rows, verb, VERB)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shape_display_rows, verb_perfective, VERB_PERFECTIVE)->Unit(benchmark::kMicrosecond);

// Marking a form in its dictionary form's table: its cells found and their places named, on the rows
// the grid shows.
void BM_find_form_places(benchmark::State& state, const std::vector<uainflect::display_row>& shaped,
                         const std::string& form) {
    // Declared outside the loop because the found places die with each iteration. The inputs do
    // not change, so the count left by the last iteration stands for the run.
    std::size_t places = 0;
    for (auto _ : state) {
        const std::vector<uainflect::form_place> found = uainflect::find_form_places(shaped, form);
        places = found.size();
        benchmark::DoNotOptimize(uainflect::describe_form_places(form, "lemma", found));
    }
    // A plain counter, reported as it is and not as a rate. It shows beside the timing how many
    // places the search returned, which tells a hit from a miss.
    state.counters["places"] = static_cast<double>(places);
}

// The most the parser lets through: MAX_TABLE_ROWS rows whose cells hold nearly MAX_TABLE_TEXT between
// them, each a long run of one stressed word.
std::vector<uainflect::display_row> largest_rows() {
    // Sizes here are bytes, not letters. The appended word takes 17 with its combining stress mark
    // and trailing space, so the loop stops after 29 words at 493 bytes. Four such cells in 2,000
    // rows make 3,944,000 bytes, and the 25-byte label in each row brings the text to 3,994,000.
    std::string cell;
    while (cell.size() + 18 < 500) cell += "чита́ємо ";
    return std::vector<uainflect::display_row>(2'000, {"1 особа（1人称）", cell, cell, cell, cell});
}

// These are built during static initialisation, in the order they are defined, so they must stay
// below NOUN and VERB: placed above them, they would read vectors not yet constructed. They are
// also built on a --print-tables run.
const std::vector<uainflect::display_row> SHAPED_NOUN = uainflect::shape_display_rows(NOUN);
const std::vector<uainflect::display_row> SHAPED_VERB = uainflect::shape_display_rows(VERB);
const std::vector<uainflect::display_row> LARGEST = largest_rows();
BENCHMARK_CAPTURE(BM_find_form_places, noun, SHAPED_NOUN, std::string("книзі"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_find_form_places, verb, SHAPED_VERB, std::string("читаєш"))
    ->Unit(benchmark::kMicrosecond);
// This form belongs to VERB_PERFECTIVE. VERB holds only its tail, читав, so the search goes
// through the table without finding the whole form.
BENCHMARK_CAPTURE(BM_find_form_places, verb_in_no_cell, SHAPED_VERB, std::string("прочитав"))
    ->Unit(benchmark::kMicrosecond);
// The form shares its first four letters with the word that fills the cells, then differs.
BENCHMARK_CAPTURE(BM_find_form_places, largest_in_no_cell, LARGEST, std::string("читав"))
    ->Unit(benchmark::kMillisecond);
// The form is written without the stress mark that the cells carry, so the two are not equal byte
// for byte.
BENCHMARK_CAPTURE(BM_find_form_places, largest_in_every_cell, LARGEST, std::string("читаємо"))
    ->Unit(benchmark::kMillisecond);

// Writes one quoted JSON string. The input must be valid UTF-8, since bytes outside ASCII are
// passed through unchanged.
void print_json_string(std::string_view s) {
    std::putchar('"');
    for (const char c : s) {
        // The cast in the control-character test below matters where char is signed: the lead byte
        // 0xD0 of a Cyrillic letter would be negative there, count as less than 0x20 and be
        // escaped.
        if (c == '"' || c == '\\') {
            std::printf("\\%c", c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            std::printf("\\u%04x", static_cast<unsigned>(c));
        } else {
            std::putchar(c);
        }
    }
    std::putchar('"');
}

// Serves both the service's rows and the shaped ones. Rows may differ in length, and an empty
// table gives [].
void print_json_rows(const std::vector<std::vector<std::string>>& rows) {
    std::putchar('[');
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The separator goes before every row but the first, because JSON allows no trailing
        // comma.
        std::printf(r == 0 ? "[" : ", [");
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c > 0) std::printf(", ");
            print_json_string(rows[r][c]);
        }
        std::putchar(']');
    }
    std::putchar(']');
}

// {"noun": {"rows": [...], "shaped": [...]}, ...}
void print_tables() {
    std::putchar('{');
    for (std::size_t t = 0; t < ALL_TABLES.size(); ++t) {
        const auto& [name, rows] = ALL_TABLES[t];
        std::printf("%s\"%s\": {\"rows\": ", t == 0 ? "" : ",\n ", name);
        print_json_rows(*rows);
        std::printf(", \"shaped\": ");
        // This is the same call that BM_shape_display_rows times, so the output pairs each input
        // table with the result of the measured work.
        print_json_rows(uainflect::shape_display_rows(*rows));
        std::putchar('}');
    }
    std::printf("}\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The option counts only as the sole argument. Given with others, it goes on to the benchmark
    // library, which does not know it, and the program ends with 1.
    if (argc == 2 && std::string_view(argv[1]) == "--print-tables") {
        print_tables();
        // Returning before the library is initialised keeps benchmark output out of the JSON on
        // standard output.
        return 0;
    }
    // Removes the flags the library knows from argv and lowers argc, so whatever is left for the
    // next check is unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
