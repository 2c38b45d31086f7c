// 10^5 lines into a data table: time per line, and the memory the lines cost
// (the table keeps every line; it has no block limit). The peak resident size
// is only meaningful for the first table of a process, before freed memory is
// reused: run one case per process (--benchmark_filter) for that figure; the
// heap figures hold for every case.
#include "BenchEnvironment.h"
#include "ui/DataTable.h"

#include <QApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <string>

namespace {
constexpr int lineCount = 100000;

// A field of /proc/self/status, in kB.
long statusKb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key + ":") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

// Bytes the allocator has handed out and not got back.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// Lets VmHWM restart from the current resident size.
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

const QList<QString> sample = { QStringLiteral("0:00:01.000"), QStringLiteral("12.345"), QStringLiteral("-3.250"),
                                QStringLiteral("0.001") };

// range(0): 1 when the table is shown; range(1): 1 when each line is formatted too.
void BM_DataTableLines(benchmark::State& state)
{
    const bool shown = state.range(0) != 0;
    const bool format = state.range(1) != 0;
    auto* table = new DataTable;
    table->addLabels({ QStringLiteral("Time"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") },
                     { 8, 3, 3, 3 }, { 3, 3, 3, 3 });
    if (shown) {
        table->show();
        QCoreApplication::processEvents();
    }
    const QString line = table->get_table_line(sample);
    QCoreApplication::processEvents();

    resetPeakRss();
    const long rssBefore = statusKb("VmRSS");
    const double heapBefore = heapInUse();
    for (auto _ : state) {
        if (format)
            table->addLine(table->get_table_line(sample));
        else
            table->addLine(line);
    }
    const long peakAfter = statusKb("VmHWM");
    const double heapGrowth = heapInUse() - heapBefore;

    state.counters["peak_rss_growth_MiB"] = double(peakAfter - rssBefore) / 1024.0;
    state.counters["heap_growth_MiB"] = heapGrowth / (1024.0 * 1024.0);
    state.counters["heap_bytes_per_line"] = heapGrowth / double(lineCount);
    state.SetItemsProcessed(state.iterations());
    delete table;
    QCoreApplication::processEvents();
}
BENCHMARK(BM_DataTableLines)
    ->ArgNames({ "shown", "format" })
    ->Args({ 0, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->Iterations(lineCount)
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment(argc, argv, BenchEnvironment::Widgets);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
