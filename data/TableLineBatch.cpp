#include "data/TableLineBatch.h"

#include <QLatin1Char>

namespace {
// Lines between looks at the clock: a line costs microseconds, so this is well
// within the batch's time.
constexpr int clockEvery = 32;
} // namespace

TableLineBatch::TableLineBatch(int maxLines, qint64 maxMs)
    : maxLines(maxLines)
    , maxMs(maxMs)
{
}

bool TableLineBatch::add(QString& text, const QString& line)
{
    if (lines == 0) {
        age.start();
        // About as long as the last batch: one allocation, not one per doubling.
        text.reserve(lastSize);
    } else {
        text += QLatin1Char('\n');
    }
    text += line;
    lastSize = text.size();
    ++lines;
    return lines >= maxLines || (lines % clockEvery == 0 && age.elapsed() >= maxMs);
}
