// NUMBER arithmetic benchmark: 38-digit add, multiply, divide and compare, and formatting
// under a mask, on the same operands in the same run as Boost.Multiprecision's
// cpp_dec_float_50 and GMP integers scaled to the same digits; PostgreSQL numeric through
// a PL/pgSQL loop is printed as a reference figure (loop overhead included). GMP's product is
// timed both exact ("gmp-mul") and cut to the 38 leading digits, the most a NUMBER result
// keeps ("gmp-mul-38").
#include "core.h"
#include "numdate.h"
#include "bench_ratio.h"

#include <benchmark/benchmark.h>
#include <boost/multiprecision/cpp_dec_float.hpp>
#include <gmp.h>
#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using numdate::EVN_VALUE_SIZE;
using Boost = boost::multiprecision::cpp_dec_float_50;

namespace {

constexpr size_t kOperands = 1024;
// Every operand has 38 significant digits, 18 before the point and 20 after it. The even
// split keeps the digits in whole base-100 pairs, so the NUMBER form holds all 38 exactly
// (an odd split needs 20 base-100 digits and would be rounded to 37) and all three sides
// work on the same values.
constexpr int kIntegerDigits = 18;
constexpr int kScale = 20;

struct Operands {
    std::vector<std::string> text;
    std::vector<std::array<uint8_t, EVN_VALUE_SIZE>> ours;
    std::vector<Boost> boost;
    std::vector<__mpz_struct> gmp;
    Operands()
    {
        std::mt19937_64 rng(20261217);
        for (size_t i = 0; i < kOperands; ++i) {
            std::string s = (rng() & 1) ? "-" : "";
            s += static_cast<char>('1' + rng() % 9);
            for (int k = 1; k < kIntegerDigits + kScale; ++k) {
                if (k == kIntegerDigits)
                    s += '.';
                s += static_cast<char>('0' + rng() % 10);
            }
            text.push_back(s);
        }
        ours.resize(kOperands);
        gmp.resize(kOperands);
        for (size_t i = 0; i < kOperands; ++i) {
            numdate::evnchn(text[i].c_str(), ours[i].data(), EVN_VALUE_SIZE);
            boost.emplace_back(text[i]);
            std::string digits;
            for (char c : text[i])
                if (c != '.')
                    digits += c;
            mpz_init_set_str(&gmp[i], digits.c_str(), 10);
            // Our operand must carry the same digits the peers were given.
            char ours_digits[48];
            int e = 0;
            bool negative = false;
            const int n = numdate::evn_to_decimal(ours[i].data(), ours_digits, &e, &negative);
            std::string want = digits.substr(digits[0] == '-' ? 1 : 0);
            want.erase(want.find_last_not_of('0') + 1);
            if (std::string(ours_digits, static_cast<size_t>(n)) != want || e != kIntegerDigits) {
                std::fprintf(stderr, "operand %s is not held exactly\n", text[i].c_str());
                std::exit(1);
            }
        }
    }
};

Operands &operands()
{
    static Operands o;
    return o;
}

template <typename F>
void run_pairs(benchmark::State &state, F op)
{
    size_t i = 0;
    for (auto _ : state) {
        op(i & (kOperands - 1), (i * 7 + 3) & (kOperands - 1));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void Ours_Add(benchmark::State &s)
{
    auto &o = operands();
    uint8_t r[EVN_VALUE_SIZE];
    run_pairs(s, [&](size_t a, size_t b) {
        numdate::evnadd(o.ours[a].data(), o.ours[b].data(), r);
        benchmark::DoNotOptimize(r);
    });
}
void Ours_Mul(benchmark::State &s)
{
    auto &o = operands();
    uint8_t r[EVN_VALUE_SIZE];
    run_pairs(s, [&](size_t a, size_t b) {
        numdate::evnmul(o.ours[a].data(), o.ours[b].data(), r);
        benchmark::DoNotOptimize(r);
    });
}
void Ours_Div(benchmark::State &s)
{
    auto &o = operands();
    uint8_t r[EVN_VALUE_SIZE];
    run_pairs(s, [&](size_t a, size_t b) {
        numdate::evndiv(o.ours[a].data(), o.ours[b].data(), r);
        benchmark::DoNotOptimize(r);
    });
}
void Ours_Cmp(benchmark::State &s)
{
    auto &o = operands();
    run_pairs(s, [&](size_t a, size_t b) {
        benchmark::DoNotOptimize(numdate::evncmp(o.ours[a].data(), o.ours[b].data()));
    });
}
void Ours_Format(benchmark::State &s)
{
    auto &o = operands();
    core_number_mask mask;
    const std::string text = std::string("S") + std::string(kIntegerDigits, '9') + "D" +
                             std::string(kScale, '9');
    core_number_mask_compile(text.data(), text.size(), &mask);
    char out[64];
    run_pairs(s, [&](size_t a, size_t) {
        const uint8_t *v = o.ours[a].data();
        benchmark::DoNotOptimize(core_number_mask_to_text(&mask, v + 1, v[0], out, sizeof out));
    });
}

void Boost_Add(benchmark::State &s)
{
    auto &o = operands();
    Boost r;
    run_pairs(s, [&](size_t a, size_t b) {
        r = o.boost[a] + o.boost[b];
        benchmark::DoNotOptimize(r);
    });
}
void Boost_Mul(benchmark::State &s)
{
    auto &o = operands();
    Boost r;
    run_pairs(s, [&](size_t a, size_t b) {
        r = o.boost[a] * o.boost[b];
        benchmark::DoNotOptimize(r);
    });
}
void Boost_Div(benchmark::State &s)
{
    auto &o = operands();
    Boost r;
    run_pairs(s, [&](size_t a, size_t b) {
        r = o.boost[a] / o.boost[b];
        benchmark::DoNotOptimize(r);
    });
}
void Boost_Cmp(benchmark::State &s)
{
    auto &o = operands();
    run_pairs(s, [&](size_t a, size_t b) { benchmark::DoNotOptimize(o.boost[a] < o.boost[b]); });
}
void Boost_Format(benchmark::State &s)
{
    auto &o = operands();
    run_pairs(s, [&](size_t a, size_t) {
        std::string t = o.boost[a].str(kScale, std::ios::fixed);
        benchmark::DoNotOptimize(t);
    });
}

void Gmp_Add(benchmark::State &s)
{
    auto &o = operands();
    mpz_t r;
    mpz_init2(r, 512);
    run_pairs(s, [&](size_t a, size_t b) {
        mpz_add(r, &o.gmp[a], &o.gmp[b]);
        benchmark::DoNotOptimize(r);
    });
    mpz_clear(r);
}
void Gmp_Mul(benchmark::State &s)
{
    auto &o = operands();
    mpz_t r;
    mpz_init2(r, 512);
    run_pairs(s, [&](size_t a, size_t b) {
        mpz_mul(r, &o.gmp[a], &o.gmp[b]);
        benchmark::DoNotOptimize(r);
    });
    mpz_clear(r);
}
// The product cut to its 38 leading digits, the most a NUMBER result holds: every operand has
// 38 digits, so the exact product has 75 or 76 and loses 37 or 38. Cut, not rounded half away
// from zero as ours is, which spares GMP the look at the first digit dropped.
void Gmp_Mul38(benchmark::State &s)
{
    auto &o = operands();
    mpz_t r, q, p37, p38, lim;
    mpz_init2(r, 512);
    mpz_init2(q, 512);
    mpz_init(p37);
    mpz_init(p38);
    mpz_init(lim);
    mpz_ui_pow_ui(p37, 10, 37);
    mpz_ui_pow_ui(p38, 10, 38);
    mpz_ui_pow_ui(lim, 10, 75);
    // Both sides keep the same leading digits. Ours keeps 19 base-100 digits (37 or 38 decimal
    // ones, by where the product's first digit falls), rounded, and drops trailing zeros; so
    // all but its last digit are GMP's.
    for (size_t a = 0; a < 64; ++a) {
        const size_t b = (a * 7 + 3) & (kOperands - 1);
        mpz_mul(r, &o.gmp[a], &o.gmp[b]);
        mpz_tdiv_q(q, r, mpz_cmpabs(r, lim) >= 0 ? p38 : p37);
        mpz_abs(q, q);
        uint8_t product[EVN_VALUE_SIZE];
        numdate::evnmul(o.ours[a].data(), o.ours[b].data(), product);
        char digits[48];
        int e = 0;
        bool negative = false;
        const int n = numdate::evn_to_decimal(product, digits, &e, &negative);
        char *cut = mpz_get_str(nullptr, 10, q);
        const std::string want(cut), got(digits, static_cast<size_t>(n));
        void (*release)(void *, size_t);
        mp_get_memory_functions(nullptr, nullptr, &release);
        release(cut, want.size() + 1);
        const size_t same = std::min(want.size(), got.size()) - 1;
        if (got.size() < 30 || want.compare(0, same, got, 0, same) != 0) {
            s.SkipWithError("the 38-digit products differ");
            break;
        }
    }
    run_pairs(s, [&](size_t a, size_t b) {
        mpz_mul(r, &o.gmp[a], &o.gmp[b]);
        mpz_tdiv_q(q, r, mpz_cmpabs(r, lim) >= 0 ? p38 : p37);
        benchmark::DoNotOptimize(q);
    });
    mpz_clear(lim);
    mpz_clear(p38);
    mpz_clear(p37);
    mpz_clear(q);
    mpz_clear(r);
}

BENCHMARK(Ours_Add);
BENCHMARK(Boost_Add);
BENCHMARK(Gmp_Add);
BENCHMARK(Ours_Mul);
BENCHMARK(Boost_Mul);
BENCHMARK(Gmp_Mul);
BENCHMARK(Gmp_Mul38);
BENCHMARK(Ours_Div);
BENCHMARK(Boost_Div);
BENCHMARK(Ours_Cmp);
BENCHMARK(Boost_Cmp);
BENCHMARK(Ours_Format);
BENCHMARK(Boost_Format);

// Nanoseconds per operation of a PL/pgSQL loop over numeric, loop overhead included.
double postgres_ns(PGconn *pg, const char *op, const std::string &a, const std::string &b)
{
    constexpr int kLoops = 200000;
    char sql[512];
    std::snprintf(sql, sizeof sql,
                  "do $$ declare a numeric := %s; b numeric := %s; c numeric; "
                  "begin for i in 1..%d loop c := a %s b; end loop; end $$",
                  a.c_str(), b.c_str(), kLoops, op);
    const auto start = std::chrono::steady_clock::now();
    PGresult *res = PQexec(pg, sql);
    const auto stop = std::chrono::steady_clock::now();
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    if (!ok)
        return -1;
    return std::chrono::duration<double, std::nano>(stop - start).count() / kLoops;
}

} // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    operands();
    RatioReporter collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    if (const char *conninfo = std::getenv("QUENDAL_PG")) {
        PGconn *pg = PQconnectdb(conninfo);
        if (PQstatus(pg) == CONNECTION_OK) {
            const auto &o = operands();
            for (const char *op : {"+", "*", "/"})
                std::printf("reference postgres-numeric %s: %.1f ns/op (PL/pgSQL loop)\n", op,
                            postgres_ns(pg, op, o.text[0], o.text[1]));
        }
        PQfinish(pg);
    } else {
        std::printf("reference postgres-numeric: QUENDAL_PG not set\n");
    }
    collector.ratio("boost-format", "Boost_Format", "Ours_Format");
    collector.ratio("boost-add", "Boost_Add", "Ours_Add");
    collector.ratio("boost-mul", "Boost_Mul", "Ours_Mul");
    collector.ratio("boost-div", "Boost_Div", "Ours_Div");
    collector.ratio("boost-cmp", "Boost_Cmp", "Ours_Cmp");
    collector.ratio("gmp-add", "Gmp_Add", "Ours_Add");
    collector.ratio("gmp-mul", "Gmp_Mul", "Ours_Mul");
    collector.ratio("gmp-mul-38", "Gmp_Mul38", "Ours_Mul");
    for (auto &x : operands().gmp)
        mpz_clear(&x);
    return 0;
}
