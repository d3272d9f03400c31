#!/usr/bin/env python3
"""Glossing and shaping in plain Python with `re`, timed beside the C++ benchmark on the same tables.

    python3 bench/gloss_baseline.py build/bench/shaping_bench [--before OTHER_SHAPING_BENCH]

Takes the tables from `shaping_bench --print-tables`, checks that this version shapes every table exactly
as the C++ program does (and as the --before program does, when given), times both, and prints the
figures per table and per cell with the ratios. The rules here are the program's own, written the plain
way: the 24 patterns applied one after another with re.sub, str.lower() for the row tests.
"""

import argparse
import json
import subprocess
import sys
import time
import timeit

import re

# The whitespace set: exactly these 29 code points.
SPACES = ("\t\n\x0b\x0c\r\x1c\x1d\x1e\x1f \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006"
          "\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000")
SPACE_CLASS = "[" + "".join("\\x%02x" % ord(c) if ord(c) < 0x100 else "\\u%04x" % ord(c) for c in SPACES) + "]"
# Word characters: letters, digits and the low line; combining marks are not word characters.
WORD = r"[^\W]"
BOUNDARY = r"(?:(?<=%s)(?!%s)|(?<!%s)(?=%s))" % (WORD, WORD, WORD, WORD)

GENDER_ROWS = [(r"жін\.\s*р\.?", "女性"), (r"сер\.\s*р\.?", "中性"), (r"чол\.\s*р\.?", "男性")]
RULES = [
    (r"\b1\s*особа\b", "1人称"), (r"\b2\s*особа\b", "2人称"), (r"\b3\s*особа\b", "3人称"),
    (r"\bоднина\b", "単数"), (r"\bмножина\b", "複数"),
    *GENDER_ROWS,
    (r"\bназивний\b", "主格"), (r"\bродовий\b", "生格"), (r"\bдавальний\b", "与格"),
    (r"\bзнахідний\b", "対格"), (r"\bорудний\b", "造格"), (r"\bмісцевий\b", "前置格"),
    (r"\bкличний\b", "呼格"), (r"\bІнфінітив\b", "不定形"),
    (r"\bТЕПЕРІШНІЙ\s+ЧАС\b", "現在"), (r"\bМИНУЛИЙ\s+ЧАС\b", "過去"), (r"\bМАЙБУТНІЙ\s+ЧАС\b", "未来"),
    (r"\bАктивний\s+дієприкметник\b", "能動形動詞"), (r"\bПасивний\s+дієприкметник\b", "被動形動詞"),
    (r"\bБезособова\s+форма\b", "被動形動詞無人称（中性）形"), (r"\bДієприслівник\b", "副動詞"),
    (r"\bНаказовий(?:\s+спосіб)?\b", "命令形"),
]


def compile_rule(pattern):
    return re.compile(pattern.replace(r"\b", BOUNDARY).replace(r"\s", SPACE_CLASS), re.IGNORECASE)


COMPILED = [(compile_rule(p), g) for p, g in RULES]
GENDER_PAT = compile_rule("(" + "|".join(p for p, _ in (GENDER_ROWS[2], GENDER_ROWS[0], GENDER_ROWS[1])) + ")")
WIDE_SPACES = re.compile("[\u00a0\u2009\u202f]")
SPACE_RUNS = re.compile("[ \t]{2,}")


def normalize_spaces(t):
    if not t:
        return t
    return SPACE_RUNS.sub(" ", WIDE_SPACES.sub(" ", t)).strip(SPACES)


def convert_ua_terms(text, both=True):
    text = normalize_spaces(text)
    if not text:
        return text
    for pattern, gloss in COMPILED:
        text = pattern.sub((lambda m, g=gloss: m.group(0) + "（" + g + "）") if both else gloss, text)
    return text


def has_any_gender_token(cells):
    return any(GENDER_PAT.search(normalize_spaces(c)) for c in cells)


def lowered_cells(cells):
    return [n.lower() for n in (normalize_spaces(c) for c in cells) if n]


def names_number(lowered):
    return "однина" in lowered or "множина" in lowered


def is_sg_pl_label_row(cells):
    if has_any_gender_token(cells):
        return False
    return sum(1 for c in lowered_cells(cells) if names_number(c)) >= 2


def is_main_header_row(cells):
    lowered = lowered_cells(cells)
    return any("відмінок" in c for c in lowered) and any(names_number(c) for c in lowered)


def is_infinitive_row(cells):
    return len(cells) >= 2 and normalize_spaces(cells[0]).lower().startswith("інфінітив")


def is_label_row(cells):
    return is_infinitive_row(cells) or is_main_header_row(cells) or is_sg_pl_label_row(cells)


def pad_cols(cols, n=5):
    return (list(cols) + [""] * n)[:n]


def shape_display_rows(rows):
    col_count = max(len(rows[0]) - 1, 0)
    five = col_count >= 3
    gender_idx = next((i for i, r in enumerate(rows[:8]) if has_any_gender_token(r)), None)
    lemma = None
    for row in rows[:8]:
        if is_infinitive_row(row):
            lemma = " ".join(n for n in (normalize_spaces(c) for c in row[1:]) if n)
            break
    singular, plural = convert_ua_terms("однина"), convert_ua_terms("множина")
    out = []
    if gender_idx is not None:
        head = "відмінок（格）"
        out.append(pad_cols([head, singular, "", "", plural] if five else [head, singular, plural]))
        out.append(pad_cols(["", convert_ua_terms("чол. р."), convert_ua_terms("жін. р."),
                             convert_ua_terms("сер. р."), ""]))
        start = gender_idx + 1
    else:
        if lemma:
            out.append(pad_cols([convert_ua_terms("Інфінітив"), lemma, "", "", ""]))
        out.append(pad_cols(["", singular, "", "", plural] if five else ["", singular, plural]))
        start = 0
        while start < len(rows) and is_label_row(rows[start]):
            start += 1
    for row in rows[start:]:
        if gender_idx is None and is_label_row(row):
            continue
        out.append(pad_cols([convert_ua_terms(c) for c in row]))
    return out


def best_seconds(fn, number):
    # CPU time, as for the C++ figures: on a shared machine it moves less than the wall clock.
    return min(timeit.repeat(fn, number=number, repeat=5, timer=time.process_time)) / number


def cpp_figures(binary):
    """Median CPU time per table and per cell of shape_display_rows and the glossing of every cell."""
    out = subprocess.run([binary, "--benchmark_filter=BM_shape_display_rows|BM_convert_table_cells",
                          "--benchmark_min_time=0.5", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        kind, table = b["run_name"].split("/")
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[b["time_unit"]]
        figures[(kind, table)] = b["cpu_time"] * scale
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bench", help="the shaping_bench program to compare with")
    parser.add_argument("--before", help="another shaping_bench program (an older build) to time alongside")
    args = parser.parse_args()

    tables = json.loads(subprocess.run([args.bench, "--print-tables"], check=True, capture_output=True,
                                       text=True).stdout)
    programs = [("C++", args.bench)] + ([("C++ before", args.before)] if args.before else [])
    for label, binary in programs[1:]:
        theirs = json.loads(subprocess.run([binary, "--print-tables"], check=True, capture_output=True,
                                           text=True).stdout)
        if theirs != tables:
            sys.exit("%s shapes the tables differently from %s" % (label, args.bench))
    for name, t in tables.items():
        mine = shape_display_rows(t["rows"])
        if mine != t["shaped"]:
            sys.exit("the Python version shapes the %s table differently:\n%s\n%s" % (name, mine, t["shaped"]))

    figures = {label: cpp_figures(binary) for label, binary in programs}
    columns = ["Python"] + [label for label, _ in programs]
    print("%-16s %-18s" % ("table", "what") + "".join("%14s" % c for c in columns) +
          "".join("%22s" % ("Python / " + label) for label, _ in programs) +
          ("%16s" % "before / after" if args.before else ""))
    for name, t in tables.items():
        rows = t["rows"]
        cells = [c for row in rows for c in row]
        python = {
            "BM_shape_display_rows": best_seconds(lambda: shape_display_rows(rows), 200),
            "BM_convert_table_cells": best_seconds(lambda: [convert_ua_terms(c) for c in cells], 200) /
            len(cells),
        }
        for kind, what in (("BM_shape_display_rows", "shaping, table"), ("BM_convert_table_cells", "glossing, cell")):
            values = [python[kind]]
            for label, _ in programs:
                value = figures[label][(kind, name)]
                values.append(value / len(cells) if kind == "BM_convert_table_cells" else value)
            line = "%-16s %-18s" % (name, what) + "".join("%11.2f µs" % (v * 1e6) for v in values)
            line += "".join("%21.0f×" % (values[0] / v) for v in values[1:])
            if args.before:
                line += "%15.1f×" % (values[2] / values[1])
            print(line)


if __name__ == "__main__":
    main()
